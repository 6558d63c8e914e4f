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
// when the exact name does not exist; a save (safe or direct) replaces the
// file found that way instead of creating a second one beside it. A safe
// save keeps the permissions of the file it replaces (a new file gets 0666
// less the umask) and fails (never overwrites in place) when no temporary
// file can be created. A direct writer on a device writes each call's bytes
// at once, so that a printer failure shows while printing.
//
// Symbolic links: readers follow them (a link to a shared file is the
// user's own setup). Writers never write through one that stands under the
// name they were given, since a link planted in a problem's folder must not
// make a save replace a file elsewhere: a safe save replaces the link itself
// by the new file (the file behind it stays as it was), and a direct writer
// refuses it (PF_FAILURE_LINK). Only pf_open_typed, for an output path the
// user typed, follows a link, to a regular file.
//
// Nothing waits in open(): readers open without blocking and take only
// regular files (a symbolic link to one is fine); a FIFO, a device or a
// directory is refused. A batch output file (PF_WRITE_DIRECT) that is a FIFO
// is taken only while a program reads it. A text line longer than
// PF_LINE_MOST bytes ends the read with a failure. A safe save never
// replaces a file that exists but that this process may not read, and it
// removes the temporary files that earlier saves of the same target left
// when their process died. While a safe save is in progress the fatal-signal
// handler (platform/fatal_signals.h) knows its temporary file.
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
  PF_WRITE_DIRECT, // create or truncate in place (batch output file)
};

struct PFile;

// Why an open or a stream failed, for the messages of the callers.
enum PFileFailure {
  PF_FAILURE_NONE,          // nothing failed
  PF_FAILURE_MISSING,       // the file does not exist
  PF_FAILURE_DENIED,        // it exists, but this process may not read (or replace) it
  PF_FAILURE_NOT_REGULAR,   // a FIFO, a device, a socket or a directory
  PF_FAILURE_NO_READER,     // a FIFO as output file that no program reads
  PF_FAILURE_LINE_TOO_LONG, // a text line longer than PF_LINE_MOST bytes
  PF_FAILURE_DEVICE,        // a device error (the hook was called)
  PF_FAILURE_LINK,          // a direct writer's name is a symbolic link, which it does not follow
  PF_FAILURE_OTHER,         // anything else (too many open files, a name too long ...)
};

// The longest text line a reader takes, in bytes: far above the longest line
// any of the program's formats holds (32767 values of a case line).
inline constexpr long PF_LINE_MOST = 1L << 20;

// Opens `name` (relative to the current directory or absolute). Null on
// failure; errno tells why and a device error has called the hook.
PFile* pf_open(const char* name, PFileMode mode);

// pf_open for an output path the user typed (the utility's OUT file): a
// safe save there follows a symbolic link and replaces the file behind it,
// which must be a regular file (a link to a directory, a device or a FIFO
// is refused; one that leads nowhere is replaced itself). Other modes open
// as pf_open opens them.
PFile* pf_open_typed(const char* name, PFileMode mode);

// Why the last pf_open that returned null failed (PF_FAILURE_NONE after one
// that succeeded).
PFileFailure pf_open_failure();
// Why operations on the stream failed (PF_FAILURE_NONE while none did).
PFileFailure pf_failure(PFile* f);

// Closes the stream. For a writer: flushes, fsyncs and (safe mode) renames.
// Returns 0 when any of that failed; then a safe writer has removed its
// temporary file and left the target untouched. While a commit collects
// (platform/pcommit.h) a safe writer is not renamed: the commit takes its
// temporary file and replaces the target together with the others.
int pf_close(PFile* f);

// Closes a safe writer without replacing the target (temporary file removed).
void pf_discard(PFile* f);

// Reading. pf_getc returns the next byte 0..255, or -1 at the end of the file
// or on an error (pf_error tells). pf_peek looks at it without consuming it.
// Both are inline: a byte in the buffer that needs no CR LF decision is
// taken here; everything else (refills, CR, writers) goes to the slow path.
inline int pf_getc(PFile* f);
inline int pf_peek(PFile* f);
// Reads up to `size` bytes; returns the number read (short at end or error).
size_t pf_read(PFile* f, void* buffer, size_t size);

// Fast path for readers that scan many tokens (the batch run): the raw
// bytes buffered at the read position, refilling when empty, without CR LF
// translation. Returns how many are available (0 at the end of the file or
// on an error) and points *data at them; pf_advance consumes n of them.
// Both are inline for the bytes already buffered.
inline size_t pf_buffered(PFile* f, const char** data);
inline void pf_advance(PFile* f, size_t n);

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
// A failure that is not a device error (EACCES, ENOENT ...) shows only in
// the results and in pf_error, so callers test pf_close's result as well.
void pf_set_device_error_hook(void (*hook)());

// Whether a file exists (matching without regard to case, like pf_open).
int pf_exists(const char* name);

// 1 when both names lead to one existing file (links followed), however
// each is spelt: a name that does not exist stands for the file that
// matches it without regard to case, as pf_open finds it.
int pf_same_file(const char* a, const char* b);

// Removes the file `name` (matching without regard to case, like pf_open).
int pf_remove(const char* name);

// A direct writer over the open descriptor `fd` (a tool's results on its
// standard output); pf_close flushes it and closes the descriptor. Null
// when no stream could be had.
PFile* pf_open_descriptor(int fd);

// A reader of standard input, whatever it is (a pipe, a terminal, a file):
// a stream over a copy of its descriptor, so that pf_close leaves standard
// input itself open. Null when no stream could be had.
PFile* pf_open_standard_input();

// Makes standard input a private copy that can be read more than once: what
// standard input holds (up to its end) is copied into an unnamed temporary
// file in $TMPDIR (/tmp when unset), which then becomes standard input at
// offset 0. The file has no name at any moment a signal could leave it
// behind, so nothing remains however the program ends. A regular file at
// offset 0 is already such a copy and is kept. Returns 0 when the copy
// failed (errno tells; a full disk calls the device-error hook).
int pf_spool_standard_input();

// Lists the regular, non-hidden files of the current directory whose names
// end in `suffix` (compared without regard to case), in directory order.
// Calls `visit` with each name; stops early when it returns 0.
void pf_list_directory(const char* suffix, int (*visit)(const char* name, void* context), void* context);

// Test seam: counts every system call of this layer that moves data or
// names (open, read, write, lseek, fsync, close, rename; in a commit also
// link and unlink). pf_fault_at(n,
// err, persistent) makes call number n (1-based, counted from now) fail
// with errno `err`, and with persistent set every call from then on as
// well; the failure takes the same path as a real one (device errnos call
// the hook). Metadata look-ups (stat, directory scans) and the clean-up
// after a failure (closing and removing a temporary file) are not counted,
// so an injected fault never leaves a temporary file behind.
// pf_fault_clear() removes the fault; pf_call_count() tells how many calls
// were made since the last pf_fault_at or pf_fault_clear.
void pf_fault_at(long n, int err, int persistent);
void pf_fault_clear();
long pf_call_count();
// 1 when the armed fault has been hit at least once.
int pf_fault_hit();

// Closes every stream still open, at the end of the program: writers in
// direct mode are flushed and closed (every line written reaches the file),
// safe writers are discarded (an unfinished save never replaces a file),
// and so is a commit still collecting; readers are closed. Returns 0 when a
// direct writer failed to close.
int pf_close_all();

// Flushes the buffered data of every direct-mode writer (before the program
// is replaced by another one, or before a change that the lines written
// report). Returns 0 when a flush failed or a writer lost bytes earlier.
int pf_flush_all();

// The size of a stream's buffer in bytes.
inline constexpr size_t PF_BUFFER_SIZE = 64 * 1024;

// --- Inline reading -----------------------------------------------------
// The first member of every PFile: the window of buffered bytes the inline
// readers take from. A writer keeps it empty, so its reads take the slow path.
struct PFileCursor {
  const unsigned char* next;  // next unread byte of the buffer
  const unsigned char* end;   // one past the last buffered byte
  int translate_cr;           // 1 in PF_READ_TEXT: a CR is decided by the slow path
};

int pf_getc_slow(PFile* f);
int pf_peek_slow(PFile* f);
size_t pf_buffered_slow(PFile* f, const char** data);

inline size_t pf_buffered(PFile* f, const char** data) {
  PFileCursor* c = reinterpret_cast<PFileCursor*>(f);
  if (c->next < c->end) {
    *data = reinterpret_cast<const char*>(c->next);
    return (size_t)(c->end - c->next);
  }
  return pf_buffered_slow(f, data);
}

inline void pf_advance(PFile* f, size_t n) {
  PFileCursor* c = reinterpret_cast<PFileCursor*>(f);
  const size_t available = (size_t)(c->end - c->next);
  c->next += n < available ? n : available;
}

inline int pf_getc(PFile* f) {
  PFileCursor* c = reinterpret_cast<PFileCursor*>(f);
  if (c->next < c->end) {
    int ch = *c->next;
    if (ch != '\r' || !c->translate_cr) {
      c->next++;
      return ch;
    }
  }
  return pf_getc_slow(f);
}

// Bytes buffered at the read position that a read takes without asking the
// file for more: 0 when the next read may have to wait (on a pipe, for
// the program writing it).
inline size_t pf_unread(PFile* f) {
  const PFileCursor* c = reinterpret_cast<const PFileCursor*>(f);
  return (size_t)(c->end - c->next);
}

inline int pf_peek(PFile* f) {
  PFileCursor* c = reinterpret_cast<PFileCursor*>(f);
  if (c->next < c->end) {
    int ch = *c->next;
    if (ch != '\r' || !c->translate_cr) return ch;
  }
  return pf_peek_slow(f);
}
