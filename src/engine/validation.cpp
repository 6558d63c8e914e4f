// The validation watch's arithmetic: the draws of the cases set aside and
// of the folds, the fixed-point forward pass, the judging, the snapshot.
//
// Sections: choosing cases; the cases set aside; judging; the best network.
#include "engine/validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/forward.h"
#include "engine/learning_kernels.h"
#include "platform/random.h"
#include "problem/config.h"
#include "variant/variant.h"

// --- Choosing cases -------------------------------------------------------------

int case_stratum(const std::vector<EvaluationPart>& parts, const float* truths, float threshold) {
  for (const EvaluationPart& part : parts) {
    if (part.kind == EVAL_CLASS_GROUP) return largest_output(part, truths);
    if (part.kind == EVAL_THRESHOLD) return truths[part.outputs[0]] >= threshold;
  }
  return 0;
}

// The cases of each stratum in the order of the file, strata in ascending order.
static std::vector<std::vector<int>> cases_by_stratum(const std::vector<int>& strata) {
  int most = 0;
  for (int s : strata) most = std::max(most, s);
  std::vector<std::vector<int>> by((size_t)most + 1);
  for (size_t i = 0; i < strata.size(); i++) by[(size_t)strata[i]].push_back((int)i);
  return by;
}

// The first `take` elements of `cases` become a random choice of them
// (the first steps of a Fisher-Yates shuffle).
static void draw_first(std::vector<int>& cases, size_t take, RandomStream* stream) {
  for (size_t i = 0; i < take && i + 1 < cases.size(); i++) {
    const size_t j = i + stream_below(stream, (uint32_t)(cases.size() - i));
    std::swap(cases[i], cases[j]);
  }
}

std::vector<uint8_t> set_aside_cases(const std::vector<int>& strata, int percent, uint32_t seed) {
  std::vector<uint8_t> aside(strata.size(), 0);
  RandomStream stream = {seed};
  for (std::vector<int>& cases : cases_by_stratum(strata)) {
    size_t take = (size_t)((double)cases.size() * percent / 100.0 + 0.5);
    if (take == 0 && cases.size() >= 2) take = 1;
    if (take >= cases.size() && cases.size() >= 2) take = cases.size() - 1;  // some of each are learned
    draw_first(cases, take, &stream);
    for (size_t i = 0; i < take; i++) aside[(size_t)cases[i]] = 1;
  }
  return aside;
}

std::vector<int> draw_folds(const std::vector<int>& strata, int folds, uint32_t seed) {
  std::vector<int> fold(strata.size(), 0);
  RandomStream stream = {seed};
  int next = 0;
  for (std::vector<int>& cases : cases_by_stratum(strata)) {
    draw_first(cases, cases.size(), &stream);
    for (int c : cases) {
      fold[(size_t)c] = next;
      next = (next + 1) % folds;
    }
  }
  return fold;
}

// --- The cases set aside -------------------------------------------------------------

ValidationCases no_validation_cases() {
  ValidationCases cases;
  cases.inputs = model.layer_units[0] - 1;
  cases.outputs = model.layer_units[2] - 1;
  return cases;
}

// The conversions of begin_learning (cases in memory) and of the event (binary).
void add_validation_case(ValidationCases* cases, const CaseValue* row) {
  for (int j = 0; j < cases->inputs; j++) {
    if constexpr (is_binary) cases->input.push_back(row[j] ? ONE : 0);
    else cases->input.push_back(to_fixed(scale_value_exact(j, (float)row[j])));
  }
  for (int k = 0; k < cases->outputs; k++) {
    const CaseValue v = row[cases->inputs + k];
    if constexpr (is_binary) {
      cases->target.push_back(v ? TARGET_HIGH : TARGET_LOW);
      cases->truth.push_back(v ? 1.0f : 0.0f);
    } else {
      cases->target.push_back(to_fixed(scale_target(k, (float)v)));
      cases->truth.push_back((float)v);
    }
  }
  cases->count++;
}

// --- Judging ----------------------------------------------------------------------------

size_t fixed_forward_work() {
  const FixedNetwork& fx = model.net.fx;
  const int widest = fx.stride[0] > fx.stride[1] ? fx.stride[0] : fx.stride[1];
  return (size_t)(fx.stride[0] + 8) + (size_t)(fx.stride[1] + 8) + 2 * (size_t)(widest + 8);
}

// The activations as the event holds them (ONE, the values, zeros to the
// end of the padded row), then the forward pass of the kernels in use.
void fixed_forward(const fixed* inputs, fixed* work, fixed* out) {
  const FixedNetwork& fx = model.net.fx;
  const int s0 = fx.stride[0], s1 = fx.stride[1];
  const int in = model.layer_units[0] - 1, l1 = model.layer_units[1], l2 = model.layer_units[2];
  fixed* act0 = work;
  fixed* act1 = act0 + s0 + 8;
  fixed* scratch = act1 + s1 + 8;
  std::memset(act0, 0, sizeof(fixed) * (size_t)(s0 + 8));
  std::memset(act1, 0, sizeof(fixed) * (size_t)(s1 + 8));
  std::memset(out, 0, sizeof(fixed) * (size_t)(l2 + 8));
  act0[0] = ONE;
  std::memcpy(&act0[1], inputs, sizeof(fixed) * (size_t)in);
  act1[0] = ONE;
  out[0] = ONE;
  const LearningKernels* kernels = active_kernels();
  kernels->forward(act0, s0, fx.weight[0], l1, act1, scratch);
  kernels->forward(act1, s1, fx.weight[1], l2, out, scratch);
}

// The right answers and the answers given of tallied parts.
static void sum_parts(ValidationFigures* f) {
  for (const EvaluationPart& part : f->parts) {
    if (part.kind == EVAL_MEASURE) continue;
    f->has_classes = 1;
    f->right += right_cases(part);
    f->judged += part.cases;
  }
}

ValidationFigures judge_validation(const ValidationCases& cases, const std::vector<EvaluationPart>& plan) {
  ValidationFigures f;
  f.parts = plan;
  std::vector<fixed> work(fixed_forward_work());
  std::vector<fixed> out((size_t)cases.outputs + 9);
  std::vector<float> outputs((size_t)cases.outputs);
  double error_sum = 0;
  for (int c = 0; c < cases.count; c++) {
    fixed_forward(&cases.input[(size_t)c * cases.inputs], work.data(), out.data());
    const fixed* target = &cases.target[(size_t)c * cases.outputs];
    uint32_t squares = 0;
    for (int k = 0; k < cases.outputs; k++) {
      const fixed e = fixed_sub(target[k], out[k + 1]);
      squares += (uint32_t)fixed_mul(e, e);
      const float a = fixed_to_real(out[k + 1]);
      if constexpr (is_binary) outputs[(size_t)k] = a;
      else outputs[(size_t)k] = unscale_output(k, a);
    }
    error_sum += fixed_to_real((fixed)squares >> 1);
    tally_case(f.parts, outputs.data(), &cases.truth[(size_t)c * cases.outputs], config.output_threshold);
  }
  f.cases = (uint32_t)cases.count;
  f.mean_error = cases.count ? error_sum / cases.count : 0.0;
  sum_parts(&f);
  return f;
}

// The mean case error decides: on a few dozen cases the count of right
// answers moves in steps of one case and stops moving once every case is
// right, while the error still tells a network that is sure of its answers
// from one that is barely right.
int better_figures(const ValidationFigures& a, const ValidationFigures& b) { return a.mean_error < b.mean_error; }

// --- The best network -------------------------------------------------------------------

static size_t layer_size(int l) { return (size_t)model.layer_units[l + 1] * (size_t)model.net.fx.stride[l]; }

void take_snapshot(NetworkSnapshot* snapshot) {
  const FixedNetwork& fx = model.net.fx;
  for (int l = 0; l < 2; l++) {
    snapshot->weight[l].assign(fx.weight[l], fx.weight[l] + layer_size(l));
    snapshot->weight_change[l].assign(fx.weight_change[l], fx.weight_change[l] + layer_size(l));
  }
  snapshot->case_error.assign(fx.case_error, fx.case_error + config.max_cases);
  snapshot->learning_events = model.net.learning_events;
  snapshot->taken = 1;
}

void restore_snapshot(const NetworkSnapshot& snapshot) {
  FixedNetwork& fx = model.net.fx;
  for (int l = 0; l < 2; l++) {
    std::copy(snapshot.weight[l].begin(), snapshot.weight[l].end(), fx.weight[l]);
    std::copy(snapshot.weight_change[l].begin(), snapshot.weight_change[l].end(), fx.weight_change[l]);
  }
  std::copy(snapshot.case_error.begin(), snapshot.case_error.end(), fx.case_error);
  model.net.learning_events = snapshot.learning_events;
}
