// Scaling, unscaling and the classification of one case by the forward
// pass in real arithmetic; the classification of a block of cases at once,
// which must give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/forward.h"
#include "problem/model.h"
#include "engine_support.h"
#include "problem/config.h"
#include "platform/console.h"
#include "velnor_test.h"

class Forward : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }

  // One input, one hidden node, one output; every weight 0 except those
  // given, so that the activations are known.
  void tiny_network(float lo, float hi) {
    engine_test::Problem p;
    p.inputs = 1;
    p.outputs = 1;
    p.hidden = 1;
    p.lo = lo;
    p.hi = hi;
    engine_test::make_problem(p);
    Network& net = model.net;
    for (int l = 0; l < 2; l++) {
      const int n = model.layer_units[l] * model.layer_units[l + 1];
      for (int i = 0; i < n; i++) net.weight[l][i] = net.weight_change[l][i] = 0.0f;
    }
    for (int l = 0; l < 3; l++) net.activation[l][0] = 1.0f;
  }

  // Two inputs, one hidden node, one output; every weight 0.
  void two_inputs_one_hidden() {
    engine_test::Problem p;
    p.inputs = 2;
    p.outputs = 1;
    p.hidden = 1;
    engine_test::make_problem(p);
    Network& net = model.net;
    for (int i = 0; i < 3 * model.layer_units[1]; i++) net.weight[0][i] = 0.0f;
    for (int i = 0; i < 2 * model.layer_units[2]; i++) net.weight[1][i] = 0.0f;
    for (int l = 0; l < 3; l++) net.activation[l][0] = 1.0f;
  }

  // Classifies the case whose two inputs are 1.0 (binary: 1).
  void classify_ones() {
    config.line_values[0] = config.line_values[1] = 1.0f;
    if constexpr (is_binary) config.line_marks[0] = config.line_marks[1] = 1;
    classify_case(config.line_marks);
  }

  // Makes the output activation sigmoid(bias) through the output's bias weight.
  void output_bias(float bias) { model.net.weight[1][0 * 2 + 1] = bias; }
};

TEST_F(Forward, ScaleValueClampsAndScales) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  tiny_network(0, 100);
  EXPECT_EQ(scale_value(0, 150.0f), 1.0f);
  EXPECT_EQ(scale_value(0, -5.0f), 0.0f);
  EXPECT_EQ(scale_value(0, 25.0f), 0.25f);
  EXPECT_EQ(scale_value(0, 40.0f), (float)(40.0L / 100.0L));
  // The learning conversion keeps the extended-precision quotient.
  EXPECT_EQ(scale_value_exact(0, 40.0f), 40.0L / 100.0L);
  EXPECT_NE((long double)scale_value(0, 40.0f), scale_value_exact(0, 40.0f));
}

// scale_value is the extended quotient rounded to single precision, also
// where a double quotient would round the other way: ranges of every kind,
// values at and beyond their ends, values whose quotient lies next to a
// point halfway between two singles, and quotients below the normal singles.
TEST_F(Forward, ScaleValueIsTheExtendedQuotientRounded) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  tiny_network(0, 1);
  const float ranges[][2] = {{0, 1}, {-3.7f, 12.25f}, {0.001f, 7}, {0, 3}, {-1e30f, 1e30f}, {1e-30f, 2e-30f}};
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const auto& r : ranges) {
    config.minimums[0] = r[0];
    config.maximums[0] = r[1];
    for (int i = 0; i < 200000; i++) {
      float v;
      switch (i % 5) {
        case 0: v = i % 2 ? r[0] : r[1]; break;
        case 1: v = r[0] + (r[1] - r[0]) * unit(random); break;
        case 2: v = r[0] - 1.0f - unit(random); break;
        case 3: v = r[0] + (r[1] - r[0]) * std::ldexp(unit(random), -(int)(random() % 140)); break;
        default: {  // next to a halfway point between two singles in [0.5, 1)
          const double half = (double)(2 * (random() % (1u << 23)) + 1) * 0x1p-25 + 0.5;
          v = (float)(r[0] + half * ((double)r[1] - r[0]));
        }
      }
      const float mine = scale_value(0, v), expect = (float)scale_value_exact(0, v);
      ASSERT_EQ(std::memcmp(&mine, &expect, sizeof mine), 0) << r[0] << " " << r[1] << " " << v;
    }
  }
}

TEST_F(Forward, ScaleTargetMapsIntoTheBand) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  tiny_network(10, 20);
  EXPECT_EQ(scale_target(0, 10.0f), (long double)0.1);
  EXPECT_EQ(scale_target(0, 20.0f), 1.0L * (long double)0.8 + (long double)0.1);
  EXPECT_EQ(scale_target(0, 30.0f), scale_target(0, 20.0f));
}

TEST_F(Forward, UnscaleOutput) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  tiny_network(10, 20);
  EXPECT_EQ(unscale_output(0, 0.5f), 15.0f);
  EXPECT_EQ(unscale_output(0, 0.95f), 20.0f);  // 20.625 before clamping
  EXPECT_EQ(unscale_output(0, 0.05f), 10.0f);
  EXPECT_EQ(unscale_output(0, 0.9f), (float)((10.0L) * (((long double)0.9f - 0.1) / 0.8) + 10.0L));
}

TEST_F(Forward, AnalogThresholdOnTheOutputsUnits) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  tiny_network(0, 1);
  config.output_threshold = 0.5f;
  config.line_values[0] = 0.3f;
  config.line_marks[2] = 7;
  output_bias(0.0f);  // activation 0.5: value 0.5
  EXPECT_EQ(classify_case(config.line_marks), 1);
  EXPECT_EQ(config.line_values[2], 0.5f);
  EXPECT_EQ(config.line_marks[2], 1);
  EXPECT_EQ(model.last_classification_any, 1);
  output_bias(std::log(0.49f / 0.51f));  // activation 0.49: value 0.4875
  EXPECT_EQ(classify_case(config.line_marks), 0);
  EXPECT_NEAR(config.line_values[2], 0.4875f, 1e-6f);
  EXPECT_EQ(config.line_marks[2], 0);
  EXPECT_EQ(model.last_classification_any, 0);
}

TEST_F(Forward, NoClassificationReportedByTheResultOnly) {
  tiny_network(0, 1);
  config.output_threshold = 0.9f;
  config.line_values[0] = 0.3f;
  config.line_marks[0] = 0;
  output_bias(0.0f);
  con_window(1, 1, 80, 25);
  con_clear();
  EXPECT_EQ(classify_case(config.line_marks), 0);
  EXPECT_EQ(model.last_classification_any, 0);
  EXPECT_EQ(screen_row(1).find("No classifications"), std::string::npos)
      << "the forward pass draws nothing; the case editor shows the message";
}

// The sums are rounded to single precision at every step: 2^24 + 1 is 2^24
// in a 32-bit real, so the input that adds 1 is lost before the one that
// takes 2^24 away again.
TEST_F(Forward, SinglePrecisionAccumulator) {
  two_inputs_one_hidden();
  Network& net = model.net;
  const int units = model.layer_units[1];  // 2: bias and one hidden node
  net.weight[0][0 * units + 1] = 16777216.0f;  // bias row: 2^24
  net.weight[0][1 * units + 1] = 1.0f;         // input 1 (value 1.0)
  net.weight[0][2 * units + 1] = -16777216.0f; // input 2 (value 1.0)
  net.weight[1][1 * 2 + 1] = 1.0f;             // the output follows the hidden node
  classify_ones();
  EXPECT_EQ(net.activation[1][1], 0.5f) << "sigmoid(0): the +1 was rounded away";
}

TEST_F(Forward, BinaryOutputsAndInputBytes) {
  if constexpr (is_analog) GTEST_SKIP() << "binary program only";
  tiny_network(0, 1);
  config.output_threshold = 0.5f;
  Network& net = model.net;
  // hidden = sigmoid(40 * input - 20); output = sigmoid(hidden * 8 - 4).
  net.weight[0][0 * 2 + 1] = -20.0f;
  net.weight[0][1 * 2 + 1] = 40.0f;
  net.weight[1][0 * 2 + 1] = -4.0f;
  net.weight[1][1 * 2 + 1] = 8.0f;
  for (int line = 0; line < 3; line++) config.line_values[line] = 12.0f;
  config.line_marks[0] = 1;
  EXPECT_EQ(classify_case(config.line_marks), 1);
  EXPECT_EQ(config.line_marks[2], 1);
  EXPECT_EQ(config.line_values[0], NO_VALUE);
  EXPECT_EQ(config.line_values[1], NO_VALUE);  // the line of dashes too
  EXPECT_GT(config.line_values[2], 0.9f);      // the raw activation
  config.line_marks[0] = 2;                    // only a byte of 1 is the input 1.0
  EXPECT_EQ(classify_case(config.line_marks), 0);
  EXPECT_EQ(config.line_marks[2], 0);
  EXPECT_LT(config.line_values[2], 0.1f);
}

TEST_F(Forward, BinaryThresholdIsInclusive) {
  if constexpr (is_analog) GTEST_SKIP() << "binary program only";
  tiny_network(0, 1);
  config.output_threshold = 0.5f;
  config.line_marks[0] = 0;
  output_bias(0.0f);
  EXPECT_EQ(classify_case(config.line_marks), 1);
  EXPECT_EQ(config.line_values[2], 0.5f);
  output_bias(std::log(0.4999f / 0.5001f));
  EXPECT_EQ(classify_case(config.line_marks), 0);
}

// Near 0.5 the double quotient 1 / (1 + e) can fall next to a point halfway
// between two singles and round the other way from the extended one: these
// inputs are such points, and the single must be the extended quotient's.
TEST(Sigmoid, HalfwayQuotientsRoundAsInExtendedPrecision) {
  for (float x : {0x1.cp-21f, 0x1.6p-20f, 0x1.ep-20f, 0x1.3p-19f, 0x1.bp-19f}) {
    const long double e = std::exp(-(double)x);
    const float extended = (float)(1.0L / (1.0L + e));
    EXPECT_EQ(sigmoid(x), extended) << "x = " << x;
    EXPECT_NE(sigmoid(x), (float)(1.0 / (1.0 + std::exp(-(double)x)))) << "x = " << x;
  }
  EXPECT_EQ(sigmoid(17.5f), 1.0f);
  EXPECT_EQ(sigmoid(-46.0f), (float)(1.0L / (1.0L + (long double)std::exp(46.0))));
  EXPECT_EQ(sigmoid(-46.2f), 0.0f);  // below the cut-off of 1e-20
}

// A partial sum exactly halfway between two singles rounds to the even one,
// twice: -16 - 2^-20 is -16 in a 32-bit real, and so is the next step's.
TEST_F(Forward, HalfwayPartialSumsRoundToEven) {
  two_inputs_one_hidden();
  Network& net = model.net;
  const int units = model.layer_units[1];
  net.weight[0][0 * units + 1] = -16.0f;
  net.weight[0][1 * units + 1] = -0x1p-20f;
  net.weight[0][2 * units + 1] = -0x1p-20f;
  classify_ones();
  EXPECT_EQ(net.activation[1][1], sigmoid(-16.0f));
  EXPECT_NE(sigmoid(-16.0f), sigmoid(-16.0f - 0x1p-19f));  // the sum without rounding
}

// --- Blocks of cases ----------------------------------------------------------

// The forms of the block this processor has: the SSE2 pairs (0) and the
// AVX2 vectors of four (1).
static std::vector<int> block_forms() {
  std::vector<int> forms;
  for (int wide : {0, 1})
    if (use_wide_block(wide)) forms.push_back(wide);
  use_wide_block(1);
  return forms;
}

// Every single-precision sum a sigmoid meets: the block's exponential, in
// each form, is within one unit of the last place of the C library's.
TEST(BlockExponential, WithinAUnitOfTheLibraryExp) {
  for (int wide : block_forms()) {
    SCOPED_TRACE(wide ? "AVX2" : "SSE2");
    use_wide_block(wide);
    int64_t worst = 0;
    for (uint64_t u = 0; u < (UINT64_C(1) << 32); u += 1021) {
      const uint32_t b = (uint32_t)u;
      float x;
      std::memcpy(&x, &b, sizeof x);
      if (!(x >= -46.5f && x < 17.5f)) continue;
      const double mine = block_exponential(-(double)x), library = std::exp(-(double)x);
      int64_t a, c;
      std::memcpy(&a, &mine, sizeof a);
      std::memcpy(&c, &library, sizeof c);
      worst = std::max(worst, a > c ? a - c : c - a);
    }
    EXPECT_LE(worst, 1);
  }
  use_wide_block(1);
}

class Block : public Forward {
 protected:
  // The outputs classify_case leaves for each case of `values` (I values a
  // case), as bits, and those classify_values gives for it.
  void expect_values_as_one_case(const std::vector<float>& values) {
    const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
    std::vector<float> got(outputs);
    for (size_t i = 0; i < values.size() / inputs; i++) {
      for (int j = 0; j < inputs; j++) {
        config.line_values[j] = values[i * inputs + j];
        config.line_marks[j] = values[i * inputs + j] == 1.0f;
      }
      classify_case(config.line_marks);
      classify_values(&values[i * inputs], got.data());
      for (int k = 0; k < outputs; k++)
        ASSERT_EQ(std::memcmp(&got[k], config.line_values + inputs + 1 + k, sizeof(float)), 0)
            << "case " << i << " output " << k << ": " << got[k] << " / " << config.line_values[inputs + 1 + k];
    }
  }

  // The outputs classify_case leaves for each case of `values` (I values
  // a case), and those of classify_block, in each of its forms, taking the
  // cases 1, 2, 3 and 4 at a time in turn; both as bits.
  void expect_same_outputs(const std::vector<float>& values) {
    ASSERT_TRUE(classify_block_fits());
    const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
    const int n = (int)values.size() / inputs;
    std::vector<float> expect(n * outputs), got(n * outputs, -1.0f);
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < inputs; j++) {
        config.line_values[j] = values[i * inputs + j];
        config.line_marks[j] = values[i * inputs + j] == 1.0f;
      }
      classify_case(config.line_marks);
      std::memcpy(&expect[i * outputs], config.line_values + inputs + 1, outputs * sizeof(float));
    }
    for (int wide : block_forms()) {
      SCOPED_TRACE(wide ? "AVX2" : "SSE2");
      use_wide_block(wide);
      std::fill(got.begin(), got.end(), -1.0f);
      for (int i = 0, count = 1; i < n; i += count, count = count % CLASSIFY_BLOCK + 1) {
        const int c = std::min(count, n - i);
        classify_block(c, &values[i * inputs], inputs, &got[i * outputs], outputs);
      }
      use_wide_block(1);
      for (int i = 0; i < n * outputs; i++)
        ASSERT_EQ(std::memcmp(&expect[i], &got[i], sizeof(float)), 0)
            << "case " << i / outputs << " output " << i % outputs << ": " << expect[i] << " / " << got[i];
    }
  }
};

// Random networks whose sums cross the whole sigmoid and beyond, on
// ranges of every kind, with values inside, at the ends of and outside
// them; and short weights and values (a few bits each), whose exact sums
// often lie halfway between two singles.
TEST_F(Block, GivesTheOutputsOfClassifyCase) {
  struct Shape {
    int inputs, hidden, outputs;
    float spread;  // weights in -spread .. spread
    bool short_numbers;
    bool odd_weights;  // a NaN and an infinity among them (a foreign network file)
  } shapes[] = {{4, 5, 3, 3.0f, false, false},   {1, 1, 1, 40.0f, false, false},
                {30, 11, 1, 1.0f, false, false}, {13, 8, 3, 8.0f, false, false},
                {6, 7, 2, 2.0f, true, false},    {2, CLASSIFY_BLOCK_UNITS - 1, 4, 0.5f, false, false},
                // sums beyond the singles, and sums among the subnormals
                {4, 5, 3, 3e38f, false, false},  {4, 5, 3, 1e-38f, false, false},
                {5, 4, 3, 1.0f, false, true}};
  const float ranges[][2] = {{0, 1}, {-50, 50}, {10, 20}, {-1e6f, 1e-3f}, {3, 3}};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.inputs << "-" << shape.hidden << "-" << shape.outputs);
    reset_program_state();
    engine_test::Problem p;
    p.inputs = shape.inputs;
    p.hidden = shape.hidden;
    p.outputs = shape.outputs;
    engine_test::make_problem(p);
    ASSERT_EQ(model.layer_units[1], shape.hidden + 1);
    for (int line = 0; is_analog && line < config.definition_lines; line++) {
      if (line == shape.inputs) continue;
      const float* range = ranges[random() % 5];
      config.minimums[line] = range[0];
      config.maximums[line] = range[1];
    }
    Network& net = model.net;
    for (int l = 0; l < 2; l++)
      for (int i = 0; i < model.layer_units[l] * model.layer_units[l + 1]; i++)
        net.weight[l][i] = shape.short_numbers ? (float)((int)(random() % 33) - 16) / 8.0f
                                               : (2.0f * unit(random) - 1.0f) * shape.spread;
    if (shape.odd_weights) {
      net.weight[0][2 * model.layer_units[1] + 1] = std::nanf("");
      net.weight[0][3 * model.layer_units[1] + 2] = INFINITY;
      net.weight[1][model.layer_units[2] + 1] = -INFINITY;
    }
    for (int l = 0; l < 3; l++) net.activation[l][0] = 1.0f;
    std::vector<float> values;
    for (int i = 0; i < 1000; i++)
      for (int j = 0; j < shape.inputs; j++) {
        float v;
        if constexpr (is_binary) {
          v = (float)(random() % 2);
        } else {
          const float lo = config.minimums[j], hi = config.maximums[j];
          switch (random() % 6) {
            case 0: v = lo; break;
            case 1: v = hi; break;
            case 2: v = lo - 1.0f - unit(random) * 10.0f; break;  // clamped
            case 3: v = lo + (hi - lo) * (float)(random() % 5) / 4.0f; break;
            default: v = lo + (hi - lo) * unit(random); break;
          }
        }
        values.push_back(v);
      }
    expect_same_outputs(values);
    expect_values_as_one_case(values);
  }
}

// A network with a layer too large for the block: classify_values (the
// batch run's way for it) gives classify_case's bits.
TEST_F(Block, ClassifyValuesTakesNetworksTooLargeForTheBlock) {
  engine_test::Problem p;
  p.inputs = CLASSIFY_BLOCK_UNITS + 44;
  p.hidden = 7;
  p.outputs = 2;
  p.max_definitions = 400;
  engine_test::make_problem(p);
  ASSERT_FALSE(classify_block_fits());
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Network& net = model.net;
  for (int l = 0; l < 2; l++)
    for (int i = 0; i < model.layer_units[l] * model.layer_units[l + 1]; i++) net.weight[l][i] = unit(random) * 0.3f;
  for (int l = 0; l < 3; l++) net.activation[l][0] = 1.0f;
  std::vector<float> values;
  for (int i = 0; i < 20 * p.inputs; i++) values.push_back(is_binary ? (float)(random() % 2) : unit(random) * 2.0f);
  expect_values_as_one_case(values);
}

// Raw values in the analog build (a binary problem in the utility): the
// values enter unscaled and the outputs are the network's activations, as
// classify_case computes them where every range is 0 to 1 (scaling 0 and 1
// by it changes nothing) before it turns them into units.
TEST_F(Block, RawValuesAreBinarysWayInTheAnalogBuild) {
  if constexpr (is_binary) GTEST_SKIP() << "the binary build's values are always raw";
  engine_test::Problem p;
  p.inputs = 6;
  p.hidden = 5;
  p.outputs = 3;
  engine_test::make_problem(p);
  for (int line = 0; line < config.definition_lines; line++) {
    if (line == p.inputs) continue;
    config.minimums[line] = line < p.inputs ? 0.0f : -7.0f;  // outputs in other units: raw must ignore them
    config.maximums[line] = line < p.inputs ? 1.0f : 9.0f;
  }
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(-3.0f, 3.0f);
  Network& net = model.net;
  for (int l = 0; l < 2; l++)
    for (int i = 0; i < model.layer_units[l] * model.layer_units[l + 1]; i++) net.weight[l][i] = unit(random);
  for (int l = 0; l < 3; l++) net.activation[l][0] = 1.0f;
  float in[CLASSIFY_BLOCK][6], raw[CLASSIFY_BLOCK][3], block[CLASSIFY_BLOCK][3];
  for (int round = 0; round < 50; round++) {
    for (int c = 0; c < CLASSIFY_BLOCK; c++)
      for (int j = 0; j < 6; j++) in[c][j] = (float)(random() % 2);
    classify_block(CLASSIFY_BLOCK, in[0], 6, block[0], 3, 1);
    for (int c = 0; c < CLASSIFY_BLOCK; c++) {
      for (int j = 0; j < 6; j++) config.line_values[j] = in[c][j];
      classify_case(config.line_marks);
      classify_values(in[c], raw[c], 1);
      for (int k = 0; k < 3; k++) {
        EXPECT_EQ(std::memcmp(&raw[c][k], &net.activation[2][k + 1], sizeof(float)), 0) << raw[c][k];
        EXPECT_EQ(std::memcmp(&block[c][k], &raw[c][k], sizeof(float)), 0) << block[c][k] << " / " << raw[c][k];
      }
    }
  }
}

// Sums that the double sums give wrongly, and sigmoids whose double
// quotient rounds the other way: the block must find and redo them. The
// hidden value is read through an output that magnifies one unit of it.
TEST_F(Block, RedoesWhatDoublePrecisionRoundsOtherwise) {
  if constexpr (is_binary) GTEST_SKIP() << "the traps take analog values";
  two_inputs_one_hidden();
  Network& net = model.net;
  const int units = model.layer_units[1];
  // 16 + 2^-19 plus (1 - 2^-18) 2^-20 (1 + 2^-18) lies 2^-56 below a
  // halfway point; the double sum is that point and rounds to the even
  // 16 + 2^-18, the extended one to 16 + 2^-19. Then -16: the hidden sum
  // is 2^-19.
  net.weight[0][0 * units + 1] = 16.0f + 0x1p-19f;
  net.weight[0][1 * units + 1] = 0x1p-20f * (1.0f + 0x1p-18f);
  net.weight[0][2 * units + 1] = -16.0f;
  const float hidden = sigmoid(0x1p-19f);
  net.weight[1][0 * 2 + 1] = -hidden * 0x1p20f;  // output sum: (h - hidden) 2^20
  net.weight[1][1 * 2 + 1] = 0x1p20f;
  config.line_values[0] = 1.0f - 0x1p-18f;
  config.line_values[1] = 1.0f;
  classify_case(config.line_marks);
  ASSERT_EQ(net.activation[1][1], hidden);
  std::vector<float> values;
  for (int i = 0; i < 8; i++) values.insert(values.end(), {1.0f - 0x1p-18f, (i % 3) ? 1.0f : 0.5f});
  expect_same_outputs(values);

  // Hidden sums x whose double sigmoid rounds otherwise than the extended
  // one (see Sigmoid.HalfwayQuotientsRoundAsInExtendedPrecision).
  net.weight[0][1 * units + 1] = net.weight[0][2 * units + 1] = 0.0f;
  for (float x : {0x1.cp-21f, 0x1.6p-20f, 0x1.ep-20f, 0x1.3p-19f, 0x1.bp-19f}) {
    SCOPED_TRACE(x);
    net.weight[0][0 * units + 1] = x;
    net.weight[1][0 * 2 + 1] = -sigmoid(x) * 0x1p20f;
    expect_same_outputs(values);
  }
}
