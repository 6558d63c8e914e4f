// Scaling, the activation function and the forward pass in real arithmetic.
//
// Precision: expressions that mix single-precision values with double
// constants are evaluated in extended precision (long double) and rounded to
// single precision only where a value is stored as a 32-bit real, so that
// classification gives the same bits as the arithmetic the network files
// were learned with. The forward pass keeps a single-precision accumulator:
// each product is formed exactly at higher precision and every partial sum
// is rounded to single precision.
//
// Speed: the sums and the sigmoid are computed in double precision, which
// gives the same single-precision results except when a double result lies
// on (or, for the sigmoid, next to) a point halfway between two singles;
// those rare cases are detected and redone in extended precision. A batch
// run classifies four cases at once (classify_block): the same sums side
// by side in vectors, and sigmoids from an exponential of its own where
// that provably gives the same single.
#include "engine/forward.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "problem/model.h"
#include "problem/config.h"

static constexpr double BAND_LOW = 0.1;    // network value of a characteristic's minimum
static constexpr double BAND_WIDTH = 0.8;  // network span of its range
static constexpr float CUT_OFF = 1e-20f;   // smaller sigmoids count as 0
static constexpr int SHORT_CHAIN_ROWS = 8; // source units (bias included) of a short sum

static int defining_count() { return model.layer_units[0] - 1; }

long double scale_value_exact(int line, float v) {
  float lo = config.minimums[line];
  float hi = config.maximums[line];
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return ((long double)v - lo) / ((long double)hi - lo);
}

float scale_value(int line, float v) { return (float)scale_value_exact(line, v); }

long double scale_target(int k, float v) {
  return scale_value_exact(defining_count() + 1 + k, v) * (long double)BAND_WIDTH + (long double)BAND_LOW;
}

float unscale_output(int k, float a) {
  int line = defining_count() + 1 + k;
  float lo = config.minimums[line];
  float hi = config.maximums[line];
  float x = (float)(((long double)hi - lo) * (((long double)a - BAND_LOW) / BAND_WIDTH) + lo);
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

// Bits of a double: the 29 mantissa bits below a single's 23, the value
// of those bits at a point halfway between two singles, and the magnitudes
// of 2^-126, the smallest normal single, and of infinity.
static constexpr uint64_t SINGLE_TAIL = (UINT64_C(1) << 29) - 1;
static constexpr uint64_t SINGLE_HALF = UINT64_C(1) << 28;
static constexpr uint64_t SINGLE_MIN_NORMAL = UINT64_C(0x3810000000000000);
static constexpr uint64_t DOUBLE_INFINITY = UINT64_C(0x7FF0000000000000);

static inline uint64_t double_bits(double d) {
  uint64_t b;
  memcpy(&b, &d, sizeof b);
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
static inline int near_single_half(double d) {
  return (double_bits(d) & SINGLE_TAIL) - (SINGLE_HALF - 8) <= 16;
}

float sigmoid(float x) {
  // Where the result is known without the exponential: from 17.5 on e^-x is
  // below 2^-25, so 1 / (1 + e^-x) rounds to 1.0 in single precision; below
  // -46.5 the result is below e^-46.5 < 6.5e-21, well under the cut-off
  // (and from -709 on e^-x would overflow a double, a math error).
  if (x >= 17.5f) return 1.0f;
  if (x < -46.5f) return 0.0f;
  const double e = std::exp(-(double)x);  // underflow for large x gives 0: s = 1
  const double d = 1.0 / (1.0 + e);
  float s = (float)d;
  if (near_single_half(d)) s = (float)(1.0L / (1.0L + (long double)e));
  return s < CUT_OFF ? 0.0f : s;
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
static inline int single_rounding_safe(double r) {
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
static void sums_extended(int rows, int units, const float* source, const float* weight, float* sum) {
  const long double first = source[0];  // the bias unit's row starts every sum (from 0)
  for (int k = 1; k < units; k++) sum[k] = (float)(0.0L + first * (long double)weight[k]);
  for (int j = 1; j < rows; j++) {
    const long double a = source[j];
    const float* row = weight + (long)j * units;
    for (int k = 1; k < units; k++) sum[k] = (float)((long double)sum[k] + a * (long double)row[k]);
  }
}

// The same sums in double precision; returns 0 (sums unusable) as soon as a
// partial sum could round differently from the extended one. With few
// source units each target's chain of dependent additions is short and is
// best kept in a register, one target after the other; with many, the
// targets advance together so that their chains overlap.
static int sums_double(int to) {
  Network& net = model.net;
  const int rows = model.layer_units[to - 1];
  const int units = model.layer_units[to];
  const float* __restrict source = net.activation[to - 1];
  const float* __restrict weight = net.weight[to - 1];
  float* __restrict sum = net.activation[to];
  const double first = source[0];  // a product of two singles is exact in double
  if (rows <= SHORT_CHAIN_ROWS) {
    for (int k = 1; k < units; k++) {
      const float* __restrict column = weight + k;
      float s = (float)(0.0 + first * (double)column[0]);
      for (int j = 1; j < rows; j++) {
        const double r = (double)s + (double)source[j] * (double)column[(long)j * units];
        if (!single_rounding_safe(r)) return 0;
        s = (float)r;
      }
      sum[k] = s;
    }
    return 1;
  }
  for (int k = 1; k < units; k++) sum[k] = (float)(0.0 + first * (double)weight[k]);
  for (int j = 1; j < rows; j++) {
    const double a = source[j];
    const float* __restrict row = weight + (long)j * units;
    for (int k = 1; k < units; k++) {
      const double r = (double)sum[k] + a * (double)row[k];
      if (!single_rounding_safe(r)) return 0;
      sum[k] = (float)r;
    }
  }
  return 1;
}

// activation[to] from activation[to - 1] through weight[to - 1].
static void propagate(int to) {
  Network& net = model.net;
  const int units = model.layer_units[to];
  float* sum = net.activation[to];
  if (!sums_double(to))
    sums_extended(model.layer_units[to - 1], units, net.activation[to - 1], net.weight[to - 1], sum);
  for (int k = 1; k < units; k++) sum[k] = sigmoid(sum[k]);
}

int classify_case(uint8_t* marks) {
  model.last_classification_any = 0;
  Network& net = model.net;
  const int inputs = defining_count();
  const int outputs = model.layer_units[2] - 1;
  float* values = config.line_values;

  if constexpr (is_binary) {
    for (int line = 0; line < config.definition_lines; line++) values[line] = NO_VALUE;
    for (int j = 1; j <= inputs; j++) net.activation[0][j] = marks[j - 1] == 1 ? 1.0f : 0.0f;
  } else {
    for (int j = 1; j <= inputs; j++) net.activation[0][j] = scale_value(j - 1, values[j - 1]);
  }
  propagate(1);
  propagate(2);

  int any = 0;
  for (int k = 1; k <= outputs; k++) {
    const int line = inputs + k;
    const float a = net.activation[2][k];
    int marked;
    if constexpr (is_binary) {
      values[line] = a;
      marked = a >= config.output_threshold;
    } else {
      float value = unscale_output(k - 1, a);
      values[line] = value;
      long double lo = config.minimums[line], hi = config.maximums[line];
      marked = value >= (hi - lo) * (long double)config.output_threshold + lo;
    }
    marks[line] = (uint8_t)marked;
    any |= marked;
  }
  model.last_classification_any = (int16_t)any;
  return any;
}

// --- Several cases at once ------------------------------------------------------

// Activations of the cases of a block, unit by unit: unit j of case c is
// element c of layer[j]; the source layer of a sum is also kept in double
// precision, two cases to a vector. The block is for x86-64, whose SSE2
// every processor has; elsewhere classify_block_fits says no.
#if defined(__SSE2__)
struct alignas(16) BlockUnit {
  float lane[CLASSIFY_BLOCK];
};
struct BlockLayers {
  BlockUnit layer[3][CLASSIFY_BLOCK_UNITS];
  __m128d source[CLASSIFY_BLOCK_UNITS][2];
};
static BlockLayers block;

// The cases named by the byte masks of two pairs of 64-bit lanes (pair
// 1's shifted by 16 bits): bytes 0 and 8 of a pair stand for its cases.
static inline int lanes_of(int bytes) {
  return (bytes & 1) | (bytes >> 7 & 2) | (bytes >> 14 & 4) | (bytes >> 21 & 8);
}

// One layer of sums for the four cases of the block in double precision,
// two by two, with the checks of sums_double made on all of them at once
// (a halfway point, or a magnitude outside the normal singles). Returns
// the cases whose sums could round otherwise than through extended
// precision, bit c for case c.
static int block_sums_double(int to) {
  const int rows = model.layer_units[to - 1];
  const int units = model.layer_units[to];
  const float* __restrict weight = model.net.weight[to - 1];
  for (int j = 0; j < rows; j++) {
    const __m128 a = _mm_load_ps(block.layer[to - 1][j].lane);
    block.source[j][0] = _mm_cvtps_pd(a);
    block.source[j][1] = _mm_cvtps_pd(_mm_movehl_ps(a, a));
  }
  const __m128d sign = _mm_set1_pd(-0.0), min_normal = _mm_set1_pd(0x1p-126), infinity = _mm_set1_pd(HUGE_VAL);
  // The tail bits of a double are in the low half of its 64 bits: the
  // high halves compare with a tail they never equal.
  const __m128i tail = _mm_set_epi32(0, (int)SINGLE_TAIL, 0, (int)SINGLE_TAIL);
  const __m128i half = _mm_set_epi32(1, (int)SINGLE_HALF, 1, (int)SINGLE_HALF);
  __m128i halfway0 = _mm_setzero_si128(), halfway1 = halfway0;
  __m128d normal0 = _mm_castsi128_pd(_mm_set1_epi32(-1)), normal1 = normal0;
  for (int k = 1; k < units; k++) {
    const float* __restrict column = weight + k;
    const __m128d w0 = _mm_set1_pd(column[0]);
    // 0 + product, as the extended sums start (a -0 product becomes +0).
    __m128d r0 = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(block.source[0][0], w0));
    __m128d r1 = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(block.source[0][1], w0));
    __m128 s0 = _mm_cvtpd_ps(r0), s1 = _mm_cvtpd_ps(r1);
    for (int j = 1; j < rows; j++) {
      const __m128d w = _mm_set1_pd(column[(long)j * units]);
      r0 = _mm_add_pd(_mm_cvtps_pd(s0), _mm_mul_pd(block.source[j][0], w));
      r1 = _mm_add_pd(_mm_cvtps_pd(s1), _mm_mul_pd(block.source[j][1], w));
      const __m128d m0 = _mm_andnot_pd(sign, r0), m1 = _mm_andnot_pd(sign, r1);
      normal0 = _mm_and_pd(normal0, _mm_and_pd(_mm_cmpge_pd(m0, min_normal), _mm_cmplt_pd(m0, infinity)));
      normal1 = _mm_and_pd(normal1, _mm_and_pd(_mm_cmpge_pd(m1, min_normal), _mm_cmplt_pd(m1, infinity)));
      halfway0 = _mm_or_si128(halfway0, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(r0), tail), half));
      halfway1 = _mm_or_si128(halfway1, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(r1), tail), half));
      s0 = _mm_cvtpd_ps(r0);
      s1 = _mm_cvtpd_ps(r1);
    }
    _mm_store_ps(block.layer[to][k].lane, _mm_movelh_ps(s0, s1));
  }
  const int abnormal = (~_mm_movemask_pd(normal0) & 3) | (~_mm_movemask_pd(normal1) & 3) << 2;
  return abnormal | lanes_of(_mm_movemask_epi8(halfway0) | _mm_movemask_epi8(halfway1) << 16);
}

// --- The exponential of the block ---------------------------------------------
//
// e^y for y in [-17.5, 46.5], two at a time: y = k ln2 / 128 + r with
// |r| <= ln2 / 256, e^y = 2^(k / 128) e^r, 2^(k / 128) from a table of the
// 128 fractional powers, e^r - 1 from its Taylor series to r^5 (the next
// term is below 2^-60). The product of k and the high bits of ln2 / 128
// is exact (k has 14 bits, those bits 37), and so is y less that product
// (the two are within a factor of 2). The result is within 1.6 units of its last place
// of e^y (the table entry's rounding, up to a unit where the result falls
// below its power of two, and the last addition's half unit); the C
// library's exp is within one, and on every argument a single can give
// the two were found within one unit of each other.
static constexpr double EXP_N_OVER_LN2 = 0x1.71547652b82fep7;      // 128 / ln 2
static constexpr double EXP_ROUNDING = 0x1.8p52;                   // adding it rounds to an integer
static constexpr double EXP_LN2_HIGH = 0x1.62e42fefa0000p-8;       // ln 2 / 128, high bits
static constexpr double EXP_LN2_LOW = 0x1.cf79abc9e3b3ap-47;       // and the rest
static uint64_t exp_table[128];  // bits of 2^(i / 128), less i << 45 (see block_exp)

static void make_exp_table() {
  if (exp_table[0]) return;
  for (int i = 0; i < 128; i++) {
    const double p = (double)exp2l(i / 128.0L);
    exp_table[i] = double_bits(p) - ((uint64_t)i << 45);
  }
}

static inline __m128d block_exp(__m128d y) {
  const __m128d z = _mm_mul_pd(y, _mm_set1_pd(EXP_N_OVER_LN2));
  const __m128d shifted = _mm_add_pd(z, _mm_set1_pd(EXP_ROUNDING));
  const __m128i k = _mm_castpd_si128(shifted);  // k in the low bits
  const __m128d kd = _mm_sub_pd(shifted, _mm_set1_pd(EXP_ROUNDING));
  const __m128d r = _mm_sub_pd(_mm_sub_pd(y, _mm_mul_pd(kd, _mm_set1_pd(EXP_LN2_HIGH))),
                               _mm_mul_pd(kd, _mm_set1_pd(EXP_LN2_LOW)));
  const __m128d r2 = _mm_mul_pd(r, r);
  const __m128d low = _mm_add_pd(_mm_set1_pd(1.0 / 2), _mm_mul_pd(r, _mm_set1_pd(1.0 / 6)));
  const __m128d high = _mm_add_pd(_mm_set1_pd(1.0 / 24), _mm_mul_pd(r, _mm_set1_pd(1.0 / 120)));
  const __m128d tail = _mm_add_pd(r, _mm_add_pd(_mm_mul_pd(r2, low), _mm_mul_pd(_mm_mul_pd(r2, r2), high)));
  // 2^(k / 128): the table entry of k mod 128, whose i << 45 cancels in
  // adding k << 45 (k / 128 whole powers of two into the exponent).
  const int64_t k0 = _mm_cvtsi128_si64(k), k1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(k, k));
  const __m128i entry = _mm_set_epi64x((int64_t)exp_table[k1 & 127], (int64_t)exp_table[k0 & 127]);
  const __m128d scale = _mm_castsi128_pd(_mm_add_epi64(entry, _mm_slli_epi64(k, 45)));
  return _mm_add_pd(scale, _mm_mul_pd(scale, tail));
}

double block_exponential(double y) {
  make_exp_table();
  return _mm_cvtsd_f64(block_exp(_mm_set1_pd(y)));
}

// sigmoid() of every sum of a layer of the block. With the exponential
// above, a quotient farther than 16 units of its last place from a point
// halfway between two singles rounds as the quotient through the C
// library's exp and extended precision would: the two exponentials are
// within 2.6 units, which moves the quotient by less than 5.2 of its
// units, and sigmoid's own double quotient is within 2.1 of the extended
// one. Quotients nearer, and sums outside [-46.5, 17.5), go to sigmoid.
static void block_sigmoids(int to) {
  const int units = model.layer_units[to];
  BlockUnit* unit = block.layer[to];
  const __m128d one = _mm_set1_pd(1.0);
  const __m128 lowest = _mm_set1_ps(-46.5f), highest = _mm_set1_ps(17.5f), cut_off = _mm_set1_ps(CUT_OFF);
  const __m128i tail = _mm_set_epi32(0, (int)SINGLE_TAIL, 0, (int)SINGLE_TAIL);
  // near_single_half(d, 16): the tail less (half - 16) within 0 .. 32; as
  // 32-bit signed values (tails are below 2^29), above -1 and below 33.
  const __m128i low = _mm_set_epi32(0, (int)(SINGLE_HALF - 16), 0, (int)(SINGLE_HALF - 16));
  const __m128i minus_one = _mm_set_epi32(0, -1, 0, -1), limit = _mm_set_epi32(0, 33, 0, 33);
  for (int k = 1; k < units; k++) {
    const __m128 x = _mm_load_ps(unit[k].lane);
    // Out of range (or NaN) lanes compute on a stand-in and are redone.
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, lowest), _mm_cmplt_ps(x, highest));
    const __m128 xs = _mm_and_ps(inside, x);
    const __m128d y0 = _mm_sub_pd(_mm_setzero_pd(), _mm_cvtps_pd(xs));
    const __m128d y1 = _mm_sub_pd(_mm_setzero_pd(), _mm_cvtps_pd(_mm_movehl_ps(xs, xs)));
    const __m128d d0 = _mm_div_pd(one, _mm_add_pd(one, block_exp(y0)));
    const __m128d d1 = _mm_div_pd(one, _mm_add_pd(one, block_exp(y1)));
    const __m128i t0 = _mm_sub_epi32(_mm_and_si128(_mm_castpd_si128(d0), tail), low);
    const __m128i t1 = _mm_sub_epi32(_mm_and_si128(_mm_castpd_si128(d1), tail), low);
    const __m128i near0 = _mm_and_si128(_mm_cmpgt_epi32(t0, minus_one), _mm_cmpgt_epi32(limit, t0));
    const __m128i near1 = _mm_and_si128(_mm_cmpgt_epi32(t1, minus_one), _mm_cmpgt_epi32(limit, t1));
    __m128 s = _mm_movelh_ps(_mm_cvtpd_ps(d0), _mm_cvtpd_ps(d1));
    s = _mm_andnot_ps(_mm_cmplt_ps(s, cut_off), s);
    _mm_store_ps(unit[k].lane, s);
    const int near = _mm_movemask_epi8(near0) | _mm_movemask_epi8(near1) << 16;
    if (__builtin_expect(near != 0 || _mm_movemask_ps(inside) != 15, 0)) {
      alignas(16) float xv[CLASSIFY_BLOCK];
      _mm_store_ps(xv, x);
      const int redo = (~_mm_movemask_ps(inside) & 15) | lanes_of(near);
      for (int c = 0; c < CLASSIFY_BLOCK; c++)
        if (redo >> c & 1) unit[k].lane[c] = sigmoid(xv[c]);
    }
  }
}

static void block_propagate(int to) {
  const int units = model.layer_units[to];
  if (const int redo = block_sums_double(to)) {
    float source[CLASSIFY_BLOCK_UNITS], sum[CLASSIFY_BLOCK_UNITS];
    for (int c = 0; c < CLASSIFY_BLOCK; c++) {
      if (!(redo >> c & 1)) continue;
      for (int j = 0; j < model.layer_units[to - 1]; j++) source[j] = block.layer[to - 1][j].lane[c];
      sums_extended(model.layer_units[to - 1], units, source, model.net.weight[to - 1], sum);
      for (int k = 1; k < units; k++) block.layer[to][k].lane[c] = sum[k];
    }
  }
  block_sigmoids(to);
}

int classify_block_fits() {
  static_assert(CLASSIFY_BLOCK == 4, "the block works on two pairs of cases");
  for (int l = 0; l < 3; l++)
    if (model.layer_units[l] > CLASSIFY_BLOCK_UNITS) return 0;
  return 1;
}

void classify_block(int count, const float* in, int in_stride, float* out, int out_stride) {
  make_exp_table();
  const Network& net = model.net;
  const int inputs = defining_count();
  const int outputs = model.layer_units[2] - 1;
  for (int l = 0; l < 2; l++)
    for (int c = 0; c < CLASSIFY_BLOCK; c++) block.layer[l][0].lane[c] = net.activation[l][0];
  for (int c = 0; c < CLASSIFY_BLOCK; c++) {
    const float* v = in + (long)(c < count ? c : 0) * in_stride;  // unused lanes repeat the first case
    for (int j = 1; j <= inputs; j++) {
      if constexpr (is_binary) block.layer[0][j].lane[c] = v[j - 1];
      else block.layer[0][j].lane[c] = scale_value(j - 1, v[j - 1]);
    }
  }
  block_propagate(1);
  block_propagate(2);
  for (int c = 0; c < count; c++) {
    float* o = out + (long)c * out_stride;
    for (int k = 1; k <= outputs; k++) {
      const float a = block.layer[2][k].lane[c];
      if constexpr (is_binary) o[k - 1] = a;
      else o[k - 1] = unscale_output(k - 1, a);
    }
  }
}

#else
int classify_block_fits() { return 0; }
double block_exponential(double y) { return std::exp(y); }
void classify_block(int, const float*, int, float*, int) {}
#endif
