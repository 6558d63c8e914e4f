// The heap: the C allocator with a countdown that fails a chosen request,
// and the available-memory figure the operating system reports.
#include "platform/heap.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static long heap_requests;   // allocation requests since the hook was last armed
static long heap_fail_from;  // 1-based number of the request that fails; 0: disarmed
static int heap_fail_persistent;  // 1: every request after it fails too

// Counts one request; returns 1 when it is to fail.
static int request_fails() {
  heap_requests++;
  if (heap_fail_from <= 0) return 0;
  return heap_requests == heap_fail_from || (heap_fail_persistent && heap_requests > heap_fail_from);
}

void heap_fail_at(long n, int persistent) {
  heap_requests = 0;
  heap_fail_from = n;
  heap_fail_persistent = persistent;
}

void heap_fail_clear() { heap_fail_at(0, 0); }

// A request of 0 bytes still gets a block of its own, so null always means
// refusal.
void* heap_alloc(size_t size) {
  if (request_fails()) return nullptr;
  return malloc(size ? size : 1);
}

// On refusal the old block stays as it was.
void* heap_realloc(void* block, size_t size) {
  if (request_fails()) return nullptr;
  return realloc(block, size ? size : 1);
}

void heap_free(void* block) { free(block); }

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
static uint64_t meminfo_available() {
  int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[8192];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* line = strstr(text, "MemAvailable:");
  if (!line) return 0;
  return strtoull(line + strlen("MemAvailable:"), nullptr, 10) * 1024;  // the figure is in kB
}

uint64_t heap_available() {
  uint64_t bytes = meminfo_available();
  struct sysinfo info;
  if (bytes == 0 && sysinfo(&info) == 0) bytes = (uint64_t)info.freeram * info.mem_unit;
  return bytes;
}
