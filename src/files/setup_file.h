// The setup file velnor.set (hardware system factors) and the help file
// velnor.hlp.
#pragma once
#include <cstdint>

#include "tui/hardware.h"

// Reads velnor.set into the hardware factors (the defaults first). Returns
// 1 when it was read; 0 when there is none (the defaults stay, no box) or
// after the disk-error box.
int read_setup_file();
// The screen of an interactive program set up: the hardware factors read
// from velnor.set and applied, the cursor shapes measured for the adaptor,
// the cursor hidden and the screen cleared. Returns what read_setup_file did.
int set_up_screen();
// Writes the selected settings to velnor.set. Returns 1, or 0 after its box.
int write_setup_file();
// Writes topic `topic` of velnor.hlp into the current window. Returns 1
// when it was shown; 0 after the disk-error box (a missing help file counts
// as a disk error).
int read_help_topic(int topic);
