// Buffered file streams over POSIX descriptors: CR LF reading, safe saves,
// the device-error hook and the fault-injection seam.
//
// Map of this file:
//   1. The fault seam and the system-call wrappers
//   2. Device errors
//   3. Names: matching without regard to case, temporary names
//   4. The stream record and the list of open streams
//   5. Opening
//   6. Reading
//   7. Writing
//   8. Positioning and status
//   9. Closing
//  10. Directory services
//
// A reader's buffer holds the bytes of the file from offset buffer_offset;
// the cursor walks over them. A writer collects bytes in the same buffer and
// writes them out when it is full, at close, and (for devices, which have to
// report a failure at once) after every call.
#include "platform/pfile.h"
#include "platform/pfile_internal.h"
#include "platform/pcommit.h"
#include "platform/text.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <type_traits>

#include "platform/fatal_signals.h"

// --- 1. The fault seam and the system-call wrappers --------------------------

static long seam_calls;      // counted calls since the seam was last armed or cleared
static long seam_fault_at;   // 1-based number of the call that fails; 0: disarmed
static int seam_errno;       // errno the failing call reports
static int seam_persistent;  // 1: every call after seam_fault_at fails as well
static int seam_hit;         // 1 once the armed fault was reached

// Counts one call; returns 1, with errno set, when this call is to fail.
static int seam_fails() {
  seam_calls++;
  if (seam_fault_at <= 0) return 0;
  if (seam_calls == seam_fault_at || (seam_persistent && seam_calls > seam_fault_at)) {
    seam_hit = 1;
    errno = seam_errno;
    return 1;
  }
  return 0;
}

static int sys_open(const char* path, int flags, mode_t mode) {
  if (seam_fails()) return -1;
  int fd;
  do fd = open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

static ssize_t sys_read(int fd, void* buffer, size_t size) {
  if (seam_fails()) return -1;
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

static ssize_t sys_write(int fd, const void* data, size_t size) {
  if (seam_fails()) return -1;
  ssize_t n;
  do n = write(fd, data, size);
  while (n < 0 && errno == EINTR);
  return n;
}

static ssize_t sys_writev(int fd, const struct iovec* parts, int count) {
  if (seam_fails()) return -1;
  ssize_t n;
  do n = writev(fd, parts, count);
  while (n < 0 && errno == EINTR);
  return n;
}

static int sys_lseek(int fd, int64_t offset) {
  if (seam_fails()) return -1;
  return lseek(fd, (off_t)offset, SEEK_SET) < 0 ? -1 : 0;
}

static int sys_fsync(int fd) {
  if (seam_fails()) return -1;
  return fsync(fd);
}

// A close that fails, really or by injection, still releases the descriptor.
static int sys_close(int fd) {
  int injected = seam_fails();
  int err = errno;
  int result = close(fd);
  if (injected) {
    errno = err;
    return -1;
  }
  return result;
}

static int sys_rename(const char* from, const char* to) {
  if (seam_fails()) return -1;
  return rename(from, to);
}

int pf_seam_fails() { return seam_fails(); }

void pf_fault_at(long n, int err, int persistent) {
  seam_calls = 0;
  seam_fault_at = n;
  seam_errno = err;
  seam_persistent = persistent;
  seam_hit = 0;
}

void pf_fault_clear() { pf_fault_at(0, 0, 0); }
long pf_call_count() { return seam_calls; }
int pf_fault_hit() { return seam_hit; }

// --- 2. Device errors -----------------------------------------------------------

static void (*device_error_hook)();  // the program's critical-error handler, or null

void pf_set_device_error_hook(void (*hook)()) { device_error_hook = hook; }

// The errnos by which a drive, a medium or a device refuses a request, as
// opposed to a name that is missing or not permitted.
static int is_device_error(int err) {
  switch (err) {
    case EIO: case ENOSPC: case EDQUOT: case EFBIG: case EROFS: case ENXIO:
    case ENODEV: case EBUSY: case ENOMEDIUM: case EMEDIUMTYPE: case ESTALE:
    case EREMOTEIO: case ETIMEDOUT: case ENOLINK:
      return 1;
    default:
      return 0;
  }
}

// What a failed call's errno means for the callers' messages.
static PFileFailure failure_of(int err) {
  if (err == ENOENT) return PF_FAILURE_MISSING;
  if (err == EACCES || err == EPERM) return PF_FAILURE_DENIED;
  if (err == EISDIR) return PF_FAILURE_NOT_REGULAR;
  if (is_device_error(err)) return PF_FAILURE_DEVICE;
  return PF_FAILURE_OTHER;
}

PFileFailure pf_failure_of(int err) { return failure_of(err); }

// Passes a failed call (errno set) to the hook when it is a device error;
// errno survives the hook.
static void report_failure() {
  int err = errno;
  if (is_device_error(err) && device_error_hook) device_error_hook();
  errno = err;
}

// --- 3. Names: matching without regard to case, temporary names -------------------

static int ends_with_ignoring_case(const char* name, const char* suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  return n > s && ascii_equal_ignoring_case(name + n - s, suffix);
}

// Length of the directory part of `path`: up to and including its last '/'.
static size_t directory_length(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? (size_t)(slash - path) + 1 : 0;
}

static int copy_path(char* out, size_t out_size, const char* path) {
  size_t n = strlen(path);
  if (n >= out_size) {
    errno = ENAMETOOLONG;
    return 0;
  }
  memcpy(out, path, n + 1);
  return 1;
}

// Finds in the directory of `path` another entry whose name equals the last
// component of `path` without regard to case (of several, the first in byte
// order, so the choice does not depend on the directory's order) and writes
// the directory part and that name to `out`. Returns 1 when one was found.
// errno is left as it was.
static int find_case_match(const char* path, char* out, size_t out_size) {
  int err = errno;
  size_t dir_len = directory_length(path);
  const char* base = path + dir_len;
  char dir[PATH_MAX];
  char best[NAME_MAX + 1] = "";
  int found = 0;
  if (*base && dir_len < sizeof dir) {
    if (dir_len == 0) strcpy(dir, ".");
    else memcpy(dir, path, dir_len), dir[dir_len] = '\0';
    DIR* d = opendir(dir);
    while (d) {
      struct dirent* entry = readdir(d);
      if (!entry) break;
      // The exact name is skipped: it would have been opened already.
      if (!ascii_equal_ignoring_case(entry->d_name, base) || strcmp(entry->d_name, base) == 0) continue;
      if (found && strcmp(entry->d_name, best) >= 0) continue;
      snprintf(best, sizeof best, "%s", entry->d_name);
      found = 1;
    }
    if (d) closedir(d);
  }
  if (found && dir_len + strlen(best) < out_size) {
    memcpy(out, path, dir_len);
    strcpy(out + dir_len, best);
  } else {
    found = 0;
  }
  errno = err;
  return found;
}

// The name to open: `name` itself when it exists (or nothing matches), else
// the file that matches it without regard to case.
static const char* existing_name(const char* name, char* found, size_t found_size) {
  struct stat st;
  if (lstat(name, &st) == 0 || errno != ENOENT) return name;
  return find_case_match(name, found, found_size) ? found : name;
}

const char* pf_existing_name(const char* name, char* found, size_t found_size) {
  return existing_name(name, found, found_size);
}

// --- 4. The stream record and the list of open streams ---------------------------

struct PFile {
  PFileCursor cursor;     // must stay first: the inline readers reach it through the PFile pointer
  int fd;                 // descriptor; -1 once closed
  PFileMode mode;         // how it was opened
  int regular;            // 1 for a regular file (fsync applies), 0 for a device
  int error;              // 1 once an operation failed; nothing is written after that
  int eof;                // 1 once a read reached the end of the file
  int64_t buffer_offset;  // file offset in bytes of buffer[0]
  size_t fill;            // writer: bytes waiting in the buffer (a reader uses the cursor)
  PFile* next_open;       // next stream of the list of open streams
  char target[PATH_MAX];  // safe writer: the file the rename replaces
  char temp[PATH_MAX];    // safe writer: the temporary file beside it ("" once gone)
  int cleanup_slot;       // safe writer: its slot with the fatal-signal handler, -1 none
  PFileFailure failure;   // why the stream failed; PF_FAILURE_NONE while it did not
  long line_run;          // text reader: bytes read since the last line end
  unsigned char buffer[PF_BUFFER_SIZE];  // read-ahead or write-behind bytes
};
// The inline readers of pfile.h take a PFile pointer as a pointer to its
// cursor: valid only while the cursor is the first member of a
// standard-layout record.
static_assert(std::is_standard_layout_v<PFile>, "the inline readers need a standard-layout PFile");
static_assert(offsetof(PFile, cursor) == 0, "the inline readers need the cursor first in a PFile");

static PFile* open_streams;  // every stream between pf_open and its close

static int is_reader(const PFile* f) { return f->mode == PF_READ_TEXT || f->mode == PF_READ_BINARY; }

static PFile* new_stream(PFileMode mode) {
  PFile* f = (PFile*)malloc(sizeof(PFile));
  if (!f) {
    errno = ENOMEM;
    return nullptr;
  }
  f->cursor = {f->buffer, f->buffer, mode == PF_READ_TEXT};
  f->fd = -1;
  f->mode = mode;
  f->regular = 0;
  f->error = 0;
  f->eof = 0;
  f->buffer_offset = 0;
  f->fill = 0;
  f->target[0] = '\0';
  f->temp[0] = '\0';
  f->cleanup_slot = -1;
  f->failure = PF_FAILURE_NONE;
  f->line_run = 0;
  f->next_open = open_streams;
  open_streams = f;
  return f;
}

// Takes the stream off the list and frees it; errno is left as it was.
static void free_stream(PFile* f) {
  int err = errno;
  for (PFile** link = &open_streams; *link; link = &(*link)->next_open) {
    if (*link == f) {
      *link = f->next_open;
      break;
    }
  }
  free(f);
  errno = err;
}

static void drop_descriptor(PFile* f);
static void forget_temp(PFile* f);
static void remove_temp(PFile* f);

// Marks the stream failed after a failed call (errno set).
static void fail(PFile* f) {
  f->error = 1;
  if (f->failure == PF_FAILURE_NONE) f->failure = failure_of(errno);
  report_failure();
}

static PFileFailure open_failure;  // why the last pf_open returned null

// --- 5. Opening --------------------------------------------------------------------

// Without O_NONBLOCK, opening a FIFO waits for a writer for ever; what was
// opened is then used only when it is a regular file.
static int open_reader(PFile* f, const char* name) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  f->fd = sys_open(name, flags, 0);
  if (f->fd < 0 && errno == ENOENT) {
    char found[PATH_MAX];
    if (find_case_match(name, found, sizeof found))
      f->fd = sys_open(found, flags, 0);
    else
      errno = ENOENT;
  }
  return f->fd >= 0;
}

// The batch output file opens without waiting: a FIFO that no program reads
// is refused (ENXIO) instead of blocking the run. A symbolic link under its
// name is refused (O_NOFOLLOW), whether it leads to a file, a device or
// nowhere: truncating or creating what it leads to would write outside the
// problem's folder.
static int open_direct(PFile* f, const char* name) {
  char found[PATH_MAX];
  const char* path = existing_name(name, found, sizeof found);
  f->fd = sys_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
  if (f->fd < 0 && errno == ELOOP) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) f->failure = PF_FAILURE_LINK;
  }
  if (f->fd < 0 && errno == ENXIO) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
      f->failure = PF_FAILURE_NO_READER;
      errno = EPIPE;  // not a device error: nothing to retry
    }
  }
  return f->fd >= 0;
}

// Decides which file a safe save replaces: the name itself, or the file
// that matches it without regard to case. A symbolic link there is replaced
// itself, as a new file (*exists stays 0: nothing of the file behind it is
// looked at), unless `follow` (a path the user typed): then the file it
// leads to is replaced and the link survives. Fills *st and returns 1 in
// *exists when the file replaced exists. Returns 0 when it cannot be
// replaced (a directory or a device).
static int resolve_target(PFile* f, const char* name, int follow, struct stat* st, int* exists) {
  char found[PATH_MAX];
  const char* path = existing_name(name, found, sizeof found);
  *exists = 0;
  if (lstat(path, st) != 0) return copy_path(f->target, sizeof f->target, name);
  if (S_ISLNK(st->st_mode) && !follow) return copy_path(f->target, sizeof f->target, path);
  if (S_ISLNK(st->st_mode)) {
    char real[PATH_MAX];
    if (!realpath(path, real) || stat(real, st) != 0) return copy_path(f->target, sizeof f->target, path);
    path = real;
    if (!copy_path(f->target, sizeof f->target, path)) return 0;
  } else if (!copy_path(f->target, sizeof f->target, path)) {
    return 0;
  }
  if (!S_ISREG(st->st_mode)) {
    errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    f->failure = PF_FAILURE_NOT_REGULAR;
    return 0;
  }
  *exists = 1;
  return 1;
}

static unsigned temp_serial;  // makes temporary names unique within the process

unsigned pf_next_serial() { return ++temp_serial; }

// The process id in a temporary name ".BASE.PID-N.tmp" of the target whose
// last component is `base`; 0 when `entry` is not such a name.
static long temp_owner(const char* entry, const char* base, size_t base_len) {
  if (entry[0] != '.' || strncmp(entry + 1, base, base_len) != 0 || entry[1 + base_len] != '.') return 0;
  const char* p = entry + base_len + 2;
  char* end;
  if (*p < '0' || *p > '9') return 0;
  long pid = strtol(p, &end, 10);
  if (*end != '-' || end[1] < '0' || end[1] > '9') return 0;
  strtoul(end + 1, &end, 10);
  return strcmp(end, ".tmp") == 0 && pid > 0 ? pid : 0;
}

// Removes the temporary files of earlier saves of the target whose process
// no longer runs (killed in the middle of a save). Best effort, not counted
// by the fault seam: the save itself does not depend on it.
static void remove_stale_temps(const char* target) {
  size_t dir_len = directory_length(target);
  const char* base = target + dir_len;
  size_t base_len = strlen(base);
  char dir[PATH_MAX];
  if (dir_len == 0) strcpy(dir, ".");
  else if (dir_len < sizeof dir) memcpy(dir, target, dir_len), dir[dir_len] = '\0';
  else return;
  int err = errno;
  DIR* d = opendir(dir);
  while (d) {
    struct dirent* entry = readdir(d);
    if (!entry) break;
    long pid = temp_owner(entry->d_name, base, base_len);
    if (pid <= 0 || pid == (long)getpid()) continue;
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    (void)unlinkat(dirfd(d), entry->d_name, 0);
  }
  if (d) closedir(d);
  errno = err;
}

// Creates the hidden temporary file ".NAME.PID-N.tmp" beside the target.
static int open_temp(PFile* f) {
  size_t dir_len = directory_length(f->target);
  for (int attempt = 0; attempt < 100; attempt++) {
    int n = snprintf(f->temp, sizeof f->temp, "%.*s.%s.%ld-%u.tmp", (int)dir_len, f->target,
                     f->target + dir_len, (long)getpid(), pf_next_serial());
    if (n < 0 || (size_t)n >= sizeof f->temp) {
      errno = ENAMETOOLONG;
      break;
    }
    // Known to the handler before it exists: a signal right after the open
    // must not leave the file (the name holds our process id: nobody else's).
    f->cleanup_slot = fatal_cleanup_register(f->temp);
    f->fd = sys_open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (f->fd >= 0) return 1;
    forget_temp(f);
    if (errno != EEXIST) break;
  }
  f->temp[0] = '\0';  // nothing of ours to remove
  return 0;
}

// A file the user made read-only is refused, as an open for writing would
// refuse it, although the rename could replace it. So is a file this
// process may not read: what it holds was never loaded, and a save would
// put something else in its place.
static int open_safe(PFile* f, const char* name, int follow) {
  struct stat st;
  int exists;
  if (!resolve_target(f, name, follow, &st, &exists)) return 0;
  if (exists && (access(f->target, W_OK) != 0 || access(f->target, R_OK) != 0)) return 0;
  remove_stale_temps(f->target);
  if (!open_temp(f)) return 0;
  if (exists) (void)fchmod(f->fd, st.st_mode & 07777);  // best effort: the data matter more
  return 1;
}

static PFile* open_stream(const char* name, PFileMode mode, int follow) {
  if (!name || !*name) {
    errno = ENOENT;
    return nullptr;
  }
  PFile* f = new_stream(mode);
  if (!f) return nullptr;
  int ok = mode == PF_WRITE_SAFE ? open_safe(f, name, follow)
         : mode == PF_WRITE_DIRECT ? open_direct(f, name)
         : open_reader(f, name);
  struct stat st;
  if (ok && fstat(f->fd, &st) == 0) {
    f->regular = S_ISREG(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      ok = 0;
    } else if (is_reader(f) && !f->regular) {
      errno = EINVAL;
      f->failure = PF_FAILURE_NOT_REGULAR;
      ok = 0;
    }
  }
  // Opened without waiting; from here on reads and writes wait as usual.
  if (ok && (is_reader(f) || mode == PF_WRITE_DIRECT)) (void)fcntl(f->fd, F_SETFL, fcntl(f->fd, F_GETFL) & ~O_NONBLOCK);
  if (!ok) {
    report_failure();
    int err = errno;
    open_failure = f->failure != PF_FAILURE_NONE ? f->failure : failure_of(err);
    drop_descriptor(f);
    remove_temp(f);
    free_stream(f);
    errno = err;
    return nullptr;
  }
  open_failure = PF_FAILURE_NONE;
  return f;
}

PFile* pf_open(const char* name, PFileMode mode) { return open_stream(name, mode, 0); }
PFile* pf_open_typed(const char* name, PFileMode mode) { return open_stream(name, mode, 1); }

PFileFailure pf_open_failure() { return open_failure; }
PFileFailure pf_failure(PFile* f) { return f ? f->failure : PF_FAILURE_OTHER; }

// --- 6. Reading ------------------------------------------------------------------------

// Counts the bytes of the line being read; a line longer than PF_LINE_MOST
// fails the stream (a file of one endless line), dropping the buffer.
static int line_fits(PFile* f, const unsigned char* fresh, size_t n) {
  const unsigned char* first_end = (const unsigned char*)memchr(fresh, '\n', n);
  long run = f->line_run + (long)((first_end ? first_end : fresh + n) - fresh);
  // The lines after the first line end of a buffer are shorter than the buffer.
  if (first_end) f->line_run = (long)(fresh + n - (const unsigned char*)memrchr(fresh, '\n', n)) - 1;
  else f->line_run = run;
  if (run <= PF_LINE_MOST) return 1;
  f->error = 1;
  f->failure = PF_FAILURE_LINE_TOO_LONG;
  f->cursor.next = f->cursor.end = f->buffer;
  return 0;
}

// Reads the next bufferful behind the `keep` unread bytes at the cursor (a
// CR whose partner is not buffered yet), which move to the buffer's start.
// Returns the bytes now available: 0 at the end of the file or on an error.
static size_t refill(PFile* f, size_t keep) {
  if (!is_reader(f) || f->fd < 0) {
    f->error = 1;
    errno = EBADF;
    return 0;
  }
  if (f->error) return 0;
  size_t consumed = (size_t)(f->cursor.next - f->buffer);
  f->buffer_offset += (int64_t)consumed;
  memmove(f->buffer, f->cursor.next, keep);
  ssize_t n = sys_read(f->fd, f->buffer + keep, PF_BUFFER_SIZE - keep);
  if (n < 0) {
    fail(f);
    n = 0;
  }
  f->cursor.next = f->buffer;
  f->cursor.end = f->buffer + keep + (size_t)n;
  if (f->cursor.translate_cr && !line_fits(f, f->buffer + keep, (size_t)n)) return 0;
  return keep + (size_t)n;
}

static void mark_end(PFile* f) {
  if (!f->error) f->eof = 1;
}

int pf_peek_slow(PFile* f) {
  if (!f) return -1;
  if (f->cursor.next == f->cursor.end && !refill(f, 0)) {
    mark_end(f);
    return -1;
  }
  if (*f->cursor.next != '\r' || !f->cursor.translate_cr) return *f->cursor.next;
  if (f->cursor.next + 1 == f->cursor.end && refill(f, 1) == 1 && f->error) return -1;
  if (f->cursor.next + 1 < f->cursor.end && f->cursor.next[1] == '\n') return '\n';
  return '\r';  // a CR that does not end a line is content
}

int pf_getc_slow(PFile* f) {
  int ch = pf_peek_slow(f);
  if (ch < 0) return -1;
  f->cursor.next += (ch == '\n' && *f->cursor.next == '\r') ? 2 : 1;
  return ch;
}

size_t pf_read(PFile* f, void* buffer, size_t size) {
  unsigned char* out = (unsigned char*)buffer;
  size_t done = 0;
  if (!f) return 0;
  if (f->cursor.translate_cr) {
    for (int ch; done < size && (ch = pf_getc(f)) >= 0;) out[done++] = (unsigned char)ch;
    return done;
  }
  while (done < size) {
    size_t available = (size_t)(f->cursor.end - f->cursor.next);
    if (available == 0 && (available = refill(f, 0)) == 0) {
      mark_end(f);
      break;
    }
    size_t n = available < size - done ? available : size - done;
    memcpy(out + done, f->cursor.next, n);
    f->cursor.next += n;
    done += n;
  }
  return done;
}

size_t pf_buffered_slow(PFile* f, const char** data) {
  size_t available = (size_t)(f->cursor.end - f->cursor.next);
  if (available == 0 && (available = refill(f, 0)) == 0) mark_end(f);
  *data = (const char*)f->cursor.next;
  return available;
}

// --- 7. Writing -----------------------------------------------------------------------

// A large file on its way to the disk: every WRITEBACK_STEP bytes written
// to a regular file, the disk is asked to start writing them (without
// waiting), so that the fsync at the close has less left to wait for.
static constexpr int64_t WRITEBACK_STEP = 8 << 20;

static void start_writeback(PFile* f, int64_t before) {
  if (f->regular && before / WRITEBACK_STEP != f->buffer_offset / WRITEBACK_STEP)
    (void)sync_file_range(f->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Writes `size` bytes at `data` to the descriptor. Returns 1 when all of
// them were written; otherwise the stream is marked failed.
static int write_out(PFile* f, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = sys_write(f->fd, data + done, size - done);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      f->buffer_offset += (int64_t)done;
      fail(f);
      return 0;
    }
    done += (size_t)n;
  }
  f->buffer_offset += (int64_t)done;
  start_writeback(f, f->buffer_offset - (int64_t)done);
  return 1;
}

// Writes out the waiting bytes and then `size` bytes at `data`, together
// (one call for both while the descriptor takes them whole). Returns 1
// when all of them were written; otherwise the stream is marked failed.
static int write_after_buffer(PFile* f, const unsigned char* data, size_t size) {
  struct iovec parts[2] = {{f->buffer, f->fill}, {const_cast<unsigned char*>(data), size}};
  f->fill = 0;
  while (parts[0].iov_len > 0) {
    ssize_t n = sys_writev(f->fd, parts, 2);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      fail(f);
      return 0;
    }
    f->buffer_offset += (int64_t)n;
    start_writeback(f, f->buffer_offset - (int64_t)n);
    const size_t first = (size_t)n < parts[0].iov_len ? (size_t)n : parts[0].iov_len;
    parts[0].iov_base = (unsigned char*)parts[0].iov_base + first;
    parts[0].iov_len -= first;
    parts[1].iov_base = (unsigned char*)parts[1].iov_base + ((size_t)n - first);
    parts[1].iov_len -= (size_t)n - first;
  }
  return write_out(f, (const unsigned char*)parts[1].iov_base, parts[1].iov_len);
}

// Writes out the waiting bytes. Returns 1 when all of them were written; on
// failure they are dropped and the stream is marked failed.
static int flush_buffer(PFile* f) {
  const size_t fill = f->fill;
  f->fill = 0;
  return write_out(f, f->buffer, fill);
}

static int writable(PFile* f) {
  if (!f) return 0;
  if (is_reader(f) || f->fd < 0) {
    f->error = 1;
    errno = EBADF;
  }
  return !f->error;
}

// A device gets each call's bytes at once, so that a printer failure shows
// while printing rather than at the close.
static int flush_device(PFile* f) { return f->regular || f->fill == 0 || flush_buffer(f); }

// Collects the bytes in the buffer, writing it out whenever it is full; a
// whole bufferful or more goes out at once, behind the bytes waiting.
static size_t buffer_bytes(PFile* f, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (f->fill == PF_BUFFER_SIZE && !flush_buffer(f)) break;
    if (size - done >= PF_BUFFER_SIZE) {
      const size_t whole = (size - done) / PF_BUFFER_SIZE * PF_BUFFER_SIZE;
      if (!(f->fill ? write_after_buffer(f, data + done, whole) : write_out(f, data + done, whole))) break;
      done += whole;
      continue;
    }
    size_t n = PF_BUFFER_SIZE - f->fill;
    if (n > size - done) n = size - done;
    memcpy(f->buffer + f->fill, data + done, n);
    f->fill += n;
    done += n;
  }
  return done;
}

size_t pf_write(PFile* f, const void* data, size_t size) {
  if (!writable(f)) return 0;
  size_t done = buffer_bytes(f, (const unsigned char*)data, size);
  return flush_device(f) ? done : 0;
}

size_t pf_puts(PFile* f, const char* text) { return pf_write(f, text, strlen(text)); }

// Formats straight into the buffer when the text fits its free room, after
// a flush when it fits an empty buffer, and through a block of its own when
// it is larger than the buffer.
int pf_printf(PFile* f, const char* format, ...) {
  if (!writable(f)) return -1;
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  size_t room = PF_BUFFER_SIZE - f->fill;
  int n = vsnprintf((char*)f->buffer + f->fill, room, format, args);
  int ok = n >= 0;
  if (ok && (size_t)n < room) {
    f->fill += (size_t)n;
  } else if (ok && (size_t)n < PF_BUFFER_SIZE) {
    ok = flush_buffer(f);
    if (ok) f->fill = (size_t)vsnprintf((char*)f->buffer, PF_BUFFER_SIZE, format, again);
  } else if (ok) {
    char* text = (char*)malloc((size_t)n + 1);
    ok = text != nullptr;
    if (ok) {
      vsnprintf(text, (size_t)n + 1, format, again);
      ok = buffer_bytes(f, (const unsigned char*)text, (size_t)n) == (size_t)n;
      free(text);
    }
  }
  va_end(again);
  va_end(args);
  ok = ok && flush_device(f);
  return ok ? n : -1;
}

// --- 8. Positioning and status -------------------------------------------------------

int64_t pf_tell(PFile* f) {
  if (!f) return -1;
  if (is_reader(f)) return f->buffer_offset + (f->cursor.next - f->buffer);
  return f->buffer_offset + (int64_t)f->fill;
}

// A reader moves inside its buffer when it can, which makes the return to a
// segment start cost nothing; otherwise the buffer is dropped.
int pf_seek(PFile* f, int64_t offset) {
  if (!f || f->fd < 0 || offset < 0) {
    errno = EINVAL;
    return 0;
  }
  if (is_reader(f)) {
    int64_t buffered = f->cursor.end - f->buffer;
    if (offset >= f->buffer_offset && offset <= f->buffer_offset + buffered) {
      f->cursor.next = f->buffer + (offset - f->buffer_offset);
      f->eof = 0;
      return 1;
    }
  } else if (f->error || !flush_buffer(f)) {
    return 0;
  }
  if (sys_lseek(f->fd, offset) != 0) {
    fail(f);
    return 0;
  }
  f->buffer_offset = offset;
  f->cursor.next = f->cursor.end = f->buffer;
  f->eof = 0;
  f->line_run = 0;  // the readers seek to the start of a line
  return 1;
}

int pf_error(PFile* f) { return f ? f->error : 1; }
int pf_eof(PFile* f) { return f ? f->eof : 1; }

// --- 9. Closing ------------------------------------------------------------------------

// Flushes a writer and makes its data durable. Returns 1 when all succeeded.
static int finish_writing(PFile* f) {
  if (f->error || !flush_buffer(f)) return 0;
  if (f->regular && sys_fsync(f->fd) != 0) {
    fail(f);
    return 0;
  }
  return 1;
}

// Clean-up after a failure: never counted, never failed by the seam.
static void drop_descriptor(PFile* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
}

static void forget_temp(PFile* f) {
  fatal_cleanup_forget(f->cleanup_slot);
  f->cleanup_slot = -1;
}

static void remove_temp(PFile* f) {
  forget_temp(f);
  if (f->temp[0]) unlink(f->temp);
  f->temp[0] = '\0';
}

// Makes a rename durable (best effort: the file itself is already safe).
static void sync_directory(const char* path) {
  char dir[PATH_MAX];
  size_t dir_len = directory_length(path);
  if (dir_len == 0) strcpy(dir, ".");
  else if (dir_len < sizeof dir) memcpy(dir, path, dir_len), dir[dir_len] = '\0';
  else return;
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

static int close_writer(PFile* f) {
  int ok = finish_writing(f);
  if (ok) {
    ok = sys_close(f->fd) == 0;
    f->fd = -1;
    if (!ok) fail(f);
  }
  drop_descriptor(f);
  if (f->mode != PF_WRITE_SAFE) return ok;
  // Inside a commit the file waits for the others: the commit renames it.
  if (ok && pf_commit_collecting()) {
    ok = pf_commit_take(f->temp, f->target, f->cleanup_slot);
    if (ok) {
      f->cleanup_slot = -1;
      f->temp[0] = '\0';
      return 1;
    }
    f->error = 1;
    if (f->failure == PF_FAILURE_NONE) f->failure = failure_of(errno);
  }
  if (ok && sys_rename(f->temp, f->target) != 0) {
    fail(f);
    ok = 0;
  }
  int err = errno;
  if (ok) {
    forget_temp(f);
    f->temp[0] = '\0';
    sync_directory(f->target);
  }
  remove_temp(f);
  errno = err;
  return ok;
}

int pf_close(PFile* f) {
  if (!f) return 0;
  int ok;
  if (is_reader(f)) {
    ok = sys_close(f->fd) == 0;
    f->fd = -1;
    if (!ok) report_failure();
  } else {
    ok = close_writer(f);
  }
  free_stream(f);
  return ok;
}

void pf_discard(PFile* f) {
  if (!f) return;
  if (f->mode != PF_WRITE_SAFE) {
    pf_close(f);
    return;
  }
  int err = errno;
  drop_descriptor(f);
  remove_temp(f);
  free_stream(f);
  errno = err;
}

int pf_close_all() {
  pf_commit_abandon();  // a change that was not made stays unmade
  int ok = 1;
  while (open_streams) {
    PFile* f = open_streams;
    if (f->mode == PF_WRITE_SAFE) pf_discard(f);
    else if (!pf_close(f)) ok = 0;
  }
  return ok;
}

int pf_flush_all() {
  int ok = 1;
  for (PFile* f = open_streams; f; f = f->next_open)
    if (f->mode == PF_WRITE_DIRECT && (f->error || !flush_buffer(f))) ok = 0;  // bytes lost earlier count too
  return ok;
}

// --- 10. Directory services ------------------------------------------------------------

int pf_exists(const char* name) {
  if (!name || !*name) return 0;
  char found[PATH_MAX];
  struct stat st;
  const char* path = existing_name(name, found, sizeof found);
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

void pf_list_directory(const char* suffix, int (*visit)(const char* name, void* context), void* context) {
  DIR* d = opendir(".");
  if (!d) return;
  while (struct dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.' || !ends_with_ignoring_case(entry->d_name, suffix)) continue;
    struct stat st;
    if (entry->d_type != DT_REG && (fstatat(dirfd(d), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
      continue;
    if (!visit(entry->d_name, context)) break;
  }
  closedir(d);
}

int pf_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  char found_a[PATH_MAX], found_b[PATH_MAX];
  if (!a || !b || stat(existing_name(a, found_a, sizeof found_a), &sa) != 0 ||
      stat(existing_name(b, found_b, sizeof found_b), &sb) != 0)
    return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int pf_remove(const char* name) {
  if (!name || !*name) return 0;
  char found[PATH_MAX];
  return unlink(existing_name(name, found, sizeof found)) == 0;
}

// --- 11. Streams over descriptors the program was given ----------------------------------

PFile* pf_open_descriptor(int fd) {
  if (fd < 0) return nullptr;
  PFile* f = new_stream(PF_WRITE_DIRECT);
  if (!f) return nullptr;
  f->fd = fd;
  struct stat st;
  f->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return f;
}

PFile* pf_open_standard_input() {
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  PFile* f = new_stream(PF_READ_BINARY);
  if (!f) {
    close(fd);
    return nullptr;
  }
  f->fd = fd;
  struct stat st;
  f->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (f->regular) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    f->buffer_offset = at > 0 ? (int64_t)at : 0;
  }
  return f;
}

// An unnamed file for the copy: O_TMPFILE where the file system has it,
// else a name that is removed as soon as the file is open (the fatal-signal
// handler knows it for that moment).
static int unnamed_temporary_file(const char* dir) {
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  char path[PATH_MAX];
  int n = snprintf(path, sizeof path, "%s/.velnor-input-XXXXXX", dir);
  if (n < 0 || (size_t)n >= sizeof path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  fd = mkostemp(path, O_CLOEXEC);
  if (fd < 0) return -1;
  int slot = fatal_cleanup_register(path);
  unlink(path);
  fatal_cleanup_forget(slot);
  return fd;
}

int pf_spool_standard_input() {
  struct stat st;
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) return 1;
  const char* dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int fd = unnamed_temporary_file(dir);
  if (fd < 0) {
    report_failure();
    return 0;
  }
  static char chunk[PF_BUFFER_SIZE];
  for (;;) {
    ssize_t n = sys_read(STDIN_FILENO, chunk, sizeof chunk);
    if (n == 0) break;
    ssize_t done = n < 0 ? -1 : 0;
    while (done >= 0 && done < n) {
      ssize_t w = sys_write(fd, chunk + done, (size_t)(n - done));
      if (w == 0) errno = ENOSPC;
      done = w > 0 ? done + w : -1;
    }
    if (done < 0) {
      report_failure();
      int err = errno;
      close(fd);
      errno = err;
      return 0;
    }
  }
  int ok = sys_lseek(fd, 0) == 0 && dup2(fd, STDIN_FILENO) >= 0;
  int err = errno;
  if (!ok) report_failure();
  close(fd);
  errno = err;
  return ok;
}
