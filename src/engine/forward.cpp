// Scaling, the activation function and the forward pass in real arithmetic.
//
// Precision: expressions that mix single-precision values with double
// constants are evaluated in extended precision (long double) and rounded to
// single precision only where a value is stored as a 32-bit real, so that
// classification gives the same bits as the arithmetic the network files
// were learned with. The forward pass keeps a single-precision accumulator:
// each product is formed exactly at higher precision and every partial sum
// is rounded to single precision.
//
// Speed: the sums and the sigmoid are computed in double precision, which
// gives the same single-precision results except when a double result lies
// on (or, for the sigmoid, next to) a point halfway between two singles;
// those rare cases are detected and redone in extended precision. The batch
// run's four cases at once (classify_block) are in forward_block.cpp.
#include "engine/forward.h"

#include <cmath>
#include <cstring>

#include "engine/forward_internal.h"
#include "problem/config.h"
#include "problem/model.h"

static constexpr int SHORT_CHAIN_ROWS = 8; // source units (bias included) of a short sum

static int defining_count() { return model.layer_units[0] - 1; }

long double scale_value_exact(int line, float v) { return scaled_input(line, v); }

float scale_value(int line, float v) { return scaled_single(line, v); }

long double scale_target(int k, float v) {
  return scale_value_exact(defining_count() + 1 + k, v) * (long double)BAND_WIDTH + (long double)BAND_LOW;
}

float unscale_output(int k, float a) { return output_value(defining_count() + 1 + k, a); }

float sigmoid(float x) {
  // Where the result is known without the exponential: from 17.5 on e^-x is
  // below 2^-25, so 1 / (1 + e^-x) rounds to 1.0 in single precision; below
  // -46.5 the result is below e^-46.5 < 6.5e-21, well under the cut-off
  // (and from -709 on e^-x would overflow a double, a math error).
  if (x >= 17.5f) return 1.0f;
  if (x < -46.5f) return 0.0f;
  const double e = std::exp(-(double)x);  // underflow for large x gives 0: s = 1
  const double d = 1.0 / (1.0 + e);
  float s = (float)d;
  if (near_single_half(d)) s = (float)(1.0L / (1.0L + (long double)e));
  return s < CUT_OFF ? 0.0f : s;
}
// The sums of `units` - 1 target units from `rows` source units (the
// bias unit first) through `weight`, each partial sum rounded to single
// precision through extended precision. The sums run over the source units
// in ascending order for every target unit at once: each target's partial
// sum is kept in its slot of `sum`.
void sums_extended(int rows, int units, const float* source, const float* weight, float* sum) {
  const long double first = source[0];  // the bias unit's row starts every sum (from 0)
  for (int k = 1; k < units; k++) sum[k] = (float)(0.0L + first * (long double)weight[k]);
  for (int j = 1; j < rows; j++) {
    const long double a = source[j];
    const float* row = weight + (long)j * units;
    for (int k = 1; k < units; k++) sum[k] = (float)((long double)sum[k] + a * (long double)row[k]);
  }
}

// The same sums in double precision; returns 0 (sums unusable) as soon as a
// partial sum could round differently from the extended one. With few
// source units each target's chain of dependent additions is short and is
// best kept in a register, one target after the other; with many, the
// targets advance together so that their chains overlap.
static int sums_double(int to) {
  Network& net = model.net;
  const int rows = model.layer_units[to - 1];
  const int units = model.layer_units[to];
  const float* __restrict source = net.activation[to - 1];
  const float* __restrict weight = net.weight[to - 1];
  float* __restrict sum = net.activation[to];
  const double first = source[0];  // a product of two singles is exact in double
  if (rows <= SHORT_CHAIN_ROWS) {
    for (int k = 1; k < units; k++) {
      const float* __restrict column = weight + k;
      float s = (float)(0.0 + first * (double)column[0]);
      for (int j = 1; j < rows; j++) {
        const double r = (double)s + (double)source[j] * (double)column[(long)j * units];
        if (!single_rounding_safe(r)) return 0;
        s = (float)r;
      }
      sum[k] = s;
    }
    return 1;
  }
  for (int k = 1; k < units; k++) sum[k] = (float)(0.0 + first * (double)weight[k]);
  for (int j = 1; j < rows; j++) {
    const double a = source[j];
    const float* __restrict row = weight + (long)j * units;
    for (int k = 1; k < units; k++) {
      const double r = (double)sum[k] + a * (double)row[k];
      if (!single_rounding_safe(r)) return 0;
      sum[k] = (float)r;
    }
  }
  return 1;
}

// activation[to] from activation[to - 1] through weight[to - 1].
static void propagate(int to) {
  Network& net = model.net;
  const int units = model.layer_units[to];
  float* sum = net.activation[to];
  if (!sums_double(to))
    sums_extended(model.layer_units[to - 1], units, net.activation[to - 1], net.weight[to - 1], sum);
  for (int k = 1; k < units; k++) sum[k] = sigmoid(sum[k]);
}

void classify_values(const float* in, float* out, int raw) {
  Network& net = model.net;
  const int inputs = defining_count();
  const int outputs = model.layer_units[2] - 1;
  const bool plain = is_binary || raw;
  for (int j = 1; j <= inputs; j++) net.activation[0][j] = plain ? in[j - 1] : scale_value(j - 1, in[j - 1]);
  propagate(1);
  propagate(2);
  for (int k = 1; k <= outputs; k++) {
    const float a = net.activation[2][k];
    out[k - 1] = plain ? a : unscale_output(k - 1, a);
  }
}

int classify_case(uint8_t* marks) {
  model.last_classification_any = 0;
  Network& net = model.net;
  const int inputs = defining_count();
  const int outputs = model.layer_units[2] - 1;
  float* values = config.line_values;

  if constexpr (is_binary) {
    for (int line = 0; line < config.definition_lines; line++) values[line] = NO_VALUE;
    for (int j = 1; j <= inputs; j++) net.activation[0][j] = marks[j - 1] == 1 ? 1.0f : 0.0f;
  } else {
    for (int j = 1; j <= inputs; j++) net.activation[0][j] = scale_value(j - 1, values[j - 1]);
  }
  propagate(1);
  propagate(2);

  int any = 0;
  for (int k = 1; k <= outputs; k++) {
    const int line = inputs + k;
    const float a = net.activation[2][k];
    int marked;
    if constexpr (is_binary) {
      values[line] = a;
      marked = a >= config.output_threshold;
    } else {
      float value = unscale_output(k - 1, a);
      values[line] = value;
      long double lo = config.minimums[line], hi = config.maximums[line];
      marked = value >= (hi - lo) * (long double)config.output_threshold + lo;
    }
    marks[line] = (uint8_t)marked;
    any |= marked;
  }
  model.last_classification_any = (int16_t)any;
  return any;
}
