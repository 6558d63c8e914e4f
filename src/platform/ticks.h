// Time: the tick counter the learning run measures with, and delays.
#pragma once
#include <cstdint>

// Ticks since midnight at 18.2 ticks a second, 0 .. 1573039, as the PC's
// BIOS counted them; taken from a monotonic clock, so it wraps once a day.
uint32_t bios_ticks();

// Test hook: replaces the clock with `source` (null restores the clock).
void set_tick_source(uint32_t (*source)());

// Sleeps for `ms` milliseconds (nothing when ms <= 0).
void delay_ms(int ms);

// Milliseconds from a monotonic clock (for pacing screen refreshes).
uint64_t monotonic_ms();
