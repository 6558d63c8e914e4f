#include "platform/scratch.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fatal_signals.h"
#include "platform/heap.h"

struct ScratchFile {
  int fd;
};

static long seam_calls, seam_fault_at;
static int seam_persistent;

void scratch_fault_at(long n, int persistent) {
  seam_calls = 0;
  seam_fault_at = n;
  seam_persistent = persistent;
}

void scratch_fault_clear() { scratch_fault_at(0, 0); }

static int seam_fails() {
  seam_calls++;
  return seam_fault_at > 0 && (seam_calls == seam_fault_at || (seam_persistent && seam_calls > seam_fault_at));
}

// A descriptor of a new, nameless file in `dir`, or -1.
static int open_in(const char* dir) {
  int fd;
#ifdef O_TMPFILE
  do fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
#endif
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s/.velnor-scratch-XXXXXX", dir) >= (int)sizeof path) return -1;
  fd = mkstemp(path);
  if (fd < 0) return -1;
  // Known to the handler for the moment the file has a name.
  const int slot = fatal_cleanup_register(path);
  unlink(path);
  fatal_cleanup_forget(slot);
  (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

static int open_beside(const char* beside) {
  char dir[4096];
  const char* slash = std::strrchr(beside, '/');
  if (!slash) return open_in(".");
  const size_t n = slash == beside ? 1 : (size_t)(slash - beside);
  if (n >= sizeof dir) return -1;
  std::memcpy(dir, beside, n);
  dir[n] = 0;
  return open_in(dir);
}

ScratchFile* scratch_open(const char* beside) {
  if (seam_fails()) return nullptr;
  int fd = open_beside(beside);
  if (fd < 0) {
    const char* tmp = std::getenv("TMPDIR");
    fd = open_in(tmp && *tmp ? tmp : "/tmp");
  }
  if (fd < 0) return nullptr;
  ScratchFile* f = static_cast<ScratchFile*>(heap_alloc(sizeof(ScratchFile)));
  if (!f) {
    close(fd);
    return nullptr;
  }
  f->fd = fd;
  return f;
}

enum { MOST_PARTS = 8 };

// Moves every byte of the parts at `offset`, through pwritev or preadv,
// continuing after a short transfer.
static int transfer(ScratchFile* f, int64_t offset, const ScratchPart* parts, int count, int writing) {
  if (!f || count < 0 || count > MOST_PARTS || offset < 0 || seam_fails()) return 0;
  iovec io[MOST_PARTS];
  for (int i = 0; i < count; i++) io[i] = iovec{parts[i].data, parts[i].size};
  int first = 0;
  while (first < count) {
    if (io[first].iov_len == 0) {
      first++;
      continue;
    }
    ssize_t n = writing ? pwritev(f->fd, io + first, count - first, (off_t)offset)
                        : preadv(f->fd, io + first, count - first, (off_t)offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // an error, or the end of the file
    offset += n;
    for (size_t left = (size_t)n; left > 0;) {
      const size_t take = left < io[first].iov_len ? left : io[first].iov_len;
      io[first].iov_base = static_cast<char*>(io[first].iov_base) + take;
      io[first].iov_len -= take;
      left -= take;
      if (io[first].iov_len == 0) first++;
    }
  }
  return 1;
}

int scratch_write(ScratchFile* f, int64_t offset, const ScratchPart* parts, int count) {
  return transfer(f, offset, parts, count, 1);
}

int scratch_read(ScratchFile* f, int64_t offset, const ScratchPart* parts, int count) {
  return transfer(f, offset, parts, count, 0);
}

void scratch_close(ScratchFile* f) {
  if (!f) return;
  close(f->fd);
  heap_free(f);
}
