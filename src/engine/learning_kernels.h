// Interchangeable implementations of the learning event: a portable one and
// vector ones for processors that have them. Every set computes the same
// bits: every product is formed exactly, and every sum of products is its
// exact value held at the nearest end of the range when it does not fit
// (fixed_held), so the order in which a vector set adds its products does
// not change a result.
//
// Layout they work on (FixedNetwork, model.h): `rows` source units, each with
// a row of `stride` weights (a multiple of 4; pads and column 0 hold 0).
// Error terms, activations and net inputs of a target layer are padded to
// the same stride; their pads and element 0 of an error-term array hold 0,
// so running over whole rows changes nothing there.
#pragma once
#include <cstdint>

#include "problem/fixed.h"
#include "problem/model.h"

struct LearningKernels {
  const char* name;  // "portable", "avx2"
  // One learning event on model.net.fx, compiled for networks with the
  // row strides of `fx` (begin_learning picks it once for the run).
  LearningEvent (*event_for)(const FixedNetwork& fx);
  // The forward pass of one layer pair exactly as the event makes it
  // (Ops::forward in learning_event_body.h, for any stride): out[k] for
  // k = 1 .. targets - 1 from the `stride` activations act[0 ..) (ONE, then
  // zeros past the units). `out` has room for 8 more beyond targets (zeros,
  // which it may rewrite as zeros); `work` holds 2 * (stride + 8) elements.
  // For the validation watch, which classifies with the event's arithmetic.
  void (*forward)(const fixed* act, int stride, const fixed* weight, int targets, fixed* out, fixed* work);
};

extern const LearningKernels portable_kernels;
// The AVX2 set, or null where the processor (or the build) has none.
const LearningKernels* avx2_kernels();

// The set learning events use: the fastest one available, unless a test
// chose another with use_kernels (null: back to the fastest).
const LearningKernels* active_kernels();
void use_kernels(const LearningKernels* kernels);

// --- shared by the implementations ----------------------------------------------

// The activation table, built by build_activation_table, with entry 511
// repeated as entry 512 so that interpolation needs no test at the top end.
extern fixed activation_table[513];

// Fills FixedNetwork.segment from the analog oversize segment in memory
// (learning.cpp): the scaled inputs and targets an event would compute.
void convert_segment();

// table_activation: linear interpolation in the activation table. Beyond
// the table's ends the result is the end entry; clamping the net input to
// [-8, 8 - 2^-24] gives exactly that (at -8 the position inside the step is
// 0; at the top the step runs from entry 511 to itself).
inline fixed table_lookup(fixed net) {
  uint32_t i = (uint32_t)((net >> 19) + 256);  // table step, units of 1/32 from -8
  if (i > 511) {                               // beyond the ends
    net = net < 0 ? -8 * ONE : 8 * ONE - 1;
    i = (uint32_t)((net >> 19) + 256);
  }
  const int32_t frac = (net >> 12) & 127;  // units of 1/4096 inside the step
  const fixed low = activation_table[i];
  return low + (((activation_table[i + 1] - low) * frac) >> 7);
}
