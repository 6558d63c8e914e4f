// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "files/setup_file.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

HardwareFactors hardware;
const char* const hardware_setting_names[HW_COUNT] = {};

void reset_hardware_factors() {}
int read_setup_file() { return 0; }
int write_setup_file() { return 0; }
int read_help_topic(int topic) { return 0; }
