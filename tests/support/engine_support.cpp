#include "engine_support.h"

#include <cstring>

#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/random.h"
#include "shell/state.h"

namespace engine_test {

void make_problem(const Problem& p) {
  config.max_cases = (int16_t)p.max_cases;
  config.max_definitions = (int16_t)p.max_definitions;
  config.learning_rate = p.rate;
  config.momentum = p.momentum;
  config.learning_threshold = p.threshold;
  config.presentation = (int16_t)p.presentation;
  config.factor_table[FACTOR_HIDDEN_NODES] = (float)p.hidden;
  allocate_model(0);
  config.definition_lines = (int16_t)(p.inputs + 1 + p.outputs);
  if constexpr (is_analog) {
    for (int i = 0; i < config.definition_lines; i++) {
      config.minimums[i] = i == p.inputs ? NO_VALUE : p.lo;
      config.maximums[i] = i == p.inputs ? NO_VALUE : p.hi;
    }
  }
  model.layer_units[0] = (int16_t)(p.inputs + 1);
  model.layer_units[1] = (int16_t)p.hidden;
  model.layer_units[2] = (int16_t)(p.outputs + 1);
  compute_hidden_units();
  allocate_model(1);
  model.cases.case_count = 0;
  model.cases.contents = CONTENTS_SAMPLE;
  allocate_model(2);
  std::strcpy(config.problem_name, "engine");
}

void add_case(const std::vector<float>& values) {
  CaseValue* row = case_row(model.cases.case_count++);
  for (size_t i = 0; i < values.size(); i++) {
    if constexpr (is_binary) row[i] = values[i] != 0.0f;
    else row[i] = values[i];
  }
}

void add_random_cases(int n, uint32_t seed) {
  const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0f;
  };
  for (int c = 0; c < n; c++) {
    std::vector<float> values;
    for (int j = 0; j < inputs + outputs; j++) {
      const float lo = is_analog ? config.minimums[j < inputs ? j : j + 1] : 0.0f;
      const float hi = is_analog ? config.maximums[j < inputs ? j : j + 1] : 1.0f;
      const float u = next();
      if (j < inputs && is_analog) values.push_back(lo + (hi - lo) * u);
      else values.push_back(u < 0.5f ? lo : hi);
    }
    add_case(values);
  }
}

int32_t plain_fixed_mul(int32_t a, int32_t b) {
  uint64_t ma = a < 0 ? (uint64_t)(-(int64_t)a) : (uint64_t)a;
  uint64_t mb = b < 0 ? (uint64_t)(-(int64_t)b) : (uint64_t)b;
  uint32_t m = (uint32_t)((ma * mb) >> 24);
  return (int32_t)(((a < 0) != (b < 0)) ? 0u - m : m);
}

static int32_t table_entry(int i) { return to_fixed(sigmoid((float)((-32768 + 128 * i) / 4096.0))); }

int32_t plain_table_activation(int32_t net) {
  static int32_t entries[512];
  static bool built = false;
  if (!built) {
    for (int i = 0; i < 512; i++) entries[i] = table_entry(i);
    built = true;
  }
  int32_t idx = net >> 19;
  int32_t frac = (net >> 12) - idx * 128;
  int32_t i = idx + 256;
  if (i < 0) {
    i = 0;
    frac = 0;
  }
  if (i > 511) {
    i = 511;
    frac = 0;
  }
  int32_t next = i == 511 ? entries[511] : entries[i + 1];
  return entries[i] + (((next - entries[i]) * frac) >> 7);
}

static int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
// The nearest value of the 32-bit range; counts the values it had to move.
static int32_t held(int64_t v, int& count) {
  if (v > INT32_MAX || v < INT32_MIN) count++;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}
// The same, counting them by their end: count[0] below, count[1] above.
static int32_t held(int64_t v, int (&count)[2]) {
  if (v < INT32_MIN) count[0]++;
  if (v > INT32_MAX) count[1]++;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

Reference reference_from_network() {
  Reference r{};
  const Network& net = model.net;
  for (int i = 0; i < 3; i++) r.l[i] = model.layer_units[i];
  for (int i = 0; i < 3; i++) {
    r.act[i].assign(r.l[i], 0);
    r.err[i].assign(r.l[i], 0);
    r.act[i][0] = ONE;
  }
  for (int l = 0; l < 2; l++) {
    const int n = r.l[l] * r.l[l + 1];
    r.w[l].assign(n, 0);
    r.wc[l].assign(n, 0);
    for (int j = 0; j < r.l[l]; j++)
      for (int k = 0; k < r.l[l + 1]; k++) {
        const int i = j * r.l[l + 1] + k;
        r.w[l][i] = k == 0 ? 0 : to_fixed(net.weight[l][i]);
        r.wc[l][i] = to_fixed(net.weight_change[l][i]);
      }
  }
  r.case_error.resize(config.max_cases);
  for (int i = 0; i < config.max_cases; i++) r.case_error[i] = to_fixed(net.case_error[i]);
  r.rate = to_fixed(config.learning_rate);
  r.momentum = to_fixed(config.momentum);
  r.threshold = to_fixed(config.learning_threshold);
  r.events = net.learning_events;
  if constexpr (is_analog) {
    const int inputs = r.l[0] - 1, outputs = r.l[2] - 1;
    r.scaled.assign((size_t)model.cases.case_count * (inputs + outputs), 0);
    for (int c = 0; c < model.cases.case_count; c++)
      for (int j = 0; j < inputs + outputs; j++) {
        const float v = case_row(c)[j];
        r.scaled[(size_t)c * (inputs + outputs) + j] =
            j < inputs ? to_fixed(scale_value_exact(j, v)) : to_fixed(scale_target(j - inputs, v));
      }
  }
  return r;
}

void reference_event(Reference& r) {
  const CaseStore& cs = model.cases;
  const int inputs = r.l[0] - 1, outputs = r.l[2] - 1;
  int c;
  if (config.presentation == 1) c = (int)((uint32_t)random_draw() % (uint32_t)cs.case_count);
  else c = (int)((uint32_t)r.events % (uint32_t)cs.case_count);
  const CaseValue* row = case_row(c);
  for (int j = 1; j <= inputs; j++) {
    if constexpr (is_binary) r.act[0][j] = row[j - 1] ? ONE : 0;
    else r.act[0][j] = r.scaled[(size_t)c * (inputs + outputs) + j - 1];
  }
  for (int l = 0; l < 2; l++)
    for (int k = 1; k < r.l[l + 1]; k++) {
      int64_t net = 0;
      for (int j = 0; j < r.l[l]; j++) net += plain_fixed_mul(r.w[l][j * r.l[l + 1] + k], r.act[l][j]);
      r.act[l + 1][k] = plain_table_activation(held(net, r.held_nets[l]));
    }
  int64_t sum = 0;
  for (int k = 1; k <= outputs; k++) {
    const int32_t out = r.act[2][k];
    int32_t t;
    if constexpr (is_binary) t = row[inputs + k - 1] ? TARGET_HIGH : TARGET_LOW;
    else t = r.scaled[(size_t)c * (inputs + outputs) + inputs + k - 1];
    const int32_t e = wrap((int64_t)t - out);
    r.err[2][k] = plain_fixed_mul(e, wrap((int64_t)plain_fixed_mul(out, wrap((int64_t)ONE - out)) + 1677721));
    sum += plain_fixed_mul(e, e);
  }
  r.case_error[c] = held(sum, r.held_case_errors) >> 1;
  if (r.case_error[c] >= r.threshold) {
    auto update = [&](int l) {
      for (int j = 0; j < r.l[l]; j++)
        for (int k = 1; k < r.l[l + 1]; k++) {
          const int i = j * r.l[l + 1] + k;
          const int64_t d = (int64_t)plain_fixed_mul(plain_fixed_mul(r.err[l + 1][k], r.act[l][j]), r.rate) +
                            plain_fixed_mul(r.wc[l][i], r.momentum);
          r.wc[l][i] = held(d, r.held_changes);
          r.w[l][i] = held((int64_t)r.w[l][i] + r.wc[l][i], r.held_weights);
        }
    };
    update(1);
    for (int j = 0; j < r.l[1]; j++) {
      int64_t s = 0;
      for (int k = 1; k <= outputs; k++) s += plain_fixed_mul(r.err[2][k], r.w[1][j * r.l[2] + k]);
      const int32_t a = r.act[1][j];
      r.err[1][j] = plain_fixed_mul(plain_fixed_mul(a, wrap((int64_t)ONE - a)), held(s, r.held_error_sums));
    }
    update(0);
  }
  r.events = wrap((int64_t)r.events + 1);
}

std::vector<float> reference_reals(const Reference& r) {
  std::vector<float> out;
  for (int l = 0; l < 2; l++)
    for (int j = 0; j < r.l[l]; j++)
      for (int k = 0; k < r.l[l + 1]; k++) {
        const int i = j * r.l[l + 1] + k;
        out.push_back(k == 0 ? 0.0f : fixed_to_real(r.w[l][i]));
        out.push_back(fixed_to_real(r.wc[l][i]));
      }
  for (int32_t e : r.case_error) out.push_back(fixed_to_real(e));
  return out;
}

std::vector<float> network_reals() {
  std::vector<float> out;
  const Network& net = model.net;
  for (int l = 0; l < 2; l++)
    for (int j = 0; j < model.layer_units[l]; j++)
      for (int k = 0; k < model.layer_units[l + 1]; k++) {
        const int i = j * model.layer_units[l + 1] + k;
        out.push_back(net.weight[l][i]);
        out.push_back(net.weight_change[l][i]);
      }
  for (int i = 0; i < config.max_cases; i++) out.push_back(net.case_error[i]);
  return out;
}

int16_t le16(const std::string& b, size_t at) {
  return (int16_t)(uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8);
}

int32_t le32(const std::string& b, size_t at) {
  return (int32_t)((uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
                   (uint32_t)(uint8_t)b[at + 3] << 24);
}

float le_real(const std::string& b, size_t at) {
  uint32_t bits = (uint32_t)le32(b, at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace engine_test
