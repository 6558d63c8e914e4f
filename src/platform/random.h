// The program's one random generator: a 32-bit state that starts at 1 (or
// at the seed a command line gives) and is never reseeded during a run;
// each draw is state = state * 22695477 + 1 (mod 2^32) and gives
// (state >> 16) & 0x7FFF.
#pragma once
#include <cstdint>

int random_draw();            // 0 .. 32767
void random_reset();          // back to the state at program start
uint32_t random_state();
// Starts the generator at `seed` instead of 1 (a command line's --seed,
// before anything is drawn).
void random_seed(uint32_t seed);

// A generator of the same sequence with a state of its own, for draws that
// must leave the program's generator as it is (which cases are set aside).
struct RandomStream {
  uint32_t state;  // as the program's generator's
};
int stream_draw(RandomStream* stream);  // 0 .. 32767
// A whole number 0 .. n - 1 (n from 1 to 2^30) from two draws of `stream`.
uint32_t stream_below(RandomStream* stream, uint32_t n);
