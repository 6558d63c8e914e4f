// What the single-case pass (forward.cpp) and the four-case block
// (forward_block.cpp) share: the scaling of an input, the tests that tell
// when a sum or a quotient computed in double precision rounds to the
// single that extended precision gives, and the extended sums both fall
// back to. Used by these two files only.
#pragma once
#include <cstdint>
#include <cstring>

#include "problem/config.h"

inline constexpr double BAND_LOW = 0.1;    // network value of a characteristic's minimum
inline constexpr double BAND_WIDTH = 0.8;  // network span of its range

// scale_value_exact (forward.h), inline for the loops that scale every input.
inline long double scaled_input(int line, float v) {
  const float lo = config.minimums[line];
  const float hi = config.maximums[line];
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return ((long double)v - lo) / ((long double)hi - lo);
}

// unscale_output (forward.h) of the output on definition line `line`.
inline float output_value(int line, float a) {
  const float lo = config.minimums[line];
  const float hi = config.maximums[line];
  float x = (float)(((long double)hi - lo) * (((long double)a - BAND_LOW) / BAND_WIDTH) + lo);
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

inline constexpr float CUT_OFF = 1e-20f;  // smaller sigmoids count as 0

// Bits of a double: the 29 mantissa bits below a single's 23, the value
// of those bits at a point halfway between two singles, and the magnitudes
// of 2^-126, the smallest normal single, and of infinity.
inline constexpr uint64_t SINGLE_TAIL = (UINT64_C(1) << 29) - 1;
inline constexpr uint64_t SINGLE_HALF = UINT64_C(1) << 28;
inline constexpr uint64_t SINGLE_MIN_NORMAL = UINT64_C(0x3810000000000000);
inline constexpr uint64_t DOUBLE_INFINITY = UINT64_C(0x7FF0000000000000);

inline uint64_t double_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Nonzero when the sigmoid's double quotient d lies within 8 units of its
// last place of a point halfway between two singles. Both the double
// quotient and the extended one come from the same e: 1 + e and the
// division are each rounded once, so d is within a relative 1.0001 * 2^-52
// of 1 / (1 + e) and the extended quotient within 2^-62 of it; the two are
// less than 2.1 units of d's last place apart (d < 2^(E+1) where that unit
// is 2^(E-52)). Farther than that from every halfway point, no halfway
// point lies between them and both round to the same single. Across a power
// of two the nearest halfway points are a single's unit away, so only the
// tail bits need looking at.
inline int near_single_half(double d) {
  return (double_bits(d) & SINGLE_TAIL) - (SINGLE_HALF - 8) <= 16;
}

// 1 when rounding the double sum r to single precision gives what rounding
// the same exact sum through extended precision gives. The exact
// sum of a single and a product of two singles (exact in double) rounds to
// r; a halfway point between two singles is itself a double, so none lies
// strictly between the exact sum and r, and none between the exact sum and
// its extended rounding either. Unless r is a halfway point, both roads
// therefore end at the correctly rounded single; if the extended rounding
// is a halfway point, r is that point too (a double's neighbours are 2^11
// extended units away). Magnitudes below the smallest normal single (single
// subnormals have other halfway points; zero, rare, is included for a
// simpler test) and infinities or NaNs are left to the extended path.
inline int single_rounding_safe(double r) {
  const uint64_t b = double_bits(r);
  const uint64_t twice = b << 1;  // the magnitude's bits, shifted past the sign
  // Two tests that are almost never true, as two branches rather than one
  // combined flag: the predicted branches cost less than building the flag.
  if (__builtin_expect((b & SINGLE_TAIL) == SINGLE_HALF, 0)) return 0;
  const uint64_t above_normal = twice - 2 * SINGLE_MIN_NORMAL;  // wraps below it
  if (__builtin_expect(above_normal >= 2 * DOUBLE_INFINITY - 2 * SINGLE_MIN_NORMAL, 0)) return 0;
  return 1;
}

// The sums of `units` - 1 target units from `rows` source units (the
// bias unit first) through `weight`, each partial sum rounded to single
// precision through extended precision. The sums run over the source units
// in ascending order for every target unit at once: each target's partial
// sum is kept in its slot of `sum`.
void sums_extended(int rows, int units, const float* source, const float* weight, float* sum);

// scale_value (forward.h): scaled_input rounded to single precision, from
// the double quotient where that gives the same single. The double
// (v - lo) / (hi - lo) has three roundings of 2^-53 relative, the extended
// one next to none: they are less than 3.1 units of the double's last place
// apart, so farther than 8 units from a point halfway between two singles
// both round to the same one. A quotient below the normal singles (whose
// halfway points lie elsewhere) is left to the extended one, except 0,
// which both give exactly.
inline float scaled_single(int line, float v) {
  const float lo = config.minimums[line];
  const float hi = config.maximums[line];
  float c = v;
  if (c < lo) c = lo;
  if (c > hi) c = hi;
  const double q = ((double)c - lo) / ((double)hi - lo);
  if (__builtin_expect((q >= 0x1p-126 && !near_single_half(q)) || q == 0.0, 1)) return (float)q;
  return (float)scaled_input(line, v);
}
