// Advisory lock files over flock. The descriptor that holds the lock is
// opened for reading only, so that a lock file never keeps its file system
// from being remounted read-only; the holder's process id is written through
// a second descriptor that is closed at once (that does not drop a flock).
#include "platform/plock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int held_fd = -1;          // descriptor of the lock file whose lock we hold; -1 none
static int held_shared;           // 1: the lock held is shared with other readers
static char held_path[PATH_MAX];  // its name, for lock_file_remove

static const int OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

void lock_file_release() {
  if (held_fd >= 0) close(held_fd);  // the last descriptor of the lock: the lock goes with it
  held_fd = -1;
}

// The holder's process id as the file states it; 0 when unreadable.
static long written_holder(int fd) {
  char text[32];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  long pid = strtol(text, nullptr, 10);
  return pid > 0 ? pid : 0;
}

static void write_holder(const char* path) {
  int fd = open(path, O_WRONLY | OPEN_FLAGS);
  if (fd < 0) return;
  char text[32];
  int n = std::snprintf(text, sizeof text, "%ld\n", (long)getpid());
  if (ftruncate(fd, 0) == 0 && n > 0) (void)!pwrite(fd, text, (size_t)n, 0);
  close(fd);
}

// Opens the lock file, creating it when it is missing; -1 when that fails
// or it is not a regular file (O_NOFOLLOW: a planted symbolic link must not
// make us write our id into another file).
static int open_lock_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CREAT | OPEN_FLAGS, 0666);
  if (fd < 0) fd = open(path, O_RDONLY | OPEN_FLAGS);  // a directory we may not write
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// 1 when `path` still names the file open on `fd`: a holder that removes
// its lock file does so while it holds the lock, so a lock won on a file
// that no longer has the name is no lock at all.
static int still_named(int fd, const char* path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How long a lock that is held is asked for again before it counts as
// held: a reader that removes its lock file holds it alone for a moment
// (flock turns a shared lock into an exclusive one by letting it go and
// taking it anew), which must not refuse another reader starting then.
static const int BUSY_RETRIES = 30;
static const useconds_t BUSY_WAIT_US = 10000;

// lock_file_take and lock_file_share: the lock in `mode` (LOCK_EX or LOCK_SH).
static int take_lock(const char* path, long* holder, int mode) {
  lock_file_release();
  *holder = 0;
  if (std::strlen(path) >= sizeof held_path) return 1;
  int busy_tries = 0;
  for (int attempt = 0; attempt < 100 + BUSY_RETRIES; attempt++) {
    int fd = open_lock_file(path);
    if (fd < 0) return 1;
    int r;
    do r = flock(fd, mode | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      int busy = errno == EWOULDBLOCK;
      if (busy) *holder = written_holder(fd);
      close(fd);
      if (busy && busy_tries++ < BUSY_RETRIES) {
        usleep(BUSY_WAIT_US);
        continue;
      }
      return busy ? 0 : 1;  // a file system without locks: no lock to be had
    }
    if (!still_named(fd, path)) {
      close(fd);  // removed by its holder in between: the name has a new file, or none
      continue;
    }
    if (mode == LOCK_EX) write_holder(path);  // readers leave the id of the last writer
    held_fd = fd;
    held_shared = mode == LOCK_SH;
    std::memcpy(held_path, path, std::strlen(path) + 1);
    return 1;
  }
  return 0;  // the lock file keeps changing hands: another process is at work
}

int lock_file_take(const char* path, long* holder) { return take_lock(path, holder, LOCK_EX); }

int lock_file_share(const char* path, long* holder) { return take_lock(path, holder, LOCK_SH); }

// A shared lock is made exclusive first: the file goes only when no other
// reader holds it.
void lock_file_remove() {
  if (held_fd >= 0 && (!held_shared || flock(held_fd, LOCK_EX | LOCK_NB) == 0))
    unlink(held_path);  // still holding it: see still_named
  lock_file_release();
}
