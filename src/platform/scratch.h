// Scratch files: private working storage on disk for the length of one
// operation, read and written at given offsets.
//
// A scratch file has no name once it is open: it is created unlinked
// (O_TMPFILE where the file system has it, else a new name removed at once,
// known to the fatal-signal handler for that moment), so the space goes
// back to the system when it is closed or the program ends in any way.
// Its failures are the caller's to handle: none of them calls the
// device-error hook, and no message is shown.
//
// Returns: functions returning int give 1 for success and 0 for failure.
#pragma once
#include <cstddef>
#include <cstdint>

struct ScratchFile;

// One piece of a record that is read or written in one call.
struct ScratchPart {
  void* data;
  size_t size;
};

// Opens a new scratch file in the directory of `beside` (a file name, with
// or without a directory part), or, when that fails, in the system's
// temporary directory ($TMPDIR, else /tmp). Null when neither can be had.
ScratchFile* scratch_open(const char* beside);
// Writes the parts one after the other from `offset`; 1 when every byte was
// written.
int scratch_write(ScratchFile* f, int64_t offset, const ScratchPart* parts, int count);
// Reads the parts one after the other from `offset`; 1 when every byte was
// read (0 also for a record that ends beyond the end of the file).
int scratch_read(ScratchFile* f, int64_t offset, const ScratchPart* parts, int count);
// Closes the file; its space is given back. Null is ignored.
void scratch_close(ScratchFile* f);

// Test seam: call number n (1-based, counted from now) of this layer's
// scratch calls (open, write, read) fails, and with persistent set every
// call after it too. scratch_fault_clear() disarms.
void scratch_fault_at(long n, int persistent);
void scratch_fault_clear();
