// Scaling, unscaling and the classification of one case by the forward
// pass in real arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/forward.h"
#include "engine/model.h"
#include "engine_support.h"
#include "files/config.h"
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
  EXPECT_EQ(classify_case(config.line_marks, 0), 1);
  EXPECT_EQ(config.line_values[2], 0.5f);
  EXPECT_EQ(config.line_marks[2], 1);
  EXPECT_EQ(model.last_classification_any, 1);
  output_bias(std::log(0.49f / 0.51f));  // activation 0.49: value 0.4875
  EXPECT_EQ(classify_case(config.line_marks, 0), 0);
  EXPECT_NEAR(config.line_values[2], 0.4875f, 1e-6f);
  EXPECT_EQ(config.line_marks[2], 0);
  EXPECT_EQ(model.last_classification_any, 0);
}

TEST_F(Forward, NoClassificationMessageOnlyWhenAsked) {
  tiny_network(0, 1);
  config.output_threshold = 0.9f;
  config.line_values[0] = 0.3f;
  config.line_marks[0] = 0;
  output_bias(0.0f);
  con_window(1, 1, 80, 25);
  con_clear();
  EXPECT_EQ(classify_case(config.line_marks, 0), 0);
  EXPECT_EQ(screen_row(1).find("No classifications"), std::string::npos);
  con_window(1, 5, 80, 20);
  EXPECT_EQ(classify_case(config.line_marks, 1), 0);
  EXPECT_EQ(screen_row(5).substr(33, 38), "No classifications exceeded threshold.");
}

// The sums are rounded to single precision at every step: 2^24 + 1 is 2^24
// in a 32-bit real, so the input that adds 1 is lost before the one that
// takes 2^24 away again.
TEST_F(Forward, SinglePrecisionAccumulator) {
  engine_test::Problem p;
  p.inputs = 2;
  p.outputs = 1;
  p.hidden = 1;
  engine_test::make_problem(p);
  Network& net = model.net;
  const int units = model.layer_units[1];  // 2: bias and one hidden node
  for (int i = 0; i < 3 * units; i++) net.weight[0][i] = 0.0f;
  for (int i = 0; i < 2 * model.layer_units[2]; i++) net.weight[1][i] = 0.0f;
  net.activation[0][0] = net.activation[1][0] = 1.0f;
  net.weight[0][0 * units + 1] = 16777216.0f;  // bias row: 2^24
  net.weight[0][1 * units + 1] = 1.0f;         // input 1 (value 1.0)
  net.weight[0][2 * units + 1] = -16777216.0f; // input 2 (value 1.0)
  net.weight[1][1 * 2 + 1] = 1.0f;             // the output follows the hidden node
  config.line_values[0] = 1.0f;
  config.line_values[1] = 1.0f;
  if constexpr (is_binary) {
    config.line_marks[0] = 1;
    config.line_marks[1] = 1;
  }
  classify_case(config.line_marks, 0);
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
  EXPECT_EQ(classify_case(config.line_marks, 0), 1);
  EXPECT_EQ(config.line_marks[2], 1);
  EXPECT_EQ(config.line_values[0], NO_VALUE);
  EXPECT_EQ(config.line_values[1], NO_VALUE);  // the line of dashes too
  EXPECT_GT(config.line_values[2], 0.9f);      // the raw activation
  config.line_marks[0] = 2;                    // only a byte of 1 is the input 1.0
  EXPECT_EQ(classify_case(config.line_marks, 0), 0);
  EXPECT_EQ(config.line_marks[2], 0);
  EXPECT_LT(config.line_values[2], 0.1f);
}

TEST_F(Forward, BinaryThresholdIsInclusive) {
  if constexpr (is_analog) GTEST_SKIP() << "binary program only";
  tiny_network(0, 1);
  config.output_threshold = 0.5f;
  config.line_marks[0] = 0;
  output_bias(0.0f);
  EXPECT_EQ(classify_case(config.line_marks, 0), 1);
  EXPECT_EQ(config.line_values[2], 0.5f);
  output_bias(std::log(0.4999f / 0.5001f));
  EXPECT_EQ(classify_case(config.line_marks, 0), 0);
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
  engine_test::Problem p;
  p.inputs = 2;
  p.outputs = 1;
  p.hidden = 1;
  engine_test::make_problem(p);
  Network& net = model.net;
  const int units = model.layer_units[1];
  for (int i = 0; i < 3 * units; i++) net.weight[0][i] = 0.0f;
  for (int i = 0; i < 2 * model.layer_units[2]; i++) net.weight[1][i] = 0.0f;
  net.activation[0][0] = net.activation[1][0] = 1.0f;
  net.weight[0][0 * units + 1] = -16.0f;
  net.weight[0][1 * units + 1] = -0x1p-20f;
  net.weight[0][2 * units + 1] = -0x1p-20f;
  config.line_values[0] = 1.0f;
  config.line_values[1] = 1.0f;
  if constexpr (is_binary) {
    config.line_marks[0] = 1;
    config.line_marks[1] = 1;
  }
  classify_case(config.line_marks, 0);
  EXPECT_EQ(net.activation[1][1], sigmoid(-16.0f));
  EXPECT_NE(sigmoid(-16.0f), sigmoid(-16.0f - 0x1p-19f));  // the sum without rounding
}
