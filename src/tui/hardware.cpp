// The hardware system factors and their names in velnor.set.
#include "tui/hardware.h"

// RAM video interface, colour adaptor, first parallel printer.
static constexpr HardwareFactors START_HARDWARE = {
    //         BIOS RAM  -  MONO BW80 BWRH BWRV CO80 -  LPT1 LPT2 LPT3 COM1 COM2 COM3
    .selected = {0, 1,   0, 0,   0,   0,   0,   1,   0, 1,   0,   0,   0,   0,   0},
};
static_assert(HW_COUNT == 15, "START_HARDWARE lists every setting");

HardwareFactors hardware = START_HARDWARE;

const char* const hardware_setting_names[HW_COUNT] = {
    "BIOS", "RAM", "", "MONO", "BW80", "BWRH", "BWRV", "CO80", "",
    "LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3",
};

void reset_hardware_factors() { hardware = START_HARDWARE; }
