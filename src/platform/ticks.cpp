// The tick counter of the PC's BIOS, rebuilt from the clocks of this system:
// anchored at the local time of day when first read, then advanced with the
// monotonic clock, so that changes of the wall clock do not make it jump.
#include "platform/ticks.h"

#include <ctime>

#include <cerrno>

static const uint64_t TICKS_PER_DAY = 1573040;        // 0x1800B0: the BIOS count at midnight
static const uint64_t MICROSECONDS_PER_DAY = 86400000000ull;

static uint32_t (*tick_source)();  // substitute clock of the tests, or null
static int anchored;               // 1 once the anchor below is set
static uint64_t anchor_of_day;     // microseconds since local midnight at the anchor
static uint64_t anchor_monotonic;  // CLOCK_MONOTONIC in microseconds at the anchor

static uint64_t monotonic_us() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

static void set_anchor() {
  struct timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  time_t seconds = wall.tv_sec;
  struct tm local;
  localtime_r(&seconds, &local);
  uint64_t of_day = (uint64_t)(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) % 86400u;
  anchor_of_day = of_day * 1000000u + (uint64_t)wall.tv_nsec / 1000u;
  anchor_monotonic = monotonic_us();
  anchored = 1;
}

uint32_t bios_ticks() {
  if (tick_source) return tick_source();
  if (!anchored) set_anchor();
  uint64_t of_day = (anchor_of_day + (monotonic_us() - anchor_monotonic)) % MICROSECONDS_PER_DAY;
  return (uint32_t)(of_day * TICKS_PER_DAY / MICROSECONDS_PER_DAY);  // < 2^64: 8.64e10 * 1.6e6
}

void set_tick_source(uint32_t (*source)()) { tick_source = source; }

void delay_ms(int ms) {
  if (ms <= 0) return;
  struct timespec left = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint64_t monotonic_ms() { return monotonic_us() / 1000u; }
