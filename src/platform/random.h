// The program's one random generator: a 32-bit state that starts at 1 and
// is never reseeded; each draw is state = state * 22695477 + 1 (mod 2^32)
// and gives (state >> 16) & 0x7FFF.
#pragma once
#include <cstdint>

int random_draw();            // 0 .. 32767
void random_reset();          // back to the state at program start
uint32_t random_state();
