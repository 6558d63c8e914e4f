// The setup file: the input is velnor.set. Whatever it holds, one setting
// of each group is selected afterwards, the screen takes the selection,
// and the file written from it reads back to the same selection.
#include <cstdlib>
#include <cstring>

#include "files/setup_file.h"
#include "fuzz_support.h"
#include "tui/hardware.h"
#include "tui/screen.h"

static void check_groups() {
  static const int groups[3][2] = {{HW_BIOS, HW_RAM}, {HW_MONO, HW_CO80}, {HW_LPT1, HW_COM3}};
  for (const auto& group : groups) {
    int selected = 0;
    for (int s = group[0]; s <= group[1]; s++) selected += hardware.selected[s];
    if (selected != 1) std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_input();
  fuzz_write("velnor.set", std::string(reinterpret_cast<const char*>(data), size));
  read_setup_file();
  check_groups();
  apply_hardware_factors();
  HardwareFactors read = hardware;
  if (write_setup_file() && read_setup_file() && std::memcmp(&read, &hardware, sizeof read) != 0) std::abort();
  fuzz_end_input();
  return 0;
}
