// Four cases classified at once (classify_block), for the batch run: the
// sums of the four side by side in SSE2 vectors (two pairs of doubles) or
// in one AVX2 vector of four where the processor has it, and their
// sigmoids from an exponential of the block's own (block_exponential), with
// the same bits as classify_case gives each case alone (forward.cpp).
//
// Sections: the block's layers and sums; the exponential of the block; the
// sigmoids; the same with AVX2; the choice of form and classify_block.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/forward.h"
#include "engine/forward_internal.h"
#include "problem/config.h"
#include "problem/model.h"

static int defining_count() { return model.layer_units[0] - 1; }

// --- The block's layers and sums ----------------------------------------------

// Activations of the cases of a block, unit by unit: unit j of case c is
// element c of layer[j]; the source layer of a sum is also kept in double
// precision, two cases to a vector. The block is for x86-64, whose SSE2
// every processor has; elsewhere classify_block_fits says no.
#if defined(__SSE2__)
struct alignas(16) BlockUnit {
  float lane[CLASSIFY_BLOCK];
};
struct alignas(32) BlockLayers {
  BlockUnit layer[3][CLASSIFY_BLOCK_UNITS];
  __m128d source[CLASSIFY_BLOCK_UNITS][2];  // 32 bytes a unit: one AVX vector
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
  // The smallest and the largest magnitude of the sums, per case, tested
  // once at the end. A NaN would upset them, but once in a chain of sums it
  // stays to the chain's end, where the final sums are tested for it.
  __m128d least0 = infinity, least1 = infinity, most0 = _mm_setzero_pd(), most1 = most0;
  int not_a_number = 0;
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
      least0 = _mm_min_pd(least0, m0);
      least1 = _mm_min_pd(least1, m1);
      most0 = _mm_max_pd(most0, m0);
      most1 = _mm_max_pd(most1, m1);
      halfway0 = _mm_or_si128(halfway0, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(r0), tail), half));
      halfway1 = _mm_or_si128(halfway1, _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(r1), tail), half));
      s0 = _mm_cvtpd_ps(r0);
      s1 = _mm_cvtpd_ps(r1);
    }
    const __m128 sums = _mm_movelh_ps(s0, s1);
    not_a_number |= _mm_movemask_ps(_mm_cmpunord_ps(sums, sums));
    _mm_store_ps(block.layer[to][k].lane, sums);
  }
  const __m128d normal0 = _mm_and_pd(_mm_cmpge_pd(least0, min_normal), _mm_cmplt_pd(most0, infinity));
  const __m128d normal1 = _mm_and_pd(_mm_cmpge_pd(least1, min_normal), _mm_cmplt_pd(most1, infinity));
  const int abnormal = (~_mm_movemask_pd(normal0) & 3) | (~_mm_movemask_pd(normal1) & 3) << 2 | not_a_number;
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

static double narrow_exponential(double y) { return _mm_cvtsd_f64(block_exp(_mm_set1_pd(y))); }

// --- The sigmoids ---------------------------------------------------------------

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

// --- The same with AVX2: four cases to a vector --------------------------------
//
// The operations of the two-by-two forms above on one vector of four
// doubles: the same additions, products and conversions lane by lane
// (nothing fused: the build contracts nothing), so the same bits. Chosen
// at run time on processors that have AVX2 (use_wide_block).

#define WIDE __attribute__((target("avx2")))

// The checks of block_sums_double gathered over the steps of sums.
struct WideChecks {
  __m256d least, most;
  __m256i halfway;
};

WIDE static inline void wide_check(__m256d r, WideChecks& check) {
  const __m256d m = _mm256_andnot_pd(_mm256_set1_pd(-0.0), r);
  check.least = _mm256_min_pd(check.least, m);
  check.most = _mm256_max_pd(check.most, m);
  const __m256i tail = _mm256_set1_epi64x((long long)SINGLE_TAIL), half = _mm256_set1_epi64x((long long)SINGLE_HALF);
  check.halfway = _mm256_or_si256(check.halfway, _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(r), tail), half));
}

// The sums of the N target units from k on for the four cases, into the
// block. Each sum is a chain of dependent steps; N chains side by side
// keep the processor busy.
template <int N>
WIDE static inline __m128 wide_sums(const double* source, const float* weight, int k, int rows, int units,
                                    BlockUnit* to, WideChecks& check) {
  __m256d r[N];
  __m128 s[N];
  const __m256d x0 = _mm256_load_pd(source);
  for (int n = 0; n < N; n++) {
    // 0 + product, as the extended sums start (a -0 product becomes +0).
    r[n] = _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(x0, _mm256_set1_pd(weight[k + n])));
    s[n] = _mm256_cvtpd_ps(r[n]);
  }
  for (int j = 1; j < rows; j++) {
    const __m256d x = _mm256_load_pd(source + 4 * j);
    const float* w = weight + (long)j * units + k;
    for (int n = 0; n < N; n++) {
      r[n] = _mm256_add_pd(_mm256_cvtps_pd(s[n]), _mm256_mul_pd(x, _mm256_set1_pd(w[n])));
      wide_check(r[n], check);
      s[n] = _mm256_cvtpd_ps(r[n]);
    }
  }
  __m128 not_a_number = _mm_setzero_ps();
  for (int n = 0; n < N; n++) {
    not_a_number = _mm_or_ps(not_a_number, _mm_cmpunord_ps(s[n], s[n]));
    _mm_store_ps(to[k + n].lane, s[n]);
  }
  return not_a_number;
}

// block_sums_double in vectors of four cases.
WIDE static int block_sums_wide(int to) {
  const int rows = model.layer_units[to - 1];
  const int units = model.layer_units[to];
  const float* __restrict weight = model.net.weight[to - 1];
  double* source = (double*)block.source;
  for (int j = 0; j < rows; j++)
    _mm256_store_pd(source + 4 * j, _mm256_cvtps_pd(_mm_load_ps(block.layer[to - 1][j].lane)));
  const __m256d infinity = _mm256_set1_pd(HUGE_VAL);
  WideChecks check{infinity, _mm256_setzero_pd(), _mm256_setzero_si256()};
  BlockUnit* sums = block.layer[to];
  __m128 not_a_number = _mm_setzero_ps();
  int k = 1;
  for (; k + 3 < units; k += 4)
    not_a_number = _mm_or_ps(not_a_number, wide_sums<4>(source, weight, k, rows, units, sums, check));
  for (; k < units; k++)
    not_a_number = _mm_or_ps(not_a_number, wide_sums<1>(source, weight, k, rows, units, sums, check));
  const __m256d normal = _mm256_and_pd(_mm256_cmp_pd(check.least, _mm256_set1_pd(0x1p-126), _CMP_GE_OQ),
                                       _mm256_cmp_pd(check.most, infinity, _CMP_LT_OQ));
  return (~_mm256_movemask_pd(normal) & 15) | _mm_movemask_ps(not_a_number) |
         _mm256_movemask_pd(_mm256_castsi256_pd(check.halfway));
}

// block_exp on four lanes, step for step.
WIDE static inline __m256d block_exp_wide(__m256d y) {
  const __m256d z = _mm256_mul_pd(y, _mm256_set1_pd(EXP_N_OVER_LN2));
  const __m256d shifted = _mm256_add_pd(z, _mm256_set1_pd(EXP_ROUNDING));
  const __m256i k = _mm256_castpd_si256(shifted);
  const __m256d kd = _mm256_sub_pd(shifted, _mm256_set1_pd(EXP_ROUNDING));
  const __m256d r = _mm256_sub_pd(_mm256_sub_pd(y, _mm256_mul_pd(kd, _mm256_set1_pd(EXP_LN2_HIGH))),
                                  _mm256_mul_pd(kd, _mm256_set1_pd(EXP_LN2_LOW)));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d low = _mm256_add_pd(_mm256_set1_pd(1.0 / 2), _mm256_mul_pd(r, _mm256_set1_pd(1.0 / 6)));
  const __m256d high = _mm256_add_pd(_mm256_set1_pd(1.0 / 24), _mm256_mul_pd(r, _mm256_set1_pd(1.0 / 120)));
  const __m256d tail = _mm256_add_pd(r, _mm256_add_pd(_mm256_mul_pd(r2, low), _mm256_mul_pd(_mm256_mul_pd(r2, r2), high)));
  const __m256i index = _mm256_and_si256(k, _mm256_set1_epi64x(127));
  const __m256i entry = _mm256_i64gather_epi64((const long long*)exp_table, index, 8);
  const __m256d scale = _mm256_castsi256_pd(_mm256_add_epi64(entry, _mm256_slli_epi64(k, 45)));
  return _mm256_add_pd(scale, _mm256_mul_pd(scale, tail));
}

WIDE static void block_sigmoids_wide(int to) {
  const int units = model.layer_units[to];
  BlockUnit* unit = block.layer[to];
  const __m256d one = _mm256_set1_pd(1.0);
  const __m128 lowest = _mm_set1_ps(-46.5f), highest = _mm_set1_ps(17.5f), cut_off = _mm_set1_ps(CUT_OFF);
  const __m256i tail = _mm256_set1_epi64x((long long)SINGLE_TAIL);
  // near_single_half(d, 16) as in block_sigmoids, on 64-bit lanes.
  const __m256i low = _mm256_set1_epi64x((long long)(SINGLE_HALF - 16));
  const __m256i minus_one = _mm256_set1_epi64x(-1), limit = _mm256_set1_epi64x(33);
  for (int k = 1; k < units; k++) {
    const __m128 x = _mm_load_ps(unit[k].lane);
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, lowest), _mm_cmplt_ps(x, highest));
    const __m256d y = _mm256_sub_pd(_mm256_setzero_pd(), _mm256_cvtps_pd(_mm_and_ps(inside, x)));
    const __m256d d = _mm256_div_pd(one, _mm256_add_pd(one, block_exp_wide(y)));
    const __m256i t = _mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(d), tail), low);
    const __m256i near = _mm256_and_si256(_mm256_cmpgt_epi64(t, minus_one), _mm256_cmpgt_epi64(limit, t));
    __m128 s = _mm256_cvtpd_ps(d);
    s = _mm_andnot_ps(_mm_cmplt_ps(s, cut_off), s);
    _mm_store_ps(unit[k].lane, s);
    const int redo = (~_mm_movemask_ps(inside) & 15) | _mm256_movemask_pd(_mm256_castsi256_pd(near));
    if (__builtin_expect(redo != 0, 0)) {
      alignas(16) float xv[CLASSIFY_BLOCK];
      _mm_store_ps(xv, x);
      for (int c = 0; c < CLASSIFY_BLOCK; c++)
        if (redo >> c & 1) unit[k].lane[c] = sigmoid(xv[c]);
    }
  }
}

WIDE static double wide_exponential(double y) { return _mm256_cvtsd_f64(block_exp_wide(_mm256_set1_pd(y))); }

#undef WIDE

// --- The choice of form and classify_block --------------------------------------

static int wide_block = -1;  // 1: the AVX2 form; -1: not chosen yet

int use_wide_block(int wide) {
  wide_block = wide && __builtin_cpu_supports("avx2");
  return wide_block == wide;
}

double block_exponential(double y) {
  make_exp_table();
  if (wide_block < 0) use_wide_block(1);
  return wide_block ? wide_exponential(y) : narrow_exponential(y);
}

// The sums of the cases in `redo` (bit c for case c) again, through
// extended precision.
static void redo_sums(int to, int redo) {
  const int units = model.layer_units[to];
  float source[CLASSIFY_BLOCK_UNITS], sum[CLASSIFY_BLOCK_UNITS];
  for (int c = 0; c < CLASSIFY_BLOCK; c++) {
    if (!(redo >> c & 1)) continue;
    for (int j = 0; j < model.layer_units[to - 1]; j++) source[j] = block.layer[to - 1][j].lane[c];
    sums_extended(model.layer_units[to - 1], units, source, model.net.weight[to - 1], sum);
    for (int k = 1; k < units; k++) block.layer[to][k].lane[c] = sum[k];
  }
}

static void block_propagate(int to) {
  if (wide_block) {
    if (const int redo = block_sums_wide(to)) redo_sums(to, redo);
    block_sigmoids_wide(to);
    return;
  }
  if (const int redo = block_sums_double(to)) redo_sums(to, redo);
  block_sigmoids(to);
}

int classify_block_fits() {
  static_assert(CLASSIFY_BLOCK == 4, "the block works on two pairs of cases");
  for (int l = 0; l < 3; l++)
    if (model.layer_units[l] > CLASSIFY_BLOCK_UNITS) return 0;
  return 1;
}

void classify_block(int count, const float* in, int in_stride, float* out, int out_stride, int raw) {
  make_exp_table();
  if (wide_block < 0) use_wide_block(1);
  const Network& net = model.net;
  const int inputs = defining_count();
  const int outputs = model.layer_units[2] - 1;
  const bool plain = is_binary || raw;
  for (int l = 0; l < 2; l++)
    for (int c = 0; c < CLASSIFY_BLOCK; c++) block.layer[l][0].lane[c] = net.activation[l][0];
  for (int c = 0; c < CLASSIFY_BLOCK; c++) {
    const float* v = in + (long)(c < count ? c : 0) * in_stride;  // unused lanes repeat the first case
    if (plain) {
      for (int j = 1; j <= inputs; j++) block.layer[0][j].lane[c] = v[j - 1];
    } else {
      for (int j = 1; j <= inputs; j++) block.layer[0][j].lane[c] = scaled_single(j - 1, v[j - 1]);
    }
  }
  block_propagate(1);
  block_propagate(2);
  for (int c = 0; c < count; c++) {
    float* o = out + (long)c * out_stride;
    if (plain) {
      for (int k = 1; k <= outputs; k++) o[k - 1] = block.layer[2][k].lane[c];
    } else {
      for (int k = 1; k <= outputs; k++) o[k - 1] = output_value(inputs + k, block.layer[2][k].lane[c]);
    }
  }
}

#else
int use_wide_block(int wide) { return !wide; }
int classify_block_fits() { return 0; }
double block_exponential(double y) { return std::exp(y); }
void classify_block(int, const float*, int, float*, int, int) {}
#endif
