// The portable learning event and the choice of the set in use.
#include "engine/learning_kernels.h"

#include <cstring>

#include "engine/learning_event_body.h"

namespace {

struct PortableOps {
  static void copy_inputs(const CaseValue* values, fixed* act, int inputs, int) {
    std::memcpy(&act[1], values, sizeof(fixed) * inputs);
  }

  template <int>
  static int forward(const fixed* act, int stride, const fixed* weight, int targets, fixed* out, fixed*) {
    for (int k = 1; k < targets; k++) {
      const fixed* row = weight + (long)k * stride;
      uint32_t net = 0;
      for (int j = 0; j < stride; j++) net += (uint32_t)fixed_mul(row[j], act[j]);
      out[k] = table_lookup((fixed)net);
    }
    return 0;
  }

  template <int>
  static void update(fixed* weight, fixed* change, int targets, int stride, const fixed* act, const fixed* err,
                     fixed rate, fixed momentum, fixed*, int) {
    saturating_update(weight, change, targets, stride, act, err, rate, momentum);
  }

  static uint32_t output_terms(const fixed* out, const CaseValue* row, int inputs, fixed* err, int outputs) {
    return output_terms_plain(out, row, inputs, err, outputs);
  }

  template <int>
  static void hidden_terms(const fixed* weight, int targets, int stride, const fixed* err, const fixed* act,
                           fixed* sum, fixed* err_out) {
    for (int j = 0; j < stride; j++) sum[j] = 0;
    for (int k = 1; k < targets; k++) {
      const fixed* row = weight + (long)k * stride;
      for (int j = 0; j < stride; j++) sum[j] = fixed_add(sum[j], fixed_mul(err[k], row[j]));
    }
    for (int j = 0; j < stride; j++) err_out[j] = fixed_mul(fixed_mul(act[j], fixed_sub(ONE, act[j])), sum[j]);
  }
};

}  // namespace

static void portable_event() { event_body<PortableOps>(); }

const LearningKernels portable_kernels = {"portable", portable_event};

static const LearningKernels* chosen = nullptr;

const LearningKernels* active_kernels() {
  if (chosen) return chosen;
  static const LearningKernels* fastest = nullptr;
  if (!fastest) {
    fastest = avx2_kernels();
    if (!fastest) fastest = &portable_kernels;
  }
  return fastest;
}

void use_kernels(const LearningKernels* kernels) { chosen = kernels; }
