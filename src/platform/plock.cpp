// Advisory lock files over fcntl record locks.
#include "platform/plock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int held_fd = -1;  // descriptor of the lock file whose lock we hold; -1 none

void lock_file_release() {
  if (held_fd >= 0) close(held_fd);  // closing drops the record lock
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

// The process that holds a conflicting lock on `fd`; 0 when none can be named.
static long lock_holder(int fd) {
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) return (long)probe.l_pid;
  return written_holder(fd);
}

static void write_holder(int fd) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%ld\n", (long)getpid());
  if (ftruncate(fd, 0) == 0 && n > 0) (void)!pwrite(fd, text, (size_t)n, 0);
}

// A lock file we may not write (a read-only directory): we cannot lock,
// but can still tell whether another process holds it.
static int readonly_check(const char* path, long* holder) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 1;
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  int held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  if (held) *holder = probe.l_pid > 0 ? (long)probe.l_pid : written_holder(fd);
  close(fd);
  return !held;
}

int lock_file_take(const char* path, long* holder) {
  lock_file_release();
  *holder = 0;
  // O_NOFOLLOW: a planted link must not make us write our id into another file.
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return readonly_check(path, holder);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 1;
  }
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int r;
  do r = fcntl(fd, F_SETLK, &lock);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    int busy = errno == EACCES || errno == EAGAIN;
    if (busy) *holder = lock_holder(fd);
    close(fd);
    return busy ? 0 : 1;  // a file system without record locks: no lock to be had
  }
  write_holder(fd);
  held_fd = fd;
  return 1;
}
