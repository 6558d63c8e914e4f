// The AVX2 learning event (x86-64). Only this file is compiled for AVX2, and
// its event is chosen at run time when the processor has it; it gives the
// bits of the portable event.
//
// A fixed-point product by a factor a >= 0 is formed on magnitudes: the
// 64-bit products |x|*a of the even and of the odd lanes (vpmuludq), each
// shifted right by 24, are blended back into 32-bit lanes (bits 24..55 of
// each product, as fixed_mul keeps them) and given the sign of x. The learning
// factors and every activation lie in 0..ONE, which the loops check before
// they rely on it; anything else takes plain loops that use fixed_mul.
//
// The forward pass keeps each row's products in eight partial sums and
// adds them across rows and lanes at once, then looks up a whole vector of
// activations with gathers. The vector sums are formed modulo 2^32, which
// leaves the order free, and beside them the sums of the products' high
// halves, which tell exactly which sums left the range (see "sums held at
// the edge"). The strides of small networks (4 to 16) are compiled as
// constants, so their loops unroll completely.
//
// Map:
//   lanes              Y (8 lanes), X (4 lanes), the fixed-point products
//   sums at the edge   Sums, wraps
//   plain loops        forward_plain, saturate_wrapped (the slow path of an update at the edge)
//   forward            row products, lane sums, table_lanes, forward_rows
//   update             update_lanes, Rates, HiddenSums, update_row
//   Avx2Ops            the row loops the event body is compiled over
//   events             one event per pair of narrow strides; avx2_event_for picks it
#include "engine/learning_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

#include "engine/forward.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/random.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Compiled here for AVX2; everything in it is static or a template.
#include "engine/learning_event_body.h"

namespace {

// 8 lanes (ymm) and 4 lanes (xmm, the tail of a row whose stride is not a
// multiple of 8) behind one set of names, so each loop is written once.
struct Y {
  using T = __m256i;
  static T load(const fixed* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(fixed* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static T set1(int32_t v) { return _mm256_set1_epi32(v); }
  static T zero() { return _mm256_setzero_si256(); }
  static T add(T a, T b) { return _mm256_add_epi32(a, b); }
  static T sub(T a, T b) { return _mm256_sub_epi32(a, b); }
  static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
  static T and_(T a, T b) { return _mm256_and_si256(a, b); }
  static T or_(T a, T b) { return _mm256_or_si256(a, b); }
  static T abs(T a) { return _mm256_abs_epi32(a); }
  static T sign(T a, T s) { return _mm256_sign_epi32(a, s); }
  static T mul_even(T a, T b) { return _mm256_mul_epu32(a, b); }
  static T odd_down(T a) { return _mm256_srli_epi64(a, 32); }
  static T shift24(T a) { return _mm256_srli_epi64(a, 24); }
  // Even lanes from bits 24..55 of `even`, odd lanes from those of `odd`.
  static T gather(T even, T odd) {
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 24), _mm256_slli_epi64(odd, 8), 0xAA);
  }
  // Even lanes from `even`, odd lanes from `odd`.
  static T blend_odd(T even, T odd) { return _mm256_blend_epi32(even, odd, 0xAA); }
  static int any_negative(T a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
  static T high16(T a) { return _mm256_srai_epi32(a, 16); }  // arithmetic
  static T equal(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
  // `b` where `mask` (all ones or all zeros in a lane) is set, else `a`.
  static T select(T a, T b, T mask) { return _mm256_blendv_epi8(a, b, mask); }
  // `b` where `mask` is negative, else `a`.
  static T select_by_sign(T a, T b, T mask) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
  }
};

struct X {
  using T = __m128i;
  static T load(const fixed* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(fixed* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T set1(int32_t v) { return _mm_set1_epi32(v); }
  static T zero() { return _mm_setzero_si128(); }
  static T add(T a, T b) { return _mm_add_epi32(a, b); }
  static T sub(T a, T b) { return _mm_sub_epi32(a, b); }
  static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
  static T and_(T a, T b) { return _mm_and_si128(a, b); }
  static T or_(T a, T b) { return _mm_or_si128(a, b); }
  static T abs(T a) { return _mm_abs_epi32(a); }
  static T sign(T a, T s) { return _mm_sign_epi32(a, s); }
  static T mul_even(T a, T b) { return _mm_mul_epu32(a, b); }
  static T odd_down(T a) { return _mm_srli_epi64(a, 32); }
  static T shift24(T a) { return _mm_srli_epi64(a, 24); }
  static T gather(T even, T odd) {
    return _mm_blend_epi32(_mm_srli_epi64(even, 24), _mm_slli_epi64(odd, 8), 0xA);
  }
  static T blend_odd(T even, T odd) { return _mm_blend_epi32(even, odd, 0xA); }
  static int any_negative(T a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
  static T high16(T a) { return _mm_srai_epi32(a, 16); }
  static T equal(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  static T select(T a, T b, T mask) { return _mm_blendv_epi8(a, b, mask); }
  static T select_by_sign(T a, T b, T mask) {
    return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _mm_castsi128_ps(mask)));
  }
};

inline int is_small(fixed a) { return a >= 0 && a < ONE; }

// Odd lanes take factors pre-shifted by 8 bits where they are below 2^24:
// the high half of the 64-bit product m * (a << 8) is bits 24..55 of m * a,
// already in the place of an odd 32-bit lane, which saves a shift.

// (m * a) >> 24 lane by lane for magnitudes m, with the factors of the even
// lanes in `a` and the pre-shifted factors of the odd lanes in the even
// lanes of `odd8`.
template <class V>
inline typename V::T magnitude_mul8(typename V::T m, typename V::T a, typename V::T odd8) {
  return V::blend_odd(V::shift24(V::mul_even(m, a)), V::mul_even(V::odd_down(m), odd8));
}

// fixed_mul(x, y) lane by lane for x, y >= 0 (magnitudes as they stand).
template <class V>
inline typename V::T mul_magnitudes(typename V::T x, typename V::T y) {
  return V::gather(V::mul_even(x, y), V::mul_even(V::odd_down(x), V::odd_down(y)));
}

// fixed_mul(x, y) lane by lane for y >= 0: the magnitude with the sign of x.
template <class V>
inline typename V::T mul_by_magnitude(typename V::T x, typename V::T y) {
  return V::sign(mul_magnitudes<V>(V::abs(x), y), x);
}

// fixed_mul(x, y) lane by lane, any values.
template <class V>
inline typename V::T mul_lanes(typename V::T x, typename V::T y) {
  typename V::T mx = V::abs(x), my = V::abs(y);
  typename V::T m = V::gather(V::mul_even(mx, my), V::mul_even(V::odd_down(mx), V::odd_down(my)));
  return V::sign(m, V::or_(V::xor_(x, y), V::set1(1)));  // negative when exactly one is
}

// --- sums held at the edge ---------------------------------------------------
//
// A vector sum of n products p is formed modulo 2^32, W = S - 2^32 q for the
// exact sum S, where q = 0 exactly when S lies in the range (q > 0 above it,
// q < 0 below). Beside it the loops form H = the sum of p >> 16 (arithmetic
// shifts), in the same lanes and across them by the same additions. With
// L = the sum of p & 0xFFFF, S = 2^16 H + L and 0 <= L < n * 2^16, so
// T = floor(S / 2^16) = H + r with r = L >> 16 in [0, n). Since
// W >> 16 = T - 2^16 q (arithmetic),
//   H - (W >> 16) + 32767 = 2^16 q + (32767 - r),
// and for n <= 32768 the last term lies in [0, 2^16): q is that shifted
// right by 16, exactly (`wraps`).
//
// The longest sum has one term per weight of a row: at most 32768, since
// a layer has at most 32767 units, bias included (layer_units are 16-bit
// counts; "Maximum characteristic definitions" and the hidden nodes stop
// at 32767 as well), which the stride rounds up to 4. A hidden error sum has
// one term per output, fewer still. So n <= 32768 always holds, and every
// value above fits 32 bits (|H| <= n * 2^15 = 2^30).

// Sums in lanes as the loops form them: modulo 2^32, and the sums of the
// products' high halves.
template <class V>
struct Sums {
  typename V::T sum, high;
};

// q lane by lane.
template <class V>
inline typename V::T wraps(Sums<V> s) {
  return V::high16(V::add(V::sub(s.high, V::high16(s.sum)), V::set1(32767)));
}

// --- plain loops for values the vector loops do not take ----------------------

void forward_plain(const fixed* act, int stride, const fixed* weight, int targets, fixed* out) {
  for (int k = 1; k < targets; k++) {
    int64_t net = 0;
    for (int j = 0; j < stride; j++) net += fixed_mul(weight[(long)k * stride + j], act[j]);
    out[k] = table_lookup(fixed_held(net));
  }
}

// The slow path of a vector update in which a sum left the range. The
// vector loops stored the wrapped sums: change d = t1 + t2 and weight
// w1 = w0 + d, modulo 2^32. With t1 formed again, t2 = d - t1 and w0 = w1 - d
// exactly, and the two sums are formed again, saturating; elements whose
// sums fitted come out as they were.
void saturate_wrapped(fixed* weight, fixed* change, int targets, int stride, const fixed* act, const fixed* err,
                      fixed rate) {
  for (int k = 1; k < targets; k++)
    for (int j = 0; j < stride; j++) {
      const long i = (long)k * stride + j;
      const fixed t1 = fixed_mul(fixed_mul(err[k], act[j]), rate);
      const fixed d = change[i];
      const fixed d_exact = fixed_add_saturated(t1, fixed_sub(d, t1));
      change[i] = d_exact;
      weight[i] = fixed_add_saturated(fixed_sub(weight[i], d), d_exact);
    }
}

// --- forward -------------------------------------------------------------------

// Products of one row's weights with the activations, for activations >= 0:
// `act` gives the even lanes' factors; the even lanes of `odd` hold the odd
// lanes' ones, pre-shifted when Shifted is set. (Vectors are read where they
// were written, whole: a load that straddles stores would wait for them.)
template <class V, bool Shifted>
inline typename V::T row_products(const fixed* w, const fixed* act, const fixed* odd) {
  using T = typename V::T;
  const T x = V::load(w);
  const T mx = V::abs(x);
  const T even = V::mul_even(mx, V::load(act));
  const T odd_products = V::mul_even(V::odd_down(mx), V::load(odd));
  const T m = Shifted ? V::blend_odd(V::shift24(even), odd_products) : V::gather(even, odd_products);
  return V::sign(m, x);
}

// One row's products against the activations, added lane by lane: eight
// partial sums of the row's net input (see "sums held at the edge"), the
// tail of a row whose stride is not a multiple of 8 in the low half.
template <bool Shifted>
__attribute__((always_inline)) inline Sums<Y> row_partials(const fixed* act, const fixed* odd, int stride,
                                                            const fixed* row) {
  Y::T acc = Y::zero(), high = Y::zero();
  int j = 0;
#pragma GCC unroll 4
  for (; j + 8 <= stride; j += 8) {
    const Y::T p = row_products<Y, Shifted>(row + j, act + j, odd + j);
    acc = Y::add(acc, p);
    high = Y::add(high, Y::high16(p));
  }
  if (j < stride) {
    const X::T p = row_products<X, Shifted>(row + j, act + j, odd + j);
    acc = Y::add(acc, _mm256_zextsi128_si256(p));
    high = Y::add(high, _mm256_zextsi128_si256(X::high16(p)));
  }
  return {acc, high};
}

// Lane i of the result: the sum of the lanes of p[i]. A transposing tree of
// pairwise additions, which costs less than eight horizontal sums.
__attribute__((always_inline)) inline Y::T lane_sums(const Y::T* p) {
  const Y::T h0123 = _mm256_hadd_epi32(_mm256_hadd_epi32(p[0], p[1]), _mm256_hadd_epi32(p[2], p[3]));
  const Y::T h4567 = _mm256_hadd_epi32(_mm256_hadd_epi32(p[4], p[5]), _mm256_hadd_epi32(p[6], p[7]));
  // Each 128-bit half holds four units' sums over four of the lanes.
  return Y::add(_mm256_permute2x128_si256(h0123, h4567, 0x20), _mm256_permute2x128_si256(h0123, h4567, 0x31));
}

// table_lookup lane by lane: clamping to [-8, 8 - 2^-24] changes exactly
// the nets the scalar lookup moves to the table's ends.
template <class V>
__attribute__((always_inline)) inline typename V::T table_lanes(typename V::T net) {
  using T = typename V::T;
  const int* table = reinterpret_cast<const int*>(activation_table);
  if constexpr (sizeof(T) == 32) {
    net = _mm256_min_epi32(_mm256_max_epi32(net, V::set1(-8 * ONE)), V::set1(8 * ONE - 1));
    const T i = V::add(_mm256_srai_epi32(net, 19), V::set1(256));
    const T low = _mm256_i32gather_epi32(table, i, 4);
    const T high = _mm256_i32gather_epi32(table + 1, i, 4);
    const T frac = V::and_(_mm256_srai_epi32(net, 12), V::set1(127));
    return V::add(low, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(high, low), frac), 7));
  } else {
    net = _mm_min_epi32(_mm_max_epi32(net, V::set1(-8 * ONE)), V::set1(8 * ONE - 1));
    const T i = V::add(_mm_srai_epi32(net, 19), V::set1(256));
    const T low = _mm_i32gather_epi32(table, i, 4);
    const T high = _mm_i32gather_epi32(table + 1, i, 4);
    const T frac = V::and_(_mm_srai_epi32(net, 12), V::set1(127));
    return V::add(low, _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(high, low), frac), 7));
  }
}

// The activations of nets whose exact values are known by their sums
// modulo 2^32 and the sums of the high halves: table_lookup of the held
// nets. A net held at an end of the range looks up the table's end entry on
// its side, so the table is read with the wrapped nets and only those lanes
// are put right afterwards, beside the gathers rather than before them.
template <class V>
__attribute__((always_inline)) inline typename V::T held_activations(Sums<V> nets) {
  const typename V::T q = wraps<V>(nets);
  const typename V::T end = V::select_by_sign(V::set1(activation_table[511]), V::set1(activation_table[0]), q);
  return V::select(end, table_lanes<V>(nets.sum), V::equal(q, V::zero()));
}

// Units k0 .. k0 + 3 (as far as they exist) from their nets in 4 lanes,
// with unit 0 the bias unit, written as a whole vector with zeros above.
template <bool Shifted>
__attribute__((always_inline)) inline void forward_four(const fixed* act, const fixed* odd, int stride,
                                                        const fixed* weight, int targets, int k0, fixed* out) {
  Sums<Y> p[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; i++) {
    const int k = k0 + i;
    p[i] = k == 0 || k >= targets ? Sums<Y>{Y::zero(), Y::zero()}
                                  : row_partials<Shifted>(act, odd, stride, weight + (long)k * stride);
  }
  const auto four_sums = [](Y::T a, Y::T b, Y::T c, Y::T d) {
    const Y::T h = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
    return X::add(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  };
  const X::T sums = four_sums(p[0].sum, p[1].sum, p[2].sum, p[3].sum);
  const X::T highs = four_sums(p[0].high, p[1].high, p[2].high, p[3].high);
  X::T v = X::and_(held_activations<X>({sums, highs}), _mm_cmpgt_epi32(X::set1(targets - k0), _mm_setr_epi32(0, 1, 2, 3)));
  if (k0 == 0) v = _mm_blend_epi32(v, X::set1(ONE), 1);
  Y::store(out + k0, _mm256_zextsi128_si256(v));
}

// The activations of units 1 .. targets - 1, eight units at a time and
// written as whole vectors (the next loops read them so), with element 0
// (ONE) and the zeros beyond rewritten as they stand. A last group of at
// most four units is summed and looked up in 4 lanes.
template <bool Shifted>
__attribute__((always_inline)) inline void forward_rows(const fixed* act, const fixed* odd, int stride,
                                                        const fixed* weight, int targets, fixed* out) {
  if (targets <= 4) {  // an output layer of a few units
    forward_four<Shifted>(act, odd, stride, weight, targets, 0, out);
    return;
  }
  const Y::T lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int k0 = 0;
  for (; targets - k0 > 4; k0 += 8) {
    Y::T sums[8], highs[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) {
      const int k = k0 + i;
      // Unit 0 is the bias unit; rows beyond the targets do not exist.
      const Sums<Y> p = k == 0 || k >= targets ? Sums<Y>{Y::zero(), Y::zero()}
                                                : row_partials<Shifted>(act, odd, stride, weight + (long)k * stride);
      sums[i] = p.sum;
      highs[i] = p.high;
    }
    Y::T v = Y::and_(held_activations<Y>({lane_sums(sums), lane_sums(highs)}),
                     _mm256_cmpgt_epi32(Y::set1(targets - k0), lane));
    if (k0 == 0) v = _mm256_blend_epi32(v, Y::set1(ONE), 1);
    Y::store(out + k0, v);
  }
  if (k0 < targets) forward_four<Shifted>(act, odd, stride, weight, targets, k0, out);
}

// --- update --------------------------------------------------------------------

// One vector of a row k: e is err[k] in every lane, me its magnitude; the
// even lanes of `odd` hold the odd lanes' activations. With CheckChange
// clear the caller has shown that the change cannot leave the range.
// The new weights are left in `new_weight`.
template <class V, bool CheckChange>
inline typename V::T update_lanes(fixed* w, fixed* c, const fixed* act, const fixed* odd, typename V::T e,
                                  typename V::T me, typename V::T rate, typename V::T rate8,
                                  typename V::T momentum, typename V::T momentum8, typename V::T& new_weight) {
  using T = typename V::T;
  // fixed_mul(fixed_mul(e, a), rate): with a <= ONE the inner magnitude
  // fits 31 bits, so it is the magnitude the outer product starts from.
  const T inner_even = V::shift24(V::mul_even(V::load(act), me));
  const T inner_odd = V::shift24(V::mul_even(V::load(odd), me));
  const T t1 = V::sign(V::blend_odd(V::shift24(V::mul_even(inner_even, rate)), V::mul_even(inner_odd, rate8)), e);
  const T old_change = V::load(c);
  const T t2 = V::sign(magnitude_mul8<V>(V::abs(old_change), momentum, momentum8), old_change);
  const T d = V::add(t1, t2);
  const T old_weight = V::load(w);
  new_weight = V::add(old_weight, d);
  V::store(c, d);
  V::store(w, new_weight);
  const T weight_overflow = V::and_(V::xor_(old_weight, new_weight), V::xor_(d, new_weight));
  if constexpr (!CheckChange) return weight_overflow;
  return V::or_(V::and_(V::xor_(t1, d), V::xor_(t2, d)), weight_overflow);
}

// The broadcast factors of an update.
template <class V>
struct Rates {
  typename V::T rate, rate8, momentum, momentum8;
};

template <class V>
inline Rates<V> rates(fixed rate, fixed momentum) {
  return {V::set1(rate), V::set1((int32_t)((uint32_t)rate << 8)), V::set1(momentum),
          V::set1((int32_t)((uint32_t)momentum << 8))};
}

// fixed_mul(e, x) lane by lane for e broadcast, with me = |e|.
template <class V>
inline typename V::T mul_by_error(typename V::T x, typename V::T e, typename V::T me) {
  const typename V::T mx = V::abs(x);
  const typename V::T m = V::gather(V::mul_even(mx, me), V::mul_even(V::odd_down(mx), me));
  return V::sign(m, V::or_(V::xor_(x, e), V::set1(1)));  // negative when exactly one is
}

// The error sums of hidden units that an output layer's update forms on the
// way, from its new weights still in registers: sum[j / 8] for the whole
// vectors, tail for the last four lanes of a stride that is not a multiple of
// 8, each modulo 2^32 and with the sums of the high halves of its products
// beside it (see "sums held at the edge").
struct HiddenSums {
  Y::T sum[2], high[2];
  X::T tail, tail_high;
};

// Row k of an update; `e` points to err[k], broadcast straight from memory
// (its magnitude is taken in the lanes). With `sums` (a stride of at most 16)
// each new weight times err[k] is added to them.
template <bool CheckChange>
__attribute__((always_inline)) inline void update_row(fixed* w, fixed* c, const fixed* act, const fixed* odd,
                                                      int stride, const fixed* e, const Rates<Y>& ry,
                                                      const Rates<X>& rx, Y::T& overflow, X::T& tail_overflow,
                                                      HiddenSums* sums = nullptr) {
  int j = 0;
  if (j + 8 <= stride) {
    const Y::T ye = Y::set1(*e), yme = Y::abs(ye);
#pragma GCC unroll 4
    for (; j + 8 <= stride; j += 8) {
      Y::T new_weight;
      overflow = Y::or_(overflow, update_lanes<Y, CheckChange>(w + j, c + j, act + j, odd + j, ye, yme, ry.rate,
                                                                ry.rate8, ry.momentum, ry.momentum8, new_weight));
      if (sums) {
        const Y::T q = mul_by_error<Y>(new_weight, ye, yme);
        sums->sum[j >> 3] = Y::add(sums->sum[j >> 3], q);
        sums->high[j >> 3] = Y::add(sums->high[j >> 3], Y::high16(q));
      }
    }
  }
  if (j < stride) {
    const X::T xe = X::set1(*e), xme = X::abs(xe);
    X::T new_weight;
    tail_overflow = X::or_(tail_overflow, update_lanes<X, CheckChange>(w + j, c + j, act + j, odd + j, xe, xme,
                                                                       rx.rate, rx.rate8, rx.momentum, rx.momentum8,
                                                                       new_weight));
    if (sums) {
      const X::T q = mul_by_error<X>(new_weight, xe, xme);
      sums->tail = X::add(sums->tail, q);
      sums->tail_high = X::add(sums->tail_high, X::high16(q));
    }
  }
}

struct Avx2Ops {
  // The inputs go in as whole vectors, shifted up one place behind the bias
  // unit's ONE, read with masked loads that touch nothing outside the case.
  __attribute__((always_inline)) static void copy_inputs(const CaseValue* values, fixed* act, int inputs,
                                                         int stride) {
    const Y::T lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = Y::zero(), last = Y::set1(inputs);
    const uintptr_t base = reinterpret_cast<uintptr_t>(values) - sizeof(fixed);  // element -1
    for (int j = 0; j < stride; j += 8) {
      const Y::T index = Y::add(lane, Y::set1(j));
      const Y::T wanted = _mm256_andnot_si256(_mm256_cmpgt_epi32(index, last), _mm256_cmpgt_epi32(index, zero));
      Y::T v = _mm256_maskload_epi32(reinterpret_cast<const int*>(base + sizeof(fixed) * j), wanted);
      if (j == 0) v = _mm256_blend_epi32(v, Y::set1(ONE), 1);
      if (j + 8 <= stride) Y::store(act + j, v);
      else X::store(act + j, _mm256_castsi256_si128(v));
    }
  }

  // What the forward pass found out about a layer's activations, for the
  // update of the same rows.
  enum Facts { ACTIVATIONS_IN_UNIT_RANGE = 1 };

  // work[0 .. stride + 8): the odd lanes' activations moved down within 64
  // bits (pre-shifted by 8 bits when every odd one is below ONE);
  // work[stride + 8 ..): the same unshifted, for the update.
  template <int S>
  __attribute__((always_inline)) static int forward_s(const fixed* act, int stride, const fixed* weight,
                                                      int targets, fixed* out, fixed* work) {
    if constexpr (S > 0) stride = S;
    fixed* odd8 = work;
    fixed* odd = work + stride + 8;
    const Y::T odd_big = _mm256_set_epi32(ONE - 1, INT32_MAX, ONE - 1, INT32_MAX, ONE - 1, INT32_MAX, ONE - 1, INT32_MAX);
    const Y::T above = Y::set1(ONE);
    Y::T negative = Y::zero(), big = Y::zero(), beyond = Y::zero();
    int j = 0;
    for (; j + 8 <= stride; j += 8) {
      const Y::T a = Y::load(act + j);
      negative = Y::or_(negative, a);
      big = Y::or_(big, _mm256_cmpgt_epi32(a, odd_big));
      beyond = Y::or_(beyond, _mm256_cmpgt_epi32(a, above));
      Y::store(odd8 + j, Y::odd_down(_mm256_slli_epi32(a, 8)));
      Y::store(odd + j, Y::odd_down(a));
    }
    if (j < stride) {
      const X::T a = X::load(act + j);
      negative = Y::or_(negative, _mm256_zextsi128_si256(a));
      big = Y::or_(big, _mm256_zextsi128_si256(_mm_cmpgt_epi32(a, _mm256_castsi256_si128(odd_big))));
      beyond = Y::or_(beyond, _mm256_zextsi128_si256(_mm_cmpgt_epi32(a, X::set1(ONE))));
      X::store(odd8 + j, X::odd_down(_mm_slli_epi32(a, 8)));
      X::store(odd + j, X::odd_down(a));
    }
    // Negative activations never occur (they would need the signed products);
    // an odd one of ONE or more (an input at its maximum, a binary 1) cannot
    // be pre-shifted.
    if (Y::any_negative(negative)) {
      forward_plain(act, stride, weight, targets, out);
      return 0;
    }
    if (_mm256_movemask_epi8(big)) forward_rows<false>(act, odd, stride, weight, targets, out);
    else forward_rows<true>(act, odd8, stride, weight, targets, out);
    return _mm256_movemask_epi8(beyond) ? 0 : ACTIVATIONS_IN_UNIT_RANGE;
  }

  // The vector loops store wrapped sums and note whether any left the
  // range; only then does saturate_wrapped put them right. With `sums`
  // (strides of at most 16) the rows' new weights times their error terms
  // are added to them; returns 1 when they hold the error sums of the hidden
  // units, 0 when the weights were put right afterwards or the plain loops ran.
  template <int S>
  __attribute__((always_inline)) static int update_s(fixed* weight, fixed* change, int targets, int stride,
                                                     const fixed* act, const fixed* err, fixed rate, fixed momentum,
                                                     fixed* work, int facts, HiddenSums* sums = nullptr) {
    if constexpr (S > 0) stride = S;
    if (!is_small(rate) || !is_small(momentum) || !(facts & ACTIVATIONS_IN_UNIT_RANGE)) {
      saturating_update(weight, change, targets, stride, act, err, rate, momentum);
      return 0;
    }
    const fixed* odd = work + stride + 8;
    const Rates<Y> ry = rates<Y>(rate, momentum);
    const Rates<X> rx = {_mm256_castsi256_si128(ry.rate), _mm256_castsi256_si128(ry.rate8),
                         _mm256_castsi256_si128(ry.momentum), _mm256_castsi256_si128(ry.momentum8)};
    // |first term| <= |e| and |second term| <= 2^31 * momentum / 2^24: below
    // this bound of |e| a change cannot leave the range.
    const int64_t safe_error = (int64_t)2147483647 - ((int64_t)momentum << 7);
    // The bound is tested once for the layer, on the OR of the magnitudes
    // (at least the largest), in scalar work beside the vector loops.
    uint32_t magnitudes = 0;
    for (int k = 1; k < targets; k++) {
      const fixed e = err[k];
      magnitudes |= e < 0 ? 0u - (uint32_t)e : (uint32_t)e;
    }
    Y::T overflow = Y::zero();
    X::T tail_overflow = X::zero();
    if ((int64_t)magnitudes < safe_error) {
      for (int k = 1; k < targets; k++)
        update_row<false>(weight + (long)k * stride, change + (long)k * stride, act, odd, stride, err + k, ry, rx,
                          overflow, tail_overflow, sums);
    } else {
      for (int k = 1; k < targets; k++)
        update_row<true>(weight + (long)k * stride, change + (long)k * stride, act, odd, stride, err + k, ry, rx,
                         overflow, tail_overflow, sums);
    }
    if (Y::any_negative(overflow) | X::any_negative(tail_overflow)) {
      saturate_wrapped(weight, change, targets, stride, act, err, rate);
      return 0;
    }
    return 1;
  }

  // The output layer's update and the hidden error terms from its new
  // weights. For a hidden stride of at most 16 the sums are formed by the
  // update itself, without reading the weights back.
  template <int S>
  __attribute__((always_inline)) static void update_hidden_s(fixed* weight, fixed* change, int targets, int stride,
                                                             const fixed* act, const fixed* err, fixed rate,
                                                             fixed momentum, fixed* work, int facts, fixed* err_out) {
    if constexpr (S > 0 && S <= 16) {
      HiddenSums sums = {{Y::zero(), Y::zero()}, {Y::zero(), Y::zero()}, X::zero(), X::zero()};
      if (update_s<S>(weight, change, targets, S, act, err, rate, momentum, work, facts, &sums)) {
        if constexpr (S >= 8) hidden_lanes<Y>({sums.sum[0], sums.high[0]}, act, err_out);
        if constexpr (S >= 16) hidden_lanes<Y>({sums.sum[1], sums.high[1]}, act + 8, err_out + 8);
        if constexpr (S % 8) hidden_lanes<X>({sums.tail, sums.tail_high}, act + (S & ~7), err_out + (S & ~7));
        return;
      }
    } else {
      update<S>(weight, change, targets, stride, act, err, rate, momentum, work, facts);
    }
    hidden_terms<S>(weight, targets, stride, err, act, nullptr, err_out);
  }

  // Up to three outputs in the lanes 1 .. 3 of one vector (lane 0 is the
  // bias unit, masked out). The activations lie in (0, ONE), so every
  // product has a factor >= 0. The targets go into the lanes and the
  // terms come out of them one by one, which memory forwards at once. The
  // targets lie in 0..0.9, so each error is below 1 in magnitude and the sum
  // of three squares below 3: it needs no holding.
  __attribute__((always_inline)) static fixed output_terms(const fixed* out, const CaseValue* row, int inputs,
                                                              fixed* err, int outputs) {
    if (outputs > 3) return output_terms_plain(out, row, inputs, err, outputs);
    X::T t = _mm_insert_epi32(X::zero(), case_target(row, inputs, 1), 1);
    if (outputs > 1) t = _mm_insert_epi32(t, case_target(row, inputs, 2), 2);
    if (outputs > 2) t = _mm_insert_epi32(t, case_target(row, inputs, 3), 3);
    const X::T wanted = _mm_and_si128(_mm_cmpgt_epi32(X::set1(outputs + 1), _mm_setr_epi32(0, 1, 2, 3)),
                                      _mm_setr_epi32(0, -1, -1, -1));
    const X::T o = X::load(out);  // written as a whole vector by the forward pass
    const X::T e = X::and_(_mm_sub_epi32(t, o), wanted);
    const X::T slope = X::add(mul_magnitudes<X>(o, _mm_sub_epi32(X::set1(ONE), o)), X::set1(DERIVATIVE_OFFSET));
    const X::T terms = mul_by_magnitude<X>(e, slope);
    err[1] = _mm_extract_epi32(terms, 1);
    if (outputs > 1) err[2] = _mm_extract_epi32(terms, 2);
    if (outputs > 2) err[3] = _mm_extract_epi32(terms, 3);
    const X::T me = X::abs(e);
    const X::T squares = mul_magnitudes<X>(me, me);
    const X::T pairs = X::add(squares, _mm_shuffle_epi32(squares, 0x4E));  // lanes 0+2, 1+3
    return _mm_cvtsi128_si32(X::add(pairs, _mm_shuffle_epi32(pairs, 0xB1)));
  }

  // The sums run down the rows (one per output unit) a block of hidden
  // units at a time, each output's error term a factor in every lane.
  template <class V>
  __attribute__((always_inline)) static Sums<V> hidden_block(const fixed* weight, int targets, int stride, int j,
                                                             const fixed* err) {
    using T = typename V::T;
    T acc = V::zero(), high = V::zero();
    for (int k = 1; k < targets; k++) {
      const T e = V::set1(err[k]), me = V::abs(e);
      const T q = mul_by_error<V>(V::load(weight + (long)k * stride + j), e, me);
      acc = V::add(acc, q);
      high = V::add(high, V::high16(q));
    }
    return {acc, high};
  }

  // err_out = fixed_mul(fixed_mul(a, ONE - a), sum) lane by lane, with the
  // sums held. The hidden activations come from the table, in (0, ONE), and
  // the bias unit's is ONE, so a * (ONE - a) is a product of magnitudes. The
  // terms of held sums are formed beside those of the wrapped ones and put
  // in their lanes at the end, off the chain the event waits on.
  template <class V>
  __attribute__((always_inline)) static void hidden_lanes(Sums<V> sums, const fixed* act, fixed* err_out) {
    using T = typename V::T;
    const T a = V::load(act);
    const T slope = mul_magnitudes<V>(a, V::sub(V::set1(ONE), a));
    const T q = wraps<V>(sums);
    const T held = mul_by_magnitude<V>(V::select_by_sign(V::set1(INT32_MAX), V::set1(INT32_MIN), q), slope);
    V::store(err_out, V::select(held, mul_by_magnitude<V>(sums.sum, slope), V::equal(q, V::zero())));
  }

  template <int S>
  __attribute__((always_inline)) static void hidden_terms_s(const fixed* weight, int targets, int stride,
                                                            const fixed* err, const fixed* act, fixed* err_out) {
    if constexpr (S > 0) stride = S;
    int j = 0;
    for (; j + 8 <= stride; j += 8) hidden_lanes<Y>(hidden_block<Y>(weight, targets, stride, j, err), act + j, err_out + j);
    if (j < stride) hidden_lanes<X>(hidden_block<X>(weight, targets, stride, j, err), act + j, err_out + j);
  }

  // Rows of a stride S known when compiled (S > 0: the narrow strides of
  // small networks) get loops of a known length, fully unrolled, inside the
  // event; any other stride takes the same loops with its length at run
  // time, out of line.
  template <int S>
  __attribute__((always_inline)) static int forward(const fixed* act, int stride, const fixed* weight, int targets,
                                                    fixed* out, fixed* work) {
    if constexpr (S > 0) return forward_s<S>(act, stride, weight, targets, out, work);
    return forward_wide(act, stride, weight, targets, out, work);
  }
  template <int S>
  __attribute__((always_inline)) static void update(fixed* weight, fixed* change, int targets, int stride,
                                                    const fixed* act, const fixed* err, fixed rate, fixed momentum,
                                                    fixed* work, int facts) {
    if constexpr (S > 0) update_s<S>(weight, change, targets, stride, act, err, rate, momentum, work, facts);
    else update_wide(weight, change, targets, stride, act, err, rate, momentum, work, facts);
  }
  template <int S>
  __attribute__((always_inline)) static void update_hidden(fixed* weight, fixed* change, int targets, int stride,
                                                           const fixed* act, const fixed* err, fixed rate,
                                                           fixed momentum, fixed* work, int facts, fixed*,
                                                           fixed* err_out) {
    update_hidden_s<S>(weight, change, targets, stride, act, err, rate, momentum, work, facts, err_out);
  }
  template <int S>
  __attribute__((always_inline)) static void hidden_terms(const fixed* weight, int targets, int stride,
                                                          const fixed* err, const fixed* act, fixed*, fixed* err_out) {
    if constexpr (S > 0) return hidden_terms_s<S>(weight, targets, stride, err, act, err_out);
    return hidden_terms_wide(weight, targets, stride, err, act, err_out);
  }

  __attribute__((noinline)) static int forward_wide(const fixed* act, int stride, const fixed* weight, int targets,
                                                    fixed* out, fixed* work) {
    return forward_s<0>(act, stride, weight, targets, out, work);
  }
  __attribute__((noinline)) static void update_wide(fixed* weight, fixed* change, int targets, int stride,
                                                    const fixed* act, const fixed* err, fixed rate, fixed momentum,
                                                    fixed* work, int facts) {
    update_s<0>(weight, change, targets, stride, act, err, rate, momentum, work, facts);
  }
  __attribute__((noinline)) static void hidden_terms_wide(const fixed* weight, int targets, int stride,
                                                          const fixed* err, const fixed* act, fixed* err_out) {
    hidden_terms_s<0>(weight, targets, stride, err, act, err_out);
  }
};

// --- events ----------------------------------------------------------------------

// The event compiled for the narrow strides of small networks (4 to 32 for
// the input layer, 4 to 16 for the hidden layer; 0 for any other), so that
// a small network's event is one function with every loop of a known length.
template <int S0, int S1>
void event_for() {
  event_body<Avx2Ops, S0, S1>();
}

template <int S0>
constexpr void (*events_for[5])() = {event_for<S0, 0>, event_for<S0, 4>, event_for<S0, 8>, event_for<S0, 12>,
                                      event_for<S0, 16>};
constexpr void (*const* events[9])() = {events_for<0>,  events_for<4>,  events_for<8>,  events_for<12>, events_for<16>,
                                        events_for<20>, events_for<24>, events_for<28>, events_for<32>};

// Table index of a stride (a multiple of 4): stride / 4 up to `most`, else 0.
inline int narrow_index(int stride, int most) { return stride <= most ? stride >> 2 : 0; }

LearningEvent avx2_event_for(const FixedNetwork& fx) {
  return events[narrow_index(fx.stride[0], 32)][narrow_index(fx.stride[1], 16)];
}

void avx2_forward(const fixed* act, int stride, const fixed* weight, int targets, fixed* out, fixed* work) {
  Avx2Ops::forward_wide(act, stride, weight, targets, out, work);
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

static const LearningKernels avx2_set = {"avx2", avx2_event_for, avx2_forward};

const LearningKernels* avx2_kernels() { return __builtin_cpu_supports("avx2") ? &avx2_set : nullptr; }

#else

const LearningKernels* avx2_kernels() { return nullptr; }

#endif
