// The program's random generator: a 32-bit linear congruential generator
// that starts at 1, so every run draws the same sequence.
#include "platform/random.h"

static RandomStream program = {1};  // the program's generator; state 1 at program start

int stream_draw(RandomStream* stream) {
  stream->state = stream->state * 22695477u + 1u;  // unsigned: wraps modulo 2^32 by definition
  return (int)((stream->state >> 16) & 0x7FFF);
}

uint32_t stream_below(RandomStream* stream, uint32_t n) {
  const uint32_t high = (uint32_t)stream_draw(stream);
  const uint32_t wide = high << 15 | (uint32_t)stream_draw(stream);  // 30 bits
  return (uint32_t)((uint64_t)wide * n >> 30);
}

int random_draw() { return stream_draw(&program); }

void random_reset() { program.state = 1; }

uint32_t random_state() { return program.state; }

void random_seed(uint32_t seed) { program.state = seed; }
