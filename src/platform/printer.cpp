// Printers: the DOS device names and the devices of this system that stand
// for them, the print spooler for an LPT port without a device, and writes
// that give up when the printer takes nothing for a few seconds.
//
// Sections:
//   devices          the name table and the test hooks
//   opening          a device or stand-in file (never created), the spooler
//   writing          non-blocking writes with the stall limit
//   closing          draining a serial port, waiting for the spooler
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "platform/text.h"
#include "platform/ticks.h"

// --- Devices ----------------------------------------------------------------------

struct PrinterDevice {
  const char* name;     // DOS device name, compared without regard to case
  const char* device;   // the system's device file
  int parallel;         // 1 for an LPT port: the spooler may stand in for it
  char redirect[4096];  // the test hook's path; "" for the device
};

static PrinterDevice printers[] = {
    {"LPT1", "/dev/lp0", 1, ""},   {"LPT2", "/dev/lp1", 1, ""},   {"LPT3", "/dev/lp2", 1, ""},
    {"COM1", "/dev/ttyS0", 0, ""}, {"COM2", "/dev/ttyS1", 0, ""}, {"COM3", "/dev/ttyS2", 0, ""},
};

static int stall_ms = PRINTER_STALL_MS;  // how long a printer may take nothing

struct Printer {
  int fd;         // the device, the stand-in file, or the pipe to the spooler
  pid_t spooler;  // the spooler's process; 0 for a device
  int failed;     // a write failed or stalled
};

static PrinterDevice* find_printer(const char* name) {
  if (!name) return nullptr;
  for (PrinterDevice& p : printers)
    if (ascii_equal_ignoring_case(p.name, name)) return &p;
  return nullptr;
}

const char* printer_path(const char* device) {
  PrinterDevice* p = find_printer(device);
  if (!p) return nullptr;
  return p->redirect[0] ? p->redirect : p->device;
}

void set_printer_path(const char* device, const char* path) {
  PrinterDevice* p = find_printer(device);
  if (p) snprintf(p->redirect, sizeof p->redirect, "%s", path ? path : "");
}

void set_printer_stall_ms(int ms) { stall_ms = ms > 0 ? ms : PRINTER_STALL_MS; }

// --- Opening ----------------------------------------------------------------------

enum DeviceState { DEVICE_OPEN, DEVICE_ABSENT, DEVICE_FAILED };

// A FIFO without a reader refuses a non-blocking open (ENXIO): it is tried
// again until a reader comes or the printer counts as stalled.
static int open_fifo(const char* path) {
  uint64_t deadline = monotonic_ms() + (uint64_t)stall_ms;
  for (;;) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || monotonic_ms() >= deadline) return fd;
    delay_ms(20);
  }
}

// Opens `path` without creating anything and without waiting for a
// carrier or a reader. A character device or FIFO is a device; a regular
// file only when it stands in for one (`stand_in`). A character device
// node without hardware behind it (ENXIO, ENODEV) counts as no device.
static DeviceState open_device(const char* path, int stand_in, int* fd) {
  struct stat st;
  if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? DEVICE_ABSENT : DEVICE_FAILED;
  int regular = S_ISREG(st.st_mode);
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode) && !(stand_in && regular)) return DEVICE_ABSENT;
  *fd = S_ISFIFO(st.st_mode) ? open_fifo(path) : open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return S_ISCHR(st.st_mode) && (errno == ENXIO || errno == ENODEV) ? DEVICE_ABSENT : DEVICE_FAILED;
  struct stat opened;  // the name may have been replaced between the two looks
  if (fstat(*fd, &opened) != 0 || (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
    close(*fd);
    return DEVICE_FAILED;
  }
  return DEVICE_OPEN;
}

// Starts `lp` (found along PATH) on the default queue, reading the job
// from a pipe whose write end, made non-blocking, goes to `p`. Returns 1
// when it was started.
static int start_spooler(Printer* p) {
  char path[4096];
  char* argv[] = {(char*)"lp", nullptr};
  int input = -1, child = 0;
  if (!find_program("lp", path, sizeof path) || !start_program_fed(path, argv, &input, &child)) return 0;
  p->fd = input;
  p->spooler = child;
  if (fcntl(input, F_SETFL, O_NONBLOCK) == 0) return 1;
  close(input);  // the spooler reads the end of its input at once
  waitpid(child, nullptr, 0);
  return 0;
}

Printer* printer_open(const char* device) {
  PrinterDevice* d = find_printer(device);
  if (!d) return nullptr;
  Printer* p = (Printer*)calloc(1, sizeof(Printer));
  if (!p) return nullptr;
  DeviceState state = open_device(d->redirect[0] ? d->redirect : d->device, d->redirect[0] != 0, &p->fd);
  if (state == DEVICE_OPEN || (state == DEVICE_ABSENT && d->parallel && start_spooler(p))) return p;
  free(p);
  return nullptr;
}

int printer_is_queue(const Printer* p) { return p && p->spooler > 0; }

// --- Writing ---------------------------------------------------------------------

// With SIGPIPE ignored: a reader or spooler that went away makes the write
// fail (EPIPE) instead of ending the program.
static ssize_t write_once(int fd, const void* data, size_t size) {
  struct sigaction ignore, old;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  ssize_t n = write(fd, data, size);
  int saved = errno;
  sigaction(SIGPIPE, &old, nullptr);
  errno = saved;
  return n;
}

// A full device is waited for with poll; a driver that cannot be polled
// says "ready" at once, so a pause keeps a retry from spinning.
size_t printer_write(Printer* p, const void* data, size_t size) {
  if (!p || p->failed) return 0;
  const char* next = (const char*)data;
  size_t left = size;
  uint64_t deadline = monotonic_ms() + (uint64_t)stall_ms;
  int said_ready = 0;
  while (left > 0) {
    ssize_t n = write_once(p->fd, next, left);
    if (n > 0) {
      next += n;
      left -= (size_t)n;
      deadline = monotonic_ms() + (uint64_t)stall_ms;
      said_ready = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    uint64_t now = monotonic_ms();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || now >= deadline) {
      p->failed = 1;
      break;
    }
    if (said_ready) delay_ms(5);
    struct pollfd ready = {p->fd, POLLOUT, 0};
    uint64_t wait = deadline - now < 100 ? deadline - now : 100;
    said_ready = poll(&ready, 1, (int)wait) > 0;
  }
  return size - left;
}

size_t printer_puts(Printer* p, const char* text) { return printer_write(p, text, strlen(text)); }

int printer_printf(Printer* p, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    if (p) p->failed = 1;
    return -1;
  }
  char* text = small;
  if ((size_t)n >= sizeof small) {
    text = (char*)malloc((size_t)n + 1);
    if (!text) {
      if (p) p->failed = 1;
      return -1;
    }
    va_start(args, format);
    vsnprintf(text, (size_t)n + 1, format, args);
    va_end(args);
  }
  size_t written = printer_write(p, text, (size_t)n);
  if (text != small) free(text);
  return written == (size_t)n ? n : -1;
}

int printer_error(const Printer* p) { return p ? p->failed : 1; }

// --- Closing ---------------------------------------------------------------------

// A serial port's close waits until its output has gone out, for up to
// half a minute: the output is given the stall limit to drain, and what is
// left after it is discarded. Returns 0 when output had to be discarded.
static int drain_serial(int fd) {
  if (!isatty(fd)) return 1;
  uint64_t deadline = monotonic_ms() + (uint64_t)stall_ms;
  for (;;) {
    int pending = 0;
    if (ioctl(fd, TIOCOUTQ, &pending) != 0 || pending <= 0) return 1;
    if (monotonic_ms() >= deadline) {
      tcflush(fd, TCOFLUSH);
      return 0;
    }
    delay_ms(20);
  }
}

// The spooler has the end of its job; it takes the job (status 0) or
// refuses it. One that does not end within the stall limit is killed.
static int wait_spooler(pid_t pid) {
  uint64_t deadline = monotonic_ms() + (uint64_t)stall_ms;
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return 0;
    if (monotonic_ms() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 0;
    }
    delay_ms(10);
  }
}

int printer_close(Printer* p) {
  if (!p) return 0;
  int ok = !p->failed;
  if (!p->spooler && !drain_serial(p->fd)) ok = 0;
  if (close(p->fd) != 0 && errno != EINTR) ok = 0;
  if (p->spooler && !wait_spooler(p->spooler)) ok = 0;
  free(p);
  return ok;
}
