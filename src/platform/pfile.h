// Files: every file and device operation of the program goes through here.
//
// A PFile is a buffered stream over a file descriptor. Reading in text mode
// turns CR LF into LF, so problem files written on DOS read like our own.
// Writers of whole files (configuration, characteristics, network, setup)
// open with PF_WRITE_SAFE: the data goes to a temporary file beside the
// target, and pf_close renames it over the target only when every write,
// the flush and the fsync succeeded; otherwise the temporary file is removed
// and the previous file stays as it was.
//
// Device-level failures (EIO, ENOSPC, EDQUOT, EFBIG, EROFS, ENXIO, ENODEV and
// the like) call the device-error hook, which the program points at its
// critical-error handler; a missing file (ENOENT) is not a device error.
//
// Opening for reading finds a file whose name matches without regard to case
// when the exact name does not exist; a safe save replaces the file found
// that way instead of creating a second one beside it.
//
// Returns: functions returning int give 1 for success and 0 for failure
// unless stated otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

enum PFileMode {
  PF_READ_TEXT,    // read, CR LF read as LF
  PF_READ_BINARY,  // read, bytes untouched
  PF_WRITE_SAFE,   // write a new version of the file: temporary file, then rename
  PF_WRITE_DIRECT, // create or truncate in place (batch output file, devices)
};

struct PFile;

// Opens `name` (relative to the current directory or absolute). Null on
// failure; errno tells why and a device error has called the hook.
PFile* pf_open(const char* name, PFileMode mode);

// Closes the stream. For a writer: flushes, fsyncs and (safe mode) renames.
// Returns 0 when any of that failed; then a safe writer has removed its
// temporary file and left the target untouched.
int pf_close(PFile* f);

// Closes a safe writer without replacing the target (temporary file removed).
void pf_discard(PFile* f);

// Reading. pf_getc returns the next byte 0..255, or -1 at the end of the file
// or on an error (pf_error tells). pf_peek looks at it without consuming it.
int pf_getc(PFile* f);
int pf_peek(PFile* f);
// Reads up to `size` bytes; returns the number read (short at end or error).
size_t pf_read(PFile* f, void* buffer, size_t size);

// Fast path for readers that scan many tokens (the batch run): the raw
// bytes buffered at the read position, refilling when empty, without CR LF
// translation. Returns how many are available (0 at the end of the file or
// on an error) and points *data at them; pf_advance consumes n of them.
size_t pf_buffered(PFile* f, const char** data);
void pf_advance(PFile* f, size_t n);

// Writing; all return the number of bytes written, short on failure.
size_t pf_write(PFile* f, const void* data, size_t size);
size_t pf_puts(PFile* f, const char* text);
int pf_printf(PFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));  // bytes or -1

// Position in bytes of the logical stream (what the next pf_getc reads).
int64_t pf_tell(PFile* f);
int pf_seek(PFile* f, int64_t offset);

// 1 once any operation on this stream failed.
int pf_error(PFile* f);
// 1 once a read reached the end of the file.
int pf_eof(PFile* f);

// Called (with no arguments) whenever a call fails with a device error.
void pf_set_device_error_hook(void (*hook)());

// Whether a file exists (matching without regard to case, like pf_open).
int pf_exists(const char* name);

// Lists the regular, non-hidden files of the current directory whose names
// end in `suffix` (compared without regard to case), in directory order.
// Calls `visit` with each name; stops early when it returns 0.
void pf_list_directory(const char* suffix, int (*visit)(const char* name, void* context), void* context);

// Test seam: counts every system call made by this layer (open, read,
// write, fsync, close, rename, unlink). pf_fault_at(n, err, persistent)
// makes call number n (1-based, counted from now) fail with errno `err`,
// and with persistent set every call from then on as well.
// pf_fault_clear() removes the fault; pf_call_count() tells how many calls
// were made since the last pf_fault_at or pf_fault_clear.
void pf_fault_at(long n, int err, int persistent);
void pf_fault_clear();
long pf_call_count();
// 1 when the armed fault has been hit at least once.
int pf_fault_hit();
