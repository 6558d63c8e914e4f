// Printers: the names LPT1..LPT3 and COM1..COM3 stand for the parallel
// printer devices /dev/lp0../dev/lp2 and the serial ports /dev/ttyS0..2.
//
// A device is written as it is and never created: a name whose device is
// missing, or is not a character device or a FIFO (a regular file left in
// /dev is no printer), has no device. An LPT port without a device prints
// through the system's print spooler when its `lp` command is on PATH: the
// printout goes to the default print queue as one job. Nothing waits for
// good: a printer (device, FIFO or spooler) that takes nothing for
// PRINTER_STALL_MS, or a spooler that does not end that long after its job
// was written, fails.
//
// Returns: functions returning int give 1 for success and 0 for failure
// unless stated otherwise.
#pragma once
#include <cstddef>

inline constexpr int PRINTER_STALL_MS = 5000;

struct Printer;

// Opens the printer `device` ("LPT1" .. "COM3", any case) for writing.
// Null when it cannot print: an unknown name, no device (and for an LPT
// port no spooler), a device that refused the open or a spooler that could
// not be started.
Printer* printer_open(const char* device);

// 1 when the printer is a print queue: everything written between
// printer_open and printer_close is one job, handed to the spooler.
int printer_is_queue(const Printer* p);

// Writing; each call's bytes go to the printer at once. Return the number
// of bytes written (short on failure) or -1 (printf).
size_t printer_write(Printer* p, const void* data, size_t size);
size_t printer_puts(Printer* p, const char* text);
int printer_printf(Printer* p, const char* format, ...) __attribute__((format(printf, 2, 3)));

// 1 once a write failed or stalled.
int printer_error(const Printer* p);

// Closes the printer; for a print queue ends the job and waits for the
// spooler. Returns 0 when a write failed before, or the close failed, or
// the spooler refused the job or did not end in time (it is then killed).
int printer_close(Printer* p);

// The path printing opens for the device name, or null for an unknown name.
const char* printer_path(const char* device);

// Test hooks. set_printer_path makes `device` print to `path` instead of
// its device (null restores the device): the path is used like a device,
// never created, except that a regular file there is appended to, as a file
// standing in for a printer. set_printer_stall_ms changes how long a
// printer may take nothing (ms <= 0 restores PRINTER_STALL_MS).
void set_printer_path(const char* device, const char* path);
void set_printer_stall_ms(int ms);
