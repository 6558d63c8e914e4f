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
      int64_t net = 0;
      for (int j = 0; j < stride; j++) net += fixed_mul(row[j], act[j]);
      out[k] = table_lookup(fixed_held(net));
    }
    return 0;
  }

  template <int>
  static void update(fixed* weight, fixed* change, int targets, int stride, const fixed* act, const fixed* err,
                     fixed rate, fixed momentum, fixed*, int) {
    saturating_update(weight, change, targets, stride, act, err, rate, momentum);
  }

  template <int S>
  static void update_hidden(fixed* weight, fixed* change, int targets, int stride, const fixed* act, const fixed* err,
                            fixed rate, fixed momentum, fixed* work, int facts, fixed* sum, fixed* err_out) {
    update<S>(weight, change, targets, stride, act, err, rate, momentum, work, facts);
    hidden_terms<S>(weight, targets, stride, err, act, sum, err_out);
  }

  static fixed output_terms(const fixed* out, const CaseValue* row, int inputs, fixed* err, int outputs) {
    return output_terms_plain(out, row, inputs, err, outputs);
  }

  // The sums run down the rows, exactly, a block of hidden units at a time.
  template <int>
  static void hidden_terms(const fixed* weight, int targets, int stride, const fixed* err, const fixed* act,
                           fixed* sum, fixed* err_out) {
    constexpr int BLOCK = 64;
    for (int j0 = 0; j0 < stride; j0 += BLOCK) {
      const int n = stride - j0 < BLOCK ? stride - j0 : BLOCK;
      int64_t exact[BLOCK] = {};
      for (int k = 1; k < targets; k++) {
        const fixed* row = weight + (long)k * stride + j0;
        for (int j = 0; j < n; j++) exact[j] += fixed_mul(err[k], row[j]);
      }
      for (int j = j0; j < j0 + n; j++) {
        sum[j] = fixed_held(exact[j - j0]);
        err_out[j] = fixed_mul(fixed_mul(act[j], fixed_sub(ONE, act[j])), sum[j]);
      }
    }
  }
};

}  // namespace

static void portable_event() { event_body<PortableOps>(); }

static LearningEvent portable_event_for(const FixedNetwork&) { return portable_event; }

static void portable_forward(const fixed* act, int stride, const fixed* weight, int targets, fixed* out, fixed* work) {
  PortableOps::forward<0>(act, stride, weight, targets, out, work);
}

const LearningKernels portable_kernels = {"portable", portable_event_for, portable_forward};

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
