// Printer devices: the names LPT1..LPT3 and COM1..COM3 map to the parallel
// printer devices /dev/lp0../dev/lp2 and the serial ports /dev/ttyS0..2.
#pragma once

// The path that printing opens for the device name, or null for an unknown name.
const char* printer_path(const char* device);

// Test hook: makes `device` print into `path` (null restores the device).
void set_printer_path(const char* device, const char* path);
