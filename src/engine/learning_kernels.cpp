// The portable learning event and the choice of the set in use.
#include "engine/learning_kernels.h"

#include "engine/learning_event_body.h"

namespace {

struct PortableOps {
  static void forward(const fixed* act, int rows, const fixed* weight, int stride, fixed* net) {
    for (int k = 0; k < stride; k++) net[k] = 0;
    for (int j = 0; j < rows; j++) {
      const fixed a = act[j];
      const fixed* row = weight + (long)j * stride;
      if (a == 0) continue;  // every product is 0
      if (a == ONE) {        // every product is the weight itself
        for (int k = 0; k < stride; k++) net[k] = fixed_add(net[k], row[k]);
      } else {
        for (int k = 0; k < stride; k++) net[k] = fixed_add(net[k], fixed_mul(row[k], a));
      }
    }
  }

  // One row with the first term of every change given by `first(k)`.
  template <class First>
  static uint32_t update_row(fixed* w, fixed* c, int stride, fixed momentum, First first) {
    uint32_t overflow = 0;
    for (int k = 0; k < stride; k++) {
      uint32_t t1 = (uint32_t)first(k);
      uint32_t t2 = (uint32_t)fixed_mul(c[k], momentum);
      uint32_t d = t1 + t2;
      uint32_t w0 = (uint32_t)w[k];
      uint32_t w1 = w0 + d;
      overflow |= add_overflow(t1, t2, d) | add_overflow(w0, d, w1);
      c[k] = (fixed)d;
      w[k] = (fixed)w1;
    }
    return overflow;
  }

  static uint32_t update(fixed* weight, fixed* change, int rows, int stride, const fixed* act, const fixed* err,
                         fixed* rated, fixed rate, fixed momentum) {
    uint32_t overflow = 0;
    int have_rated = 0;
    for (int j = 0; j < rows; j++) {
      const fixed a = act[j];
      fixed* w = weight + (long)j * stride;
      fixed* c = change + (long)j * stride;
      if (a == ONE) {  // fixed_mul(e, ONE) is e: one set of rated terms serves every such row
        if (!have_rated)
          for (int k = 0; k < stride; k++) rated[k] = fixed_mul(err[k], rate);
        have_rated = 1;
        overflow |= update_row(w, c, stride, momentum, [&](int k) { return rated[k]; });
      } else if (a == 0) {
        overflow |= update_row(w, c, stride, momentum, [](int) { return fixed(0); });
      } else {
        overflow |= update_row(w, c, stride, momentum, [&](int k) { return fixed_mul(fixed_mul(err[k], a), rate); });
      }
    }
    return overflow;
  }

  static void hidden_terms(const fixed* weight, int rows, int stride, const fixed* err, const fixed* act,
                           fixed* err_out) {
    for (int j = 0; j < rows; j++) {
      const fixed* row = weight + (long)j * stride;
      fixed s = 0;
      for (int k = 0; k < stride; k++) s = fixed_add(s, fixed_mul(err[k], row[k]));
      const fixed a = act[j];
      err_out[j] = fixed_mul(fixed_mul(a, fixed_sub(ONE, a)), s);
    }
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
