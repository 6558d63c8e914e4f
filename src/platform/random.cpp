// The program's random generator: a 32-bit linear congruential generator
// that starts at 1, so every run draws the same sequence.
#include "platform/random.h"

static uint32_t state = 1;  // generator state; 1 at program start

int random_draw() {
  state = state * 22695477u + 1u;  // unsigned: wraps modulo 2^32 by definition
  return (int)((state >> 16) & 0x7FFF);
}

void random_reset() { state = 1; }

uint32_t random_state() { return state; }
