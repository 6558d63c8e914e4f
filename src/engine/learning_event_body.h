// The learning event, written once over a set of row loops `Ops`, for the
// target-major weight layout of FixedNetwork (model.h): row k of weight[l]
// holds the weights into unit k of layer l+1, `stride` units long.
//
//   Ops::copy_inputs(values, act, inputs, stride)
//       act[1 .. inputs] = the fixed-point values (stored as reals); the rest of
//       act[0 .. stride) keeps its values (ONE, then zeros)
//   Ops::forward(act, stride, weight, targets, out, work) -> facts
//       out[k] = table_lookup(fixed_held(sum over j < stride of fixed_mul(weight[k][j], act[j]))),
//       for k = 1 .. targets - 1; out has room for a vector beyond targets
//       (zeros, which it may rewrite as zeros), out[0] is ONE. `work` (2 * (stride + 8) elements) and the
//       returned word carry what it found out about act to the update of the
//       same rows.
//   Ops::update(weight, change, targets, stride, act, err, rate, momentum, work, facts)
//       for k = 1 .. targets - 1 and j < stride:
//       d = fixed_mul(fixed_mul(err[k], act[j]), rate) + fixed_mul(change[k][j], momentum);
//       change[k][j] = d; weight[k][j] += d; both sums saturate
//       (fixed_add_saturated), as saturating_update does.
//   Ops::output_terms(out, row, inputs, err, outputs) -> sum
//       for k = 1 .. outputs, with the target t = case_target(row, inputs, k):
//       e = t - out[k]; err[k] = fixed_mul(e, fixed_mul(out[k], ONE - out[k]) + DERIVATIVE_OFFSET);
//       returns fixed_held(sum of fixed_mul(e, e)), as output_terms_plain does
//   Ops::hidden_terms(weight, targets, stride, err, act, sum, err_out)
//       sum[j] = fixed_held(sum over k = 1 .. targets - 1 of fixed_mul(err[k], weight[k][j]));
//       err_out[j] = fixed_mul(fixed_mul(act[j], ONE - act[j]), sum[j]), for j < stride
//   Ops::update_hidden(weight, change, targets, stride, act, err, rate, momentum, work, facts, sum, err_out)
//       update(...) of the output layer's rows, then hidden_terms(...) from
//       the weights as updated (a set may form both in one pass)
//
// Everything here is static or a template, so that a file compiling it for
// another instruction set shares no out-of-line code with the others.
#pragma once
#include <cstring>

#include "engine/forward.h"
#include "engine/learning_kernels.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/random.h"

// Rotation without a division per event: the case after the last one, as
// long as the event count and the case count are the ones it was made for.
struct RotationMemo {
  uint32_t events;  // learning_events the memo is for
  uint32_t count;   // case_count it is for
  uint32_t next;    // events % count
};
extern RotationMemo rotation_memo;

static inline int choose_case() {
  const CaseStore& cs = model.cases;
  const uint32_t count = (uint32_t)cs.case_count;
  if (config.presentation == 1) return (int)((uint32_t)random_draw() % count);
  if (cs.oversize) {
    uint32_t p = (uint32_t)(uint16_t)cs.segment_position;
    return (int)(p < count ? p : p % count);
  }
  // Unsigned: the count of events wraps negative after 2^31 of them.
  const uint32_t events = (uint32_t)model.net.learning_events;
  RotationMemo& m = rotation_memo;
  uint32_t c = (m.events == events && m.count == count) ? m.next : events % count;
  m.events = events + 1;
  m.count = count;
  m.next = c + 1 == count ? 0 : c + 1;
  return (int)c;
}

// The weight update of one layer pair, element by element. The two sums
// are exact and held at the nearest end of the range when they do not fit:
// a weight that wrapped would turn into one of the opposite sign.
static inline void saturating_update(fixed* weight, fixed* change, int targets, int stride, const fixed* act,
                                     const fixed* err, fixed rate, fixed momentum) {
  for (int k = 1; k < targets; k++) {
    const fixed e = err[k];
    const fixed rated = fixed_mul(e, rate);  // the first term where the activation is ONE
    fixed* w = weight + (long)k * stride;
    fixed* c = change + (long)k * stride;
    for (int j = 0; j < stride; j++) {
      const fixed a = act[j];
      const fixed t1 = a == ONE ? rated : fixed_mul(fixed_mul(e, a), rate);
      const fixed d = fixed_add_saturated(t1, fixed_mul(c[j], momentum));
      c[j] = d;
      w[j] = fixed_add_saturated(w[j], d);
    }
  }
}

// 1 when the event scales the real values of its case itself: an analog
// oversize segment that could not be given its fixed-point copy.
static inline bool scales_each_case() { return is_analog && model.cases.oversize && !model.net.fx.segment; }

// The values case c is learned from: its CaseStore row (analog in memory:
// converted by begin_learning), or the row of the fixed-point copy of an
// analog oversize segment, which is made once per segment read, at its
// first event.
static inline const CaseValue* event_case(int c) {
  const CaseStore& cs = model.cases;
  FixedNetwork& fx = model.net.fx;
  if (is_analog && cs.oversize && fx.segment) {
    if (fx.segment_reads != cs.reads) convert_segment();
    const long values = model.layer_units[0] - 1 + model.layer_units[2] - 1;
    return reinterpret_cast<const CaseValue*>(fx.segment + (long)c * values);
  }
  return cs.values + (long)c * config.max_definitions;
}

template <class Ops>
static inline void load_inputs(const CaseValue* row, fixed* act, int inputs, int stride) {
  if constexpr (is_binary) {
    for (int j = 1; j <= inputs; j++) act[j] = row[j - 1] ? ONE : 0;
  } else if (scales_each_case()) {
    for (int j = 1; j <= inputs; j++) act[j] = to_fixed(scale_value_exact(j - 1, row[j - 1]));
  } else {
    Ops::copy_inputs(row, act, inputs, stride);  // already fixed point
  }
}

static inline fixed case_target(const CaseValue* row, int inputs, int k) {
  if constexpr (is_binary) {
    return row[inputs + k - 1] ? TARGET_HIGH : TARGET_LOW;
  } else if (scales_each_case()) {
    return to_fixed((float)scale_target(k - 1, row[inputs + k - 1]));
  } else {
    fixed t;
    std::memcpy(&t, &row[inputs + k - 1], sizeof t);
    return t;
  }
}

// The output error terms, one output at a time (Ops::output_terms). The
// targets lie in 0..0.9 and the outputs in (0, 1), so e and the slope stay
// well inside the range; the sum of the squares of more than 128 outputs
// may not, and is held.
static inline fixed output_terms_plain(const fixed* out, const CaseValue* row, int inputs, fixed* err,
                                       int outputs) {
  int64_t sum = 0;
  for (int k = 1; k <= outputs; k++) {
    const fixed o = out[k];
    const fixed e = fixed_sub(case_target(row, inputs, k), o);
    err[k] = fixed_mul(e, fixed_add(fixed_mul(o, fixed_sub(ONE, o)), DERIVATIVE_OFFSET));
    sum += fixed_mul(e, e);
  }
  return fixed_held(sum);
}

// S0 and S1, when not 0, are the row strides of the two weight layers,
// known when the event is compiled (they must be the network's).
template <class Ops, int S0 = 0, int S1 = 0>
static void event_body() {
  Network& net = model.net;
  FixedNetwork& fx = net.fx;
  CaseStore& cs = model.cases;
  if (!fx.active || cs.case_count <= 0) return;
  const int l1 = model.layer_units[1], l2 = model.layer_units[2];
  const int inputs = model.layer_units[0] - 1, outputs = l2 - 1;
  const int s0 = S0 ? S0 : fx.stride[0], s1 = S1 ? S1 : fx.stride[1];
  fixed* act0 = fx.activation[0];
  fixed* act1 = fx.activation[1];
  fixed* act2 = fx.activation[2];

  const int c = choose_case();
  const CaseValue* row = event_case(c);
  load_inputs<Ops>(row, act0, inputs, s0);

  const int facts0 = Ops::template forward<S0>(act0, s0, fx.weight[0], l1, act1, fx.scratch[0]);
  const int facts1 = Ops::template forward<S1>(act1, s1, fx.weight[1], l2, act2, fx.scratch[1]);

  fixed* err2 = fx.error_term[2];
  const fixed error = Ops::output_terms(act2, row, inputs, err2, outputs) >> 1;
  fx.case_error[c] = error;

  if (error >= fx.threshold) {
    // The output layer's weights first; the hidden error terms use them as
    // updated; then the input layer's weights.
    Ops::template update_hidden<S1>(fx.weight[1], fx.weight_change[1], l2, s1, act1, err2, fx.rate, fx.momentum,
                                    fx.scratch[1], facts1, fx.hidden_sum, fx.error_term[1]);
    Ops::template update<S0>(fx.weight[0], fx.weight_change[0], l1, s0, act0, fx.error_term[1], fx.rate,
                             fx.momentum, fx.scratch[0], facts0);
  }

  net.learning_events = (int32_t)((uint32_t)net.learning_events + 1u);
  if (cs.oversize) cs.segment_position = (int16_t)(cs.segment_position + 1);
}
