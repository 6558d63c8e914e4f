// Fixed-point numbers of the learning core (the working form of the Network
// in problem/model.h is held in them): value * 2^24 in a signed 32-bit
// integer (range -128 to just below +128). Every sum a learning event forms
// (a unit's net input, a hidden unit's error sum, a case's sum of squared
// errors, and the two sums of a weight update) is formed exactly and held at
// the nearest end of the range when it does not fit (fixed_held): a sum that
// wrapped would turn into one of the opposite sign. The plain additions and
// subtractions below are left for values that cannot leave the range (an
// output's error, a slope); they are computed in unsigned arithmetic so that
// even then nothing is undefined.
#pragma once
#include <cstdint>

using fixed = int32_t;

inline constexpr fixed ONE = 16777216;            // 1.0
inline constexpr fixed DERIVATIVE_OFFSET = 1677721;  // 0.1 truncated
inline constexpr fixed TARGET_HIGH = 15099494;    // 0.9 truncated (binary target 1)
inline constexpr fixed TARGET_LOW = 1677721;      // 0.1 truncated (binary target 0)

// Wrapping addition and subtraction.
inline fixed fixed_add(fixed a, fixed b) { return (fixed)((uint32_t)a + (uint32_t)b); }
inline fixed fixed_sub(fixed a, fixed b) { return (fixed)((uint32_t)a - (uint32_t)b); }

// An exact sum held at the nearest end of the range (INT32_MAX, INT32_MIN)
// when it does not fit.
inline fixed fixed_held(int64_t s) { return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : (fixed)s; }

inline fixed fixed_add_saturated(fixed a, fixed b) { return fixed_held((int64_t)a + b); }

// Product truncated toward zero: |a|*|b| exactly in 64 bits, bits 24..55
// kept, negated when exactly one factor is negative. Computed without
// branches on the signed product (exact: |a*b| <= 2^62): adding 2^24 - 1 to a
// negative product before the arithmetic shift truncates toward zero, and
// bits 24..55 of the result are the same either way.
inline fixed fixed_mul(fixed a, fixed b) {
  int64_t p = (int64_t)a * (int64_t)b;
  p += (p >> 63) & 0xFFFFFF;
  return (fixed)(uint32_t)((uint64_t)p >> 24);
}

// trunc(v * 2^24 + 0.5) in extended precision, truncated toward zero;
// values outside the range give the nearest end, a NaN gives 0.
fixed to_fixed(long double v);
// value / 2^24 rounded to single precision.
float fixed_to_real(fixed x);
