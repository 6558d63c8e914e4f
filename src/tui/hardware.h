// The hardware system factors: which video interface, video adaptor and
// printer device are selected. The toolkit applies them to the screen
// (apply_hardware_factors); the setup file velnor.set stores them
// (files/setup_file.h). Defined in tui/hardware.cpp.
#pragma once
#include <cstdint>

enum HardwareSetting {
  HW_BIOS = 0, HW_RAM = 1, HW_SEPARATOR1 = 2,
  HW_MONO = 3, HW_BW80 = 4, HW_BWRH = 5, HW_BWRV = 6, HW_CO80 = 7, HW_SEPARATOR2 = 8,
  HW_LPT1 = 9, HW_LPT2 = 10, HW_LPT3 = 11, HW_COM1 = 12, HW_COM2 = 13, HW_COM3 = 14,
  HW_COUNT = 15,
};

struct HardwareFactors {
  uint8_t selected[HW_COUNT];  // one selected setting per group; also the hardware Panel's marks
};
extern HardwareFactors hardware;  // starts with RAM, CO80, LPT1
extern const char* const hardware_setting_names[HW_COUNT];  // "BIOS", "RAM", "", "MONO", ...

void reset_hardware_factors();  // back to RAM, CO80, LPT1
