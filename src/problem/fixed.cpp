// The conversions between reals and the fixed-point numbers of problem/fixed.h.
#include "problem/fixed.h"

// Values outside the range give the nearest end, a NaN gives 0.
fixed to_fixed(long double v) {
  long double t = v * 16777216.0L + 0.5L;
  if (t != t) return 0;
  if (t >= 2147483648.0L) return INT32_MAX;
  if (t <= -2147483649.0L) return INT32_MIN;
  return (fixed)(int64_t)t;  // toward zero
}

float fixed_to_real(fixed x) { return (float)((double)x / 16777216.0); }
