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
#include "engine/learning_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

#include "engine/forward.h"
#include "engine/model.h"
#include "files/config.h"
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
  static int32_t sum(T a) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
  }
};

struct X {
  using T = __m128i;
  static T load(const fixed* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(fixed* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T set1(int32_t v) { return _mm_set1_epi32(v); }
  static T zero() { return _mm_setzero_si128(); }
  static T add(T a, T b) { return _mm_add_epi32(a, b); }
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
  static int32_t sum(T a) {
    __m128i s = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
  }
};

// Factors for the odd lanes come pre-shifted by 8 bits: the high half of
// the 64-bit product m * (a << 8) is then bits 24..55 of m * a, already in
// the place of an odd 32-bit lane, which saves a shift. That needs a < 2^24;
// a factor of exactly ONE (bias units, binary inputs) is an identity instead.
struct Factor {
  int32_t value;    // the factor a, 0 <= a < 2^24
  int32_t shifted;  // a << 8
};
inline Factor factor(fixed a) { return {a, (int32_t)((uint32_t)a << 8)}; }
inline int is_small(fixed a) { return a >= 0 && a < ONE; }

// (m * a) >> 24 of the even and the odd lanes of mx, blended back into lanes:
// the magnitude of fixed_mul for magnitudes mx and a factor a < 2^24.
template <class V>
inline typename V::T magnitude_mul(typename V::T mx, typename V::T a, typename V::T a8) {
  return V::blend_odd(V::shift24(V::mul_even(mx, a)), V::mul_even(V::odd_down(mx), a8));
}

// fixed_mul(x, a) for a factor 0 <= a < 2^24.
template <class V>
inline typename V::T mul_factor(typename V::T x, typename V::T a, typename V::T a8) {
  return V::sign(magnitude_mul<V>(V::abs(x), a, a8), x);
}

// fixed_mul(x, y) lane by lane, any values.
template <class V>
inline typename V::T mul_lanes(typename V::T x, typename V::T y) {
  typename V::T mx = V::abs(x), my = V::abs(y);
  typename V::T m = V::gather(V::mul_even(mx, my), V::mul_even(V::odd_down(mx), V::odd_down(my)));
  return V::sign(m, V::or_(V::xor_(x, y), V::set1(1)));  // negative when exactly one is
}

// --- forward ---------------------------------------------------------------

// The product of one row's block with its activation a (0 <= a <= ONE).
template <class V>
inline typename V::T row_product(const fixed* w, fixed a, Factor f) {
  typename V::T x = V::load(w);
  if (a == ONE) return x;
  return mul_factor<V>(x, V::set1(f.value), V::set1(f.shifted));
}

// B blocks of 8 lanes and, with T, a tail of 4, summed over every row with
// the accumulators kept in registers. Rows whose activation is 0 add nothing.
template <int B, bool T>
inline void forward_group(const fixed* act, int rows, const fixed* weight, int stride, fixed* net) {
  Y::T acc[B > 0 ? B : 1];
  for (int b = 0; b < B; b++) acc[b] = Y::zero();
  X::T tail = X::zero();
  for (int j = 0; j < rows; j++) {
    const fixed a = act[j];
    if (a == 0) continue;
    const fixed* row = weight + (long)j * stride;
    const Factor f = factor(a);
    for (int b = 0; b < B; b++) acc[b] = Y::add(acc[b], row_product<Y>(row + 8 * b, a, f));
    if constexpr (T) tail = X::add(tail, row_product<X>(row + 8 * B, a, f));
  }
  for (int b = 0; b < B; b++) Y::store(net + 8 * b, acc[b]);
  if constexpr (T) X::store(net + 8 * B, tail);
}

inline void forward_columns(const fixed* act, int rows, const fixed* weight, int stride, fixed* net, int width) {
  switch (width) {
    case 4: forward_group<0, true>(act, rows, weight, stride, net); break;
    case 8: forward_group<1, false>(act, rows, weight, stride, net); break;
    case 12: forward_group<1, true>(act, rows, weight, stride, net); break;
    case 16: forward_group<2, false>(act, rows, weight, stride, net); break;
    case 20: forward_group<2, true>(act, rows, weight, stride, net); break;
    case 24: forward_group<3, false>(act, rows, weight, stride, net); break;
    case 28: forward_group<3, true>(act, rows, weight, stride, net); break;
    case 32: forward_group<4, false>(act, rows, weight, stride, net); break;
    default: forward_group<4, true>(act, rows, weight, stride, net); break;  // 36
  }
}

inline int all_units(const fixed* act, int rows) {
  int ok = 1;
  for (int j = 0; j < rows; j++) ok &= act[j] >= 0 && act[j] <= ONE;
  return ok;
}

// --- plain loops for values the vector loops do not take ----------------------

void forward_plain(const fixed* act, int rows, const fixed* weight, int stride, fixed* net) {
  for (int k = 0; k < stride; k++) net[k] = 0;
  for (int j = 0; j < rows; j++)
    for (int k = 0; k < stride; k++) net[k] = fixed_add(net[k], fixed_mul(weight[(long)j * stride + k], act[j]));
}

uint32_t update_plain_row(fixed* w, fixed* c, int stride, fixed a, const fixed* err, fixed rate, fixed momentum) {
  uint32_t overflow = 0;
  for (int k = 0; k < stride; k++) {
    uint32_t t1 = (uint32_t)fixed_mul(fixed_mul(err[k], a), rate);
    uint32_t t2 = (uint32_t)fixed_mul(c[k], momentum);
    uint32_t d = t1 + t2, w0 = (uint32_t)w[k], w1 = w0 + d;
    overflow |= add_overflow(t1, t2, d) | add_overflow(w0, d, w1);
    c[k] = (fixed)d;
    w[k] = (fixed)w1;
  }
  return overflow;
}

// --- update ------------------------------------------------------------------

enum RowKind { ROW_GENERAL, ROW_ONE, ROW_ZERO };

// The factors of one update, broadcast; `a` is set per row.
template <class V>
struct UpdateFactors {
  typename V::T a, rate, rate8, momentum, momentum8;
};

template <class V>
inline UpdateFactors<V> update_factors(Factor rate, Factor momentum) {
  return {V::zero(), V::set1(rate.value), V::set1(rate.shifted), V::set1(momentum.value), V::set1(momentum.shifted)};
}

// One vector of weights. `me` holds |err|: loaded at me + 1, its even lanes
// are the magnitudes of the odd lanes. Returns the overflow words of the
// two additions.
template <class V, int Kind>
__attribute__((always_inline)) inline typename V::T update_lanes(fixed* w, fixed* c, const fixed* err,
                                                                 const fixed* me, const UpdateFactors<V>& f) {
  using T = typename V::T;
  T t1 = V::zero();
  if constexpr (Kind != ROW_ZERO) {
    // fixed_mul(fixed_mul(e, a), rate): with a <= ONE the inner magnitude
    // fits 31 bits, so it is the magnitude the outer product starts from.
    T inner_even = V::load(me), inner_odd = V::load(me + 1);
    if constexpr (Kind == ROW_GENERAL) {
      inner_even = V::shift24(V::mul_even(inner_even, f.a));
      inner_odd = V::shift24(V::mul_even(inner_odd, f.a));
    }
    t1 = V::sign(V::blend_odd(V::shift24(V::mul_even(inner_even, f.rate)), V::mul_even(inner_odd, f.rate8)),
                 V::load(err));
  }
  const T old_change = V::load(c);
  const T t2 = mul_factor<V>(old_change, f.momentum, f.momentum8);
  const T d = V::add(t1, t2);
  const T old_weight = V::load(w);
  const T new_weight = V::add(old_weight, d);
  V::store(c, d);
  V::store(w, new_weight);
  return V::or_(V::and_(V::xor_(t1, d), V::xor_(t2, d)), V::and_(V::xor_(old_weight, new_weight), V::xor_(d, new_weight)));
}

// One row: whole vectors of 8, then a tail of 4 when the stride has one.
template <int Kind>
__attribute__((always_inline)) inline void update_row(fixed* w, fixed* c, int stride, const fixed* err,
                                                      const fixed* me, const UpdateFactors<Y>& fy,
                                                      const UpdateFactors<X>& fx, Y::T& overflow,
                                                      X::T& tail_overflow) {
  int k = 0;
  for (; k + 8 <= stride; k += 8) overflow = Y::or_(overflow, update_lanes<Y, Kind>(w + k, c + k, err + k, me + k, fy));
  if (k < stride) tail_overflow = X::or_(tail_overflow, update_lanes<X, Kind>(w + k, c + k, err + k, me + k, fx));
}

struct Avx2Ops {
  static void forward(const fixed* act, int rows, const fixed* weight, int stride, fixed* net) {
    if (!all_units(act, rows)) return forward_plain(act, rows, weight, stride, net);
    int k = 0;
    while (stride - k > 36) {
      forward_group<4, false>(act, rows, weight + k, stride, net + k);
      k += 32;
    }
    forward_columns(act, rows, weight + k, stride, net + k, stride - k);
  }

  static uint32_t update(fixed* weight, fixed* change, int rows, int stride, const fixed* act, const fixed* err,
                         fixed* magnitudes, fixed rate, fixed momentum) {
    uint32_t overflow = 0;
    if (!is_small(rate) || !is_small(momentum)) {
      for (int j = 0; j < rows; j++)
        overflow |= update_plain_row(weight + (long)j * stride, change + (long)j * stride, stride, act[j], err,
                                     rate, momentum);
      return overflow;
    }
    for (int k = 0; k < stride; k++) magnitudes[k] = err[k] < 0 ? (fixed)(0u - (uint32_t)err[k]) : err[k];
    magnitudes[stride] = 0;
    UpdateFactors<Y> fy = update_factors<Y>(factor(rate), factor(momentum));
    UpdateFactors<X> fx = update_factors<X>(factor(rate), factor(momentum));
    Y::T vector_overflow = Y::zero();
    X::T tail_overflow = X::zero();
    for (int j = 0; j < rows; j++) {
      fixed* w = weight + (long)j * stride;
      fixed* c = change + (long)j * stride;
      const fixed a = act[j];
      if (a == ONE) {
        update_row<ROW_ONE>(w, c, stride, err, magnitudes, fy, fx, vector_overflow, tail_overflow);
      } else if (a == 0) {
        update_row<ROW_ZERO>(w, c, stride, err, magnitudes, fy, fx, vector_overflow, tail_overflow);
      } else if (is_small(a)) {
        fy.a = Y::set1(a);
        fx.a = X::set1(a);
        update_row<ROW_GENERAL>(w, c, stride, err, magnitudes, fy, fx, vector_overflow, tail_overflow);
      } else {
        overflow |= update_plain_row(w, c, stride, a, err, rate, momentum);
      }
    }
    if (Y::any_negative(vector_overflow) | X::any_negative(tail_overflow)) overflow |= 0x80000000u;
    return overflow;
  }

  static void hidden_terms(const fixed* weight, int rows, int stride, const fixed* err, const fixed* act,
                           fixed* err_out) {
    const int blocks = stride / 8;
    const bool tail = stride % 8 != 0;
    for (int j = 0; j < rows; j++) {
      const fixed* row = weight + (long)j * stride;
      Y::T acc = Y::zero();
      for (int b = 0; b < blocks; b++) acc = Y::add(acc, mul_lanes<Y>(Y::load(err + 8 * b), Y::load(row + 8 * b)));
      fixed s = Y::sum(acc);
      if (tail) s = fixed_add(s, X::sum(mul_lanes<X>(X::load(err + 8 * blocks), X::load(row + 8 * blocks))));
      const fixed a = act[j];
      err_out[j] = fixed_mul(fixed_mul(a, fixed_sub(ONE, a)), s);
    }
  }
};

void avx2_event() { event_body<Avx2Ops>(); }

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

static const LearningKernels avx2_set = {"avx2", avx2_event};

const LearningKernels* avx2_kernels() { return __builtin_cpu_supports("avx2") ? &avx2_set : nullptr; }

#else

const LearningKernels* avx2_kernels() { return nullptr; }

#endif
