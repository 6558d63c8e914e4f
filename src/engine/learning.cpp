// The learning core: the activation table, the weight draws, the conversion
// of the Network to and from fixed point, and the learning event.
//
// Map:
//   activation table   build_activation_table, table_activation
//   draws              wide_draw, narrow_draw
//   real form          init_network, end_learning, case_error_value
//   fixed form         begin_learning, learning_event, all_cases_learned
//   oversize segments  convert_segment
//
// During a run the learning works in model.net.fx (see model.h for its
// layout); the real arrays keep the values they had at begin_learning and
// are brought up to date by end_learning. The event itself is written once in
// learning_event_body.h and compiled in learning_kernels*.cpp, portably and
// for vector instruction sets, which all give the same bits.
//
// An oversize analog file is learned from a fixed-point copy of the segment
// in memory (FixedNetwork.segment), made once per segment read with the
// values each event would compute from the real cases, so that the events
// run as they do on cases in memory; without that copy they scale each
// case as they present it.
//
// The fixed-point range: every sum an event forms (the net inputs, the
// hidden units' error sums, the case's sum of squared errors, a weight
// change and a new weight) is exact and held at the nearest end of the range
// when it would leave it, where plain 32-bit arithmetic would wrap it to a
// value of the opposite sign (a saturated unit would switch off, a weight
// would flip). Products keep their 32 bits. A run that never reaches the
// edge is unchanged by this, bit for bit.
#include "engine/learning.h"

#include <cstring>

#include "engine/forward.h"
#include "engine/learning_event_body.h"
#include "engine/learning_kernels.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/random.h"

fixed activation_table[513];
RotationMemo rotation_memo;

// --- activation table --------------------------------------------------------

void build_activation_table() {
  for (int i = 0; i < 512; i++) {
    float x = (float)((-32768 + 128 * i) / 4096.0);
    activation_table[i] = to_fixed(sigmoid(x));
  }
  activation_table[512] = activation_table[511];
}

fixed table_activation(fixed net) { return table_lookup(net); }

// --- draws -----------------------------------------------------------------

double wide_draw() { return random_draw() / 32767.0 * 0.6 - 0.3; }
double narrow_draw() { return random_draw() / 32767.0 * 0.3 - 0.15; }

// --- real form -----------------------------------------------------------------

void init_network() {
  Network& net = model.net;
  net.learning_seconds = 0;
  net.learning_events = 0;
  net.activation[2][0] = 1.0f;
  for (int i = 0; i < config.max_cases; i++) net.case_error[i] = 3.0f;
  for (int l = 0; l < 2; l++) {
    const int rows = model.layer_units[l], units = model.layer_units[l + 1];
    for (int j = 0; j < rows; j++) {
      net.activation[l][j] = j == 0 ? 1.0f : 0.0f;
      float* w = net.weight[l] + (long)j * units;
      float* c = net.weight_change[l] + (long)j * units;
      for (int k = 0; k < units; k++) {
        w[k] = k == 0 ? 0.0f : (float)wide_draw();
        c[k] = 0.0f;
      }
    }
  }
  model.net.fx.out_of_range = 0;
}

void end_learning() {
  Network& net = model.net;
  FixedNetwork& fx = net.fx;
  for (int i = 0; i < config.max_cases; i++) net.case_error[i] = fixed_to_real(fx.case_error[i]);
  for (int l = 0; l < 2; l++) {
    const int rows = model.layer_units[l], units = model.layer_units[l + 1], stride = fx.stride[l];
    for (int j = 0; j < rows; j++) {
      net.activation[l][j] = j == 0 ? 1.0f : 0.0f;
      float* w = net.weight[l] + (long)j * units;
      float* c = net.weight_change[l] + (long)j * units;
      // Column 0 is never learned: its change went through fixed point unchanged.
      w[0] = 0.0f;
      c[0] = fixed_to_real(to_fixed(c[0]));
      for (int k = 1; k < units; k++) {
        w[k] = fixed_to_real(fx.weight[l][(long)k * stride + j]);
        c[k] = fixed_to_real(fx.weight_change[l][(long)k * stride + j]);
      }
    }
  }
  fx.active = 0;
}

float case_error_value(int i, int during_learning) {
  if (during_learning) return fixed_to_real(model.net.fx.case_error[i]);
  return model.net.case_error[i];
}

// --- fixed form ------------------------------------------------------------------

int learning_out_of_range() { return model.net.fx.out_of_range; }
void clear_learning_out_of_range() { model.net.fx.out_of_range = 0; }

// Cases in memory (analog, not oversize) become scaled fixed-point values
// in place; the bit patterns are moved with memcpy since the storage is
// declared as reals.
static void convert_cases() {
  CaseStore& cs = model.cases;
  const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
  for (int c = 0; c < cs.case_count; c++) {
    CaseValue* row = case_row(c);
    for (int j = 0; j < inputs + outputs; j++) {
      float v;
      std::memcpy(&v, &row[j], sizeof v);
      fixed x = j < inputs ? to_fixed(scale_value_exact(j, v)) : to_fixed(scale_target(j - inputs, v));
      std::memcpy(&row[j], &x, sizeof x);
    }
  }
  cs.contents = CONTENTS_NONE;
}

void begin_learning() {
  Network& net = model.net;
  FixedNetwork& fx = net.fx;
  const int16_t* units = model.layer_units;
  model.net.fx.out_of_range = 0;
  // Cases left converted by an earlier run (contents 0, not read again
  // since) are already the fixed-point values; converting them twice would
  // read fixed-point bits as reals.
  if constexpr (is_analog) {
    if (!model.cases.oversize && model.cases.contents != CONTENTS_NONE) convert_cases();
    if (model.cases.oversize && allocate_segment_values()) convert_segment();
  }
  fx.rate = to_fixed(config.learning_rate);
  fx.momentum = to_fixed(config.momentum);
  fx.threshold = to_fixed(config.learning_threshold);
  for (int i = 0; i < config.max_cases; i++) fx.case_error[i] = to_fixed(net.case_error[i]);

  // Activations and error terms start at 0 (pads included), bias units at ONE.
  for (int l = 0; l < 2; l++) std::memset(fx.activation[l], 0, sizeof(fixed) * (fx.stride[l] + 8));
  std::memset(fx.activation[2], 0, sizeof(fixed) * (units[2] + 8));
  std::memset(fx.error_term[1], 0, sizeof(fixed) * (fx.stride[1] + 8));
  std::memset(fx.error_term[2], 0, sizeof(fixed) * units[2]);
  for (int l = 0; l < 3; l++) fx.activation[l][0] = ONE;

  int all_numbers = 1;
  for (int l = 0; l < 2; l++) {
    const int rows = units[l], targets = units[l + 1], stride = fx.stride[l];
    fixed* fw = fx.weight[l];
    fixed* fc = fx.weight_change[l];
    // Row 0 (into the bias unit) and the pads stay 0.
    std::memset(fw, 0, sizeof(fixed) * targets * stride);
    std::memset(fc, 0, sizeof(fixed) * targets * stride);
    for (int j = 0; j < rows; j++) {
      const float* w = net.weight[l] + (long)j * targets;
      const float* c = net.weight_change[l] + (long)j * targets;
      for (int k = 1; k < targets; k++) {
        // Beyond the range: the nearest end, as learning would hold it.
        fw[(long)k * stride + j] = to_fixed(w[k]);
        all_numbers &= w[k] == w[k];
        fc[(long)k * stride + j] = to_fixed(c[k]);
        all_numbers &= c[k] == c[k];
      }
    }
  }
  // A weight that is not a number (only a damaged or foreign network file
  // holds one) cannot be learned from: the run ends at its first check.
  if (!all_numbers) fx.out_of_range = 1;
  fx.event = active_kernels()->event_for(fx);
  fx.active = 1;
}

void learning_event() {
  const FixedNetwork& fx = model.net.fx;
  if (fx.active) fx.event();
}

// --- oversize segments -------------------------------------------------------------

// 1 when d, the double a - b, is that difference exactly (the rounding
// error of the subtraction, found by Knuth's two-sum, is 0).
static inline bool difference_exact(double a, double b, double d) {
  const double bb = d - a;
  return (a - (d - bb)) + (-b - bb) == 0.0;
}

static inline bool is_power_of_two(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & ((UINT64_C(1) << 52) - 1)) == 0;
}

// A characteristic's range as the conversions of a segment use it.
struct ColumnScale {
  float lo, hi;       // minimum and maximum
  double per_unit;    // 1 / (hi - lo), rounded
  bool exact;         // hi - lo is a power of two: per_unit and products by it are exact
};

static ColumnScale column_scale(int line) {
  ColumnScale s;
  s.lo = config.minimums[line];
  s.hi = config.maximums[line];
  const double range = (double)s.hi - s.lo;
  s.per_unit = 1.0 / range;
  s.exact = is_power_of_two(range);
  return s;
}

// to_fixed(scale_value_exact(line, v)) in double precision where that gives
// the same integer. With q = (v - lo) / (hi - lo) in [0, 1], the double
// t = q * 2^24 + 0.5 (four roundings of 2^-53 relative in q, through the
// rounded 1 / (hi - lo), and half a unit of 2^-28 in the addition) lies
// within 5 * 2^-29 of the exact value, and the extended one within 2^-38:
// farther than 2^-26 from every integer, both truncate to the same one.
// Nearer, t is still right when it is exact: the difference exact, the
// range a power of two, the addition exact (as with inputs of 0 to 1, whose
// values make t a whole number now and then); otherwise the extended
// conversion decides.
static inline fixed segment_input(int line, const ColumnScale& s, float v) {
  if (v < s.lo) v = s.lo;
  if (v > s.hi) v = s.hi;
  const double difference = (double)v - s.lo;
  const double x = difference * s.per_unit * 16777216.0;
  const double t = x + 0.5;
  const int64_t whole = (int64_t)t;
  const double fraction = t - (double)whole;
  // Tested without branches: with inputs of 0 to 1 a good share of them
  // is near, and a branch on it would go wrong every few values.
  const bool far = (fraction > 0x1p-26) & (fraction < 1.0 - 0x1p-26);
  const bool exact = s.exact & difference_exact(v, s.lo, difference) & (t - 0.5 == x);
  if (__builtin_expect(far | exact, 1)) return (fixed)whole;
  return to_fixed(scale_value_exact(line, v));
}

// to_fixed((float)scale_target(k, v)) the same way. The double target
// y = q * 0.8 + 0.1 in [0.1, 0.9] lies within 4.3 * 2^-53 of the extended
// one, less than 35 units of its last place (at least 2^-56 there); farther
// than 64 units from a point halfway between two singles, both round to
// the same single s. s * 2^24 + 0.5 is exact in double.
static inline fixed segment_target(int k, const ColumnScale& s, float v) {
  float c = v;
  if (c < s.lo) c = s.lo;
  if (c > s.hi) c = s.hi;
  const double y = ((double)c - s.lo) * s.per_unit * 0.8 + 0.1;
  uint64_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  const uint64_t tail = bits & ((UINT64_C(1) << 29) - 1), half = UINT64_C(1) << 28;  // below a single's bits
  const float single = tail - (half - 64) <= 128 ? (float)scale_target(k, v) : (float)y;
  return (fixed)(int64_t)((double)single * 16777216.0 + 0.5);
}

// Column by column, so that each characteristic's range is looked at once.
void convert_segment() {
  const CaseStore& cs = model.cases;
  FixedNetwork& fx = model.net.fx;
  const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
  const int values = inputs + outputs;
  for (int j = 0; j < values; j++) {
    const ColumnScale s = column_scale(j < inputs ? j : j + 1);  // the separator line has no column
    const CaseValue* in = cs.values + j;
    fixed* out = fx.segment + j;
    if (j < inputs)
      for (int c = 0; c < cs.case_count; c++, in += config.max_definitions, out += values) *out = segment_input(j, s, *in);
    else
      for (int c = 0; c < cs.case_count; c++, in += config.max_definitions, out += values)
        *out = segment_target(j - inputs, s, *in);
  }
  fx.segment_reads = cs.reads;
}

int all_cases_learned() {
  const CaseStore& cs = model.cases;
  const int n = cs.oversize ? config.max_cases : cs.case_count;
  const FixedNetwork& fx = model.net.fx;
  if (fx.active) {
    for (int i = 0; i < n; i++)
      if (fx.case_error[i] >= fx.threshold) return 0;
    return 1;
  }
  for (int i = 0; i < n; i++)
    if (!(model.net.case_error[i] < config.learning_threshold)) return 0;
  return 1;
}
