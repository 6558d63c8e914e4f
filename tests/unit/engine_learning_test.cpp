// The learning core: initial weights, the conversion to and from fixed
// point, the learning event against a plain reference implementation (for
// every implementation set the processor has), and the edge of the range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/learning_kernels.h"
#include "problem/model.h"
#include "engine_support.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "platform/heap.h"
#include "problem/config.h"
#include "platform/random.h"
#include "velnor_test.h"

using engine_test::Problem;

namespace {

std::vector<const LearningKernels*> kernel_sets() {
  std::vector<const LearningKernels*> sets = {&portable_kernels};
  if (const LearningKernels* k = avx2_kernels()) sets.push_back(k);
  return sets;
}

// Bit patterns, so that NaNs and -0.0 compare as what they are.
std::vector<uint32_t> bits(const std::vector<float>& values) {
  std::vector<uint32_t> out(values.size());
  std::memcpy(out.data(), values.data(), values.size() * sizeof(float));
  return out;
}

class Learning : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    build_activation_table();
  }
  void TearDown() override {
    use_kernels(nullptr);
    reset_program_state();
  }

  // A fresh network with random weights; the draws init_network made.
  int fresh_network() {
    random_reset();
    init_network();
    return model.layer_units[0] * (model.layer_units[1] - 1) + model.layer_units[1] * (model.layer_units[2] - 1);
  }

  // Runs `events` events through the reference and through the engine with
  // `kernels`, from the same weights (the network as it stands, or a fresh
  // one) and the same random state, and expects the same bits everywhere.
  // Returns the reference, which counts the sums it held at the edge.
  engine_test::Reference compare_with_reference(const LearningKernels* kernels, int events, bool fresh = true) {
    random_reset();
    const int draws = fresh ? fresh_network() : 0;
    engine_test::Reference ref = engine_test::reference_from_network();
    for (int i = 0; i < events; i++) engine_test::reference_event(ref);
    random_reset();
    for (int i = 0; i < draws; i++) random_draw();
    use_kernels(kernels);
    begin_learning();
    for (int i = 0; i < events; i++) learning_event();
    EXPECT_EQ(learning_out_of_range(), 0) << "the edge of the range never ends a run";
    end_learning();
    EXPECT_EQ(model.net.learning_events, ref.events);
    EXPECT_EQ(bits(engine_test::network_reals()), bits(engine_test::reference_reals(ref))) << kernels->name;
    return ref;
  }
};

}  // namespace

TEST_F(Learning, InitNetwork) {
  Problem p;
  p.inputs = 3;
  p.outputs = 2;
  engine_test::make_problem(p);
  engine_test::add_random_cases(5, 1);
  model.net.learning_events = 77;
  model.net.learning_seconds = 99;
  fresh_network();
  EXPECT_EQ(model.net.learning_events, 0);
  EXPECT_EQ(model.net.learning_seconds, 0);
  EXPECT_EQ(screen_row(1).find("Initializing the network."), std::string::npos)
      << "the learning core draws nothing; its callers show the message";
  const Network& net = model.net;
  for (int l = 0; l < 2; l++) {
    const int rows = model.layer_units[l], units = model.layer_units[l + 1];
    EXPECT_EQ(net.activation[l][0], 1.0f);
    for (int j = 0; j < rows; j++)
      for (int k = 0; k < units; k++) {
        const float w = net.weight[l][j * units + k];
        if (k == 0) {
          EXPECT_EQ(w, 0.0f);
        }
        EXPECT_GE(w, -0.3f);
        EXPECT_LE(w, 0.3f);
        EXPECT_EQ(net.weight_change[l][j * units + k], 0.0f);
      }
  }
  // The draws go row by row of weight[0], skipping column 0, then weight[1].
  random_reset();
  EXPECT_EQ(net.weight[0][1], (float)wide_draw());
  EXPECT_EQ(net.weight[0][2], (float)wide_draw());
  for (int i = 0; i < config.max_cases; i++) ASSERT_EQ(net.case_error[i], 3.0f);
  begin_learning();
  EXPECT_EQ(all_cases_learned(), 0);
  end_learning();
}

TEST_F(Learning, DefaultFactorsInFixedPoint) {
  Problem p;
  engine_test::make_problem(p);
  config.learning_rate = 0.6f;
  config.momentum = 0.9f;
  config.learning_threshold = 0.0001f;
  fresh_network();
  begin_learning();
  EXPECT_EQ(model.net.fx.rate, 10066330);
  EXPECT_EQ(model.net.fx.momentum, 15099494);
  EXPECT_EQ(model.net.fx.threshold, 1678);
  EXPECT_EQ(model.net.fx.case_error[0], 3 * ONE);
  EXPECT_EQ(case_error_value(0, 1), 3.0f);
  end_learning();
}

// One output with target 0.9 (binary 1) and out = 0.5: e = 6710886, the
// error term 2348809 and the case error 2684354 >> 1.
TEST_F(Learning, OutputErrorTermExample) {
  Problem p;
  p.inputs = 1;
  p.outputs = 1;
  p.threshold = 3.0f;  // no weight changes: the terms stay as computed
  engine_test::make_problem(p);
  engine_test::add_case({0.0f, 1.0f});
  fresh_network();
  Network& net = model.net;
  for (int j = 0; j < model.layer_units[1]; j++)
    for (int k = 0; k < model.layer_units[2]; k++) net.weight[1][j * model.layer_units[2] + k] = 0.0f;
  for (const LearningKernels* set : kernel_sets()) {
    use_kernels(set);
    begin_learning();
    learning_event();
    EXPECT_EQ(net.fx.activation[2][1], 8388608) << set->name;
    EXPECT_EQ(net.fx.error_term[2][1], 2348809) << set->name;
    EXPECT_EQ(net.fx.case_error[0], 1342177) << set->name;
    EXPECT_NEAR(case_error_value(0, 1), 0.08f, 0.0001f);
    end_learning();
    EXPECT_EQ(case_error_value(0, 0), fixed_to_real(1342177));
  }
}

TEST_F(Learning, RotationPresentsTheCasesInTurn) {
  Problem p;
  p.threshold = 3.0f;
  engine_test::make_problem(p);
  engine_test::add_case({0.2f, 0.4f, 1.0f});
  engine_test::add_case({0.9f, 0.1f, 0.0f});
  fresh_network();
  begin_learning();
  std::vector<int> order;
  for (int i = 0; i < 5; i++) {
    for (int c = 0; c < 2; c++) model.net.fx.case_error[c] = -1;
    learning_event();
    order.push_back(model.net.fx.case_error[0] != -1 ? 0 : 1);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1, 0}));
  // Rotation continues from the count of events, whatever set it.
  model.net.learning_events = 8;
  for (int c = 0; c < 2; c++) model.net.fx.case_error[c] = -1;
  learning_event();
  EXPECT_NE(model.net.fx.case_error[0], -1);
  model.net.learning_events = -1;  // wrapped after 2^31 events: 4294967295 % 2 is 1
  for (int c = 0; c < 2; c++) model.net.fx.case_error[c] = -1;
  learning_event();
  EXPECT_NE(model.net.fx.case_error[1], -1);
  EXPECT_EQ(model.net.learning_events, 0);
  end_learning();
}

// A case whose error equals the threshold is learned from; just below, the
// event changes no weight.
TEST_F(Learning, ThresholdIsInclusive) {
  Problem p;
  engine_test::make_problem(p);
  engine_test::add_case({0.2f, 0.7f, 1.0f});
  fresh_network();
  begin_learning();
  model.net.fx.threshold = 3 * ONE;
  learning_event();
  const fixed error = model.net.fx.case_error[0];
  end_learning();
  const std::vector<float> unchanged = engine_test::network_reals();
  const long weights = (long)unchanged.size() - config.max_cases;
  for (int threshold : {error + 1, error}) {
    fresh_network();
    begin_learning();
    model.net.fx.threshold = threshold;
    learning_event();
    end_learning();
    const std::vector<float> after = engine_test::network_reals();
    const bool changed = !std::equal(after.begin(), after.begin() + weights, unchanged.begin());
    EXPECT_EQ(changed, threshold == error) << "threshold " << threshold << ", error " << error;
  }
}

TEST_F(Learning, AllCasesLearned) {
  Problem p;
  engine_test::make_problem(p);
  engine_test::add_random_cases(3, 5);
  fresh_network();
  begin_learning();
  FixedNetwork& fx = model.net.fx;
  fx.case_error[0] = fx.case_error[1] = fx.case_error[2] = fx.threshold - 1;
  fx.case_error[3] = 3 * ONE;  // beyond case_count: not looked at
  EXPECT_EQ(all_cases_learned(), 1);
  fx.case_error[2] = fx.threshold;
  EXPECT_EQ(all_cases_learned(), 0);
  end_learning();
}

TEST_F(Learning, BinaryInputBytesAboveOneCountAsOne) {
  if constexpr (is_analog) GTEST_SKIP() << "binary program only";
  Problem p;
  p.threshold = 3.0f;
  engine_test::make_problem(p);
  engine_test::add_case({1.0f, 0.0f, 1.0f});
  case_row(0)[0] = 2;
  fresh_network();
  begin_learning();
  learning_event();
  EXPECT_EQ(model.net.fx.activation[0][1], ONE);
  EXPECT_EQ(model.net.fx.activation[0][2], 0);
  end_learning();
}

TEST_F(Learning, AnalogCasesAreConvertedInPlace) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  Problem p;
  p.lo = 0;
  p.hi = 100;
  engine_test::make_problem(p);
  engine_test::add_case({40.0f, 150.0f, 100.0f});
  fresh_network();
  begin_learning();
  EXPECT_EQ(model.cases.contents, CONTENTS_NONE);
  fixed converted[3];
  std::memcpy(converted, case_row(0), sizeof converted);
  EXPECT_EQ(converted[0], 6710886);   // 0.4 at extended precision (0.4f would give 6710887)
  EXPECT_EQ(converted[1], ONE);       // clamped
  EXPECT_EQ(converted[2], 15099494);  // target 0.9
  end_learning();
  begin_learning();  // a second run before the cases are read again
  std::memcpy(converted, case_row(0), sizeof converted);
  EXPECT_EQ(converted[0], 6710886) << "converted once only";
  end_learning();
}

// The same bits as the reference, for every implementation set, over
// problem shapes that exercise whole vectors, tails, single units, the
// strides compiled as constants (4 to 32) and others, and the
// values the vector loops treat separately (inputs of exactly 1.0, a
// learning rate of 1.0).
TEST_F(Learning, MatchesTheReferenceBitForBit) {
  struct Shape {
    int inputs, hidden, outputs, cases, presentation;
    float rate, momentum;
  } shapes[] = {
      {4, 0, 3, 12, 0, 0.6f, 0.9f},   {13, 0, 3, 15, 0, 0.6f, 0.9f}, {30, 0, 1, 20, 1, 0.6f, 0.9f},
      {2, 1, 1, 4, 0, 0.6f, 0.9f},    {7, 9, 8, 9, 1, 1.0f, 0.0f},   {1, 40, 2, 6, 0, 0.01f, 0.9f},
      {33, 3, 13, 10, 0, 0.3f, 0.5f}, {17, 14, 2, 10, 0, 0.6f, 0.9f}, {26, 5, 4, 10, 1, 0.6f, 0.9f},
  };
  for (const Shape& s : shapes) {
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      Problem p;
      p.inputs = s.inputs;
      p.hidden = s.hidden;
      p.outputs = s.outputs;
      p.presentation = s.presentation;
      p.rate = s.rate;
      p.momentum = s.momentum;
      engine_test::make_problem(p);
      engine_test::add_random_cases(s.cases, (uint32_t)(s.inputs * 31 + s.outputs));
      if (s.inputs > 3) case_row(0)[0] = case_row(0)[2] = is_analog ? p.hi : 1;  // inputs at their maximum
      const engine_test::Reference ref = compare_with_reference(set, 400);
      int held = ref.held_changes + ref.held_weights;
      for (int side = 0; side < 2; side++)
        held += ref.held_nets[0][side] + ref.held_nets[1][side] + ref.held_error_sums[side] + ref.held_case_errors[side];
      EXPECT_EQ(held, 0) << "a normal run stays in range";
    }
  }
}

// Layers of 1 to 9 units (rows of 4, 8 or 12 weights and the bias) take
// the loops of a known length: every combination of inputs and hidden
// units, with outputs running through 1 to 9 as well.
TEST_F(Learning, NarrowLayersMatchTheReference) {
  for (int inputs = 1; inputs <= 9; inputs++)
    for (int hidden = 1; hidden <= 9; hidden++)
      for (const LearningKernels* set : kernel_sets()) {
        reset_program_state();
        Problem p;
        p.inputs = inputs;
        p.hidden = hidden;
        p.outputs = 1 + (inputs + hidden) % 9;
        engine_test::make_problem(p);
        engine_test::add_random_cases(7, (uint32_t)(inputs * 17 + hidden));
        case_row(1)[0] = is_analog ? p.hi : 1;  // an input at its maximum
        SCOPED_TRACE(std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(p.outputs));
        compare_with_reference(set, 150);
      }
}

// Large weights: net inputs, hidden error sums and the sums of squared
// errors whose exact values leave the range are held at its nearest end, in
// every set exactly as the reference holds them, over narrow and wide rows.
//
// The network is laid out so that every kind of sum leaves the range on
// both sides: hidden units alternately on (weights of +120 from the bias
// and every input) and off (-120); output units alternately driven up
// (+120 from the bias and the units that are on, -120 from those that are
// off) and down (the opposite), each towards the target it misses (0.1 for
// those driven up, 0.9 for the others). So every output's error term has
// the sign opposite to its weights from the units that are on, and each
// hidden unit's error sum grows by about 11 per output: past the edge from
// 12 outputs on. The squared errors, about 0.8 each, pass +128 from 160
// outputs on. A rate of 0.01 and no momentum keep the weights where they are.
TEST_F(Learning, SumsBeyondTheRangeAreHeld) {
  struct Shape {
    int inputs, hidden, outputs;
  } shapes[] = {
      {4, 2, 13},    // narrow rows of both layers; hidden sums formed by the output layer's update
      {9, 9, 15},    // narrow rows of 12
      {40, 20, 13},  // wide rows of both layers: the loops of any length
      {6, 5, 3},     // a few outputs in one vector: only the net inputs reach the edge
      {1, 2, 200},   // the sum of squared errors
  };
  for (const Shape& s : shapes)
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      engine_test::make_problem({.inputs = s.inputs, .hidden = s.hidden, .outputs = s.outputs, .max_definitions = 300,
                                 .rate = 0.01f, .momentum = 0.0f});
      for (int c = 0; c < 6; c++) {
        std::vector<float> values;
        for (int j = 0; j < s.inputs; j++) values.push_back(c == 0 && j == 0 ? 1.0f : 0.1f + 0.25f * ((c + j) % 4));
        for (int k = 1; k <= s.outputs; k++) values.push_back(k % 2 ? 0.0f : 1.0f);
        engine_test::add_case(values);
      }
      random_reset();
      init_network();
      Network& net = model.net;
      const int l1 = model.layer_units[1], l2 = model.layer_units[2];
      for (int j = 0; j < model.layer_units[0]; j++)
        for (int k = 1; k < l1; k++) net.weight[0][j * l1 + k] = k % 2 ? 120.0f : -120.0f;
      for (int j = 0; j < l1; j++)
        for (int k = 1; k < l2; k++) {
          const float up = k % 2 ? 120.0f : -120.0f;  // odd outputs are driven up
          net.weight[1][j * l2 + k] = j == 0 || j % 2 ? up : -up;
        }
      SCOPED_TRACE(std::string(set->name) + " " + std::to_string(s.inputs) + "-" + std::to_string(s.hidden) + "-" +
                   std::to_string(s.outputs));
      const engine_test::Reference ref = compare_with_reference(set, 40, false);
      for (int l = 0; l < 2; l++) {
        EXPECT_GT(ref.held_nets[l][0], 0) << "layer " << l + 1;
        EXPECT_GT(ref.held_nets[l][1], 0) << "layer " << l + 1;
      }
      if (s.outputs >= 12) {
        EXPECT_GT(ref.held_error_sums[0], 0);
        EXPECT_GT(ref.held_error_sums[1], 0);
      }
      EXPECT_EQ(ref.held_case_errors[1] > 0, s.outputs >= 160);
    }
}

// The same weights at random near +-100 (what used to be a test of wrapping
// sums): every set gives the reference's bits.
TEST_F(Learning, SumsOfLargeWeightsMatchTheReference) {
  const int shapes[][2] = {{20, 3}, {4, 3}, {7, 1}, {9, 9}};  // inputs, outputs: wide and narrow rows
  for (const auto& shape : shapes) {
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      Problem p;
      p.inputs = shape[0];
      p.outputs = shape[1];
      p.momentum = 0.0f;
      p.rate = 0.01f;
      engine_test::make_problem(p);
      engine_test::add_random_cases(8, 3);
      random_reset();
      init_network();
      // Weights near 100: every sum of a few of them leaves the range.
      for (int l = 0; l < 2; l++) {
        const int n = model.layer_units[l] * model.layer_units[l + 1];
        for (int i = 0; i < n; i++)
          if (i % model.layer_units[l + 1]) model.net.weight[l][i] = (i % 3 ? 100.0f : -99.0f) + (float)(i % 7) / 8;
      }
      SCOPED_TRACE(set->name);
      const engine_test::Reference ref = compare_with_reference(set, 50, false);
      EXPECT_GT(ref.held_nets[0][0] + ref.held_nets[0][1] + ref.held_nets[1][0] + ref.held_nets[1][1], 0);
    }
  }
}

// The mended fault: absurd factors drive changes and weights past the edge
// of the range, event after event. They are held at the nearest end, in
// every set exactly as the reference holds them, and learning goes on.
TEST_F(Learning, ChangesAndWeightsAreHeldAtTheEdgeOfTheRange) {
  for (const int inputs : {6, 2, 11, 30})
    for (const float momentum : {60.0f, 0.99999f})  // plain loops, vector loops
      for (const LearningKernels* set : kernel_sets()) {
        reset_program_state();
        Problem p;
        p.inputs = inputs;
        p.outputs = 2;
        engine_test::make_problem(p);
        engine_test::add_random_cases(10, 9);
        config.learning_rate = momentum > 1 ? 120.0f : 0.9f;  // beyond the factors' limits, set directly
        config.momentum = momentum;
        random_reset();
        init_network();
        // Half the weights and changes near the edge, so that the vector
        // loops (factors below 1) meet it too.
        for (int l = 0; l < 2; l++)
          for (int i = 0; i < model.layer_units[l] * model.layer_units[l + 1]; i++) {
            if (i % 2) model.net.weight[l][i] = i % 4 == 1 ? 127.5f : -127.5f;
            model.net.weight_change[l][i] = i % 4 == 0 ? 127.999f : i % 4 == 3 ? -127.999f : 0.0f;
          }
        SCOPED_TRACE(std::string(set->name) + " " + std::to_string(inputs) + " " + std::to_string(momentum));
        const engine_test::Reference ref = compare_with_reference(set, 300, false);
        EXPECT_GT(ref.held_changes, 0);
        EXPECT_GT(ref.held_weights, 0);
      }
}

// One event on a 1-1-1 network whose output bias weight and its last change
// are set: the new weight or change is held at the nearest end exactly
// (weight 128 or -128 as a real), where wrapping would have flipped its sign.
TEST_F(Learning, OneEventHoldsTheBiasWeightAtTheEdge) {
  struct Row {
    float weight, change, momentum, target;
    fixed weight_after;    // 0: not looked at
    fixed change_after;    // 0: not looked at
    float hidden_weight;   // from the hidden unit to the output
  } rows[] = {
      {127.99f, 127.0f, 0.9f, 1.0f, INT32_MAX, 0, 0.0f},                 // the weight passes +128
      {-127.99f, -127.0f, 0.9f, 0.0f, INT32_MIN, 0, 0.0f},               // the weight passes -128
      {100.0f, -127.99f, 0.9999f, 0.0f, 100 * ONE + INT32_MIN, INT32_MIN, 0.0f},  // the change passes -128
      // The change passes +128 (output 0.5, error term 0.175) where its
      // wrapped value would leave the weight inside the range.
      {50.0f, 127.99f, 0.9999f, 1.0f, INT32_MAX, INT32_MAX, -100.0f},
  };
  for (const Row& r : rows) {
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      Problem p;
      p.inputs = 1;
      p.hidden = 1;
      p.outputs = 1;
      p.threshold = 0.0f;
      p.momentum = r.momentum;
      engine_test::make_problem(p);
      engine_test::add_case({0.5f, r.target});
      fresh_network();
      Network& net = model.net;
      const int l2 = model.layer_units[2];
      for (int i = 0; i < model.layer_units[0] * model.layer_units[1]; i++) net.weight[0][i] = 0.0f;
      net.weight[1][1] = r.weight;  // bias row, output unit 1
      net.weight_change[1][1] = r.change;
      net.weight[1][l2 + 1] = r.hidden_weight;
      use_kernels(set);
      begin_learning();
      learning_event();
      const FixedNetwork& fx = net.fx;
      const int bias = fx.stride[1];  // row of output unit 1, column of the bias unit
      SCOPED_TRACE(std::string(set->name) + " weight " + std::to_string(r.weight));
      if (r.weight_after) {
        EXPECT_EQ(fx.weight[1][bias], r.weight_after);
      }
      if (r.change_after) {
        EXPECT_EQ(fx.weight_change[1][bias], r.change_after);
      }
      end_learning();
      EXPECT_EQ(learning_out_of_range(), 0);
    }
  }
}

// Net inputs right at the edge, formed of products that are exactly the
// weights (every input 1.0, and the bias unit): 2^31 - 1 and -2^31 are in
// the range, 2^31 and -2^31 - 1 are not and are held, where wrapping would
// give the activation of the other end. Rows of 4 and 44 weights, each sum
// spread over the whole row.
TEST_F(Learning, NetInputsJustBeyondTheRangeAreHeld) {
  const int64_t sums[] = {INT32_MAX, INT64_C(1) << 31, INT32_MIN, (int64_t)INT32_MIN - 1};
  const fixed activations[] = {16771411, 16771411, 5626, 5626};
  for (const int inputs : {3, 40})
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      engine_test::make_problem({.inputs = inputs, .hidden = 4, .threshold = 3.0f});  // no weight changes
      engine_test::add_case(std::vector<float>(inputs + 1, 1.0f));
      fresh_network();
      use_kernels(set);
      begin_learning();
      FixedNetwork& fx = model.net.fx;
      const int n = inputs + 1;
      for (int k = 1; k <= 4; k++) {
        const int64_t share = sums[k - 1] / n;
        for (int j = 0; j < n; j++) fx.weight[0][k * fx.stride[0] + j] = (fixed)(j ? share : sums[k - 1] - share * (n - 1));
      }
      learning_event();
      SCOPED_TRACE(std::string(set->name) + " " + std::to_string(inputs));
      for (int k = 1; k <= 4; k++) EXPECT_EQ(fx.activation[1][k], activations[k - 1]) << "net input " << sums[k - 1];
      end_learning();
    }
}

// One event on a 1-1-12 network, in exact integers. The hidden unit's net
// input is 100 + 100 = 200 (as a wrapped sum -56): held, its activation is
// the table's top entry 16771411, not the bottom one. Each output's is
// -100 - 127.99 * 0.99965 (wrapped +28): held, 5626. Towards the targets
// 0.9 each output's error term is 1514445; the hidden unit's error sum over
// the twelve, about -139 with the weights as updated, is held at INT32_MIN,
// so its error term is fixed_mul(5802, INT32_MIN) = -742656 (a(1 - a) is
// 5802), where the wrapped sum (+117) would have given a positive one; each
// weight into the hidden unit then changes by fixed_mul(-742656, rate) =
// -445593.
TEST_F(Learning, OneEventHoldsTheSumsOfASmallNetwork) {
  for (const LearningKernels* set : kernel_sets()) {
    reset_program_state();
    engine_test::make_problem({.inputs = 1, .hidden = 1, .outputs = 12, .threshold = 0.0f});
    engine_test::add_case(std::vector<float>(13, 1.0f));
    fresh_network();
    Network& net = model.net;
    const int l1 = model.layer_units[1], l2 = model.layer_units[2];
    net.weight[0][0 * l1 + 1] = net.weight[0][1 * l1 + 1] = 100.0f;
    for (int k = 1; k < l2; k++) {
      net.weight[1][0 * l2 + k] = -100.0f;
      net.weight[1][1 * l2 + k] = -127.99f;
    }
    use_kernels(set);
    begin_learning();
    learning_event();
    const FixedNetwork& fx = net.fx;
    SCOPED_TRACE(set->name);
    EXPECT_EQ(fx.activation[1][1], 16771411);
    for (int k = 1; k < l2; k++) {
      EXPECT_EQ(fx.activation[2][k], 5626) << k;
      EXPECT_EQ(fx.error_term[2][k], 1514445) << k;
    }
    EXPECT_EQ(fx.case_error[0], 81476514);  // 12 * 13579419 >> 1
    EXPECT_EQ(fx.error_term[1][1], -742656);
    EXPECT_EQ(fx.weight[0][fx.stride[0] + 0], 100 * ONE - 445593);
    EXPECT_EQ(fx.weight[0][fx.stride[0] + 1], 100 * ONE - 445593);
    end_learning();
  }
}

// Networks whose output's net input starts beyond the edge (about +-200),
// on the side of the output's target: held, the output lies at that end of
// the table, just beyond its target, and learning brings the sum back into
// the range. Wrapped (about -+56), the output was at the other end; learning
// drove the sum further out, and with the weights held at +-128 the wrapped
// sum could never come back across: such a run never finished.
TEST_F(Learning, ARunWhoseSumsLeaveTheRangeLearns) {
  for (const float side : {1.0f, -1.0f})
    for (const LearningKernels* set : kernel_sets()) {
      reset_program_state();
      engine_test::make_problem({.inputs = 1, .hidden = 1, .threshold = 0.001f});
      engine_test::add_case({1.0f, side > 0 ? 1.0f : 0.0f});  // output 0.9 or 0.1
      fresh_network();
      Network& net = model.net;
      const int l1 = model.layer_units[1], l2 = model.layer_units[2];
      net.weight[0][0 * l1 + 1] = 10.0f;  // the hidden unit is on
      net.weight[0][1 * l1 + 1] = 0.0f;
      net.weight[1][0 * l2 + 1] = 100.0f * side;  // the output's net input: about +-200
      net.weight[1][1 * l2 + 1] = 100.0f * side;
      use_kernels(set);
      begin_learning();
      learning_event();
      SCOPED_TRACE(std::string(set->name) + (side > 0 ? " +" : " -"));
      EXPECT_EQ(net.fx.activation[2][1], side > 0 ? 16771411 : 5626) << "the held net input's end";
      int events = 1;
      while (!all_cases_learned() && events < 20000) {
        learning_event();
        events++;
      }
      EXPECT_EQ(all_cases_learned(), 1) << events << " events";
      end_learning();
    }
}

// A network read from a foreign file may hold weights that fixed point cannot:
// they start at the nearest end of the range; a weight that is not a number
// cannot be learned from, and flags the run at once.
TEST_F(Learning, WeightsBeyondTheRangeStartAtTheEdge) {
  Problem p;
  engine_test::make_problem(p);
  engine_test::add_random_cases(2, 1);
  fresh_network();
  model.net.weight[0][1] = 300.0f;
  model.net.weight_change[1][1] = -1e30f;
  begin_learning();
  EXPECT_EQ(learning_out_of_range(), 0);
  EXPECT_EQ(model.net.fx.weight[0][model.net.fx.stride[0] * 1 + 0], INT32_MAX);
  EXPECT_EQ(model.net.fx.weight_change[1][model.net.fx.stride[1] * 1 + 0], INT32_MIN);
  end_learning();
  model.net.weight[1][1] = std::nanf("");
  begin_learning();
  EXPECT_EQ(learning_out_of_range(), 1);
  end_learning();
}

TEST_F(Learning, OversizeEventsScaleTheRealCases) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  Problem p;
  p.lo = 0;
  p.hi = 10;
  p.threshold = 3.0f;
  engine_test::make_problem(p);
  engine_test::add_case({4.0f, 15.0f, 10.0f});
  engine_test::add_case({1.0f, 2.0f, 0.0f});
  model.cases.oversize = 1;
  model.cases.segment_position = 1;
  fresh_network();
  begin_learning();
  EXPECT_EQ(case_row(0)[0], 4.0f) << "oversize cases stay real";
  learning_event();
  EXPECT_EQ(model.cases.segment_position, 2);
  EXPECT_EQ(model.net.fx.activation[0][1], to_fixed(scale_value_exact(0, 1.0f)));
  EXPECT_EQ(model.net.fx.activation[0][2], to_fixed(scale_value_exact(1, 2.0f)));
  EXPECT_EQ(model.net.fx.case_error[0], 3 * ONE) << "position 1 was presented, not 0";
  end_learning();
}

// An oversize file is learned from a fixed-point copy of each segment, made
// when the segment is read. Its events must give the bits of scaling each
// case as it is presented (what the events do when the copy cannot be
// had): ranges of every kind, values at and beyond their ends, values
// whose scaled value is a whole number of fixed-point units (and one half),
// rotation and random presentation, segments of 100, 100 and 30 cases.
TEST_F(Learning, OversizeSegmentCopyGivesTheBitsOfScalingEachCase) {
  if constexpr (is_binary) GTEST_SKIP() << "analog program only";
  TempDir dir;
  Problem p;
  p.inputs = 4;
  p.outputs = 2;
  engine_test::make_problem(p);
  const float ranges[][2] = {{0, 1}, {-3.7f, 12.25f}, {0.001f, 7}, {0, 3}, {0, 0}, {0, 1}, {-1, 3}};
  for (int line = 0; line < 7; line++) {
    if (line == 4) continue;  // the separator
    config.minimums[line] = ranges[line][0];
    config.maximums[line] = ranges[line][1];
  }
  std::mt19937 random(5);
  std::string text = "230\n";
  char value[40];
  for (int c = 0; c < 230; c++) {
    for (int column = 0; column < 6; column++) {
      const float* r = ranges[column < 4 ? column : column + 1];
      float v;
      switch (random() % 6) {
        case 0: v = (float)(random() % (1u << 25)) / (float)(1u << 25) * (r[1] - r[0]) + r[0]; break;
        // halfway between two fixed-point units once scaled, where 1/3 rounded lands just below
        case 5: v = (r[1] - r[0]) * (float)(2 * (random() % 1000000) + 1) / (float)(1u << 25) + r[0]; break;
        case 1: v = random() % 2 ? r[0] : r[1]; break;
        case 2: v = random() % 2 ? r[0] - 1.5f : r[1] + 7.0f; break;
        default: v = r[0] + (r[1] - r[0]) * (float)(random() % 1000000) / 999999.0f;
      }
      std::snprintf(value, sizeof value, "%.9g ", (double)v);  // the single itself comes back
      text += value;
      if (column == 3 || column == 5) text += "\n";
    }
  }
  write_file("engine.chr", text);
  for (int presentation : {0, 1}) {
    config.presentation = (int16_t)presentation;
    std::vector<float> learned[2];
    for (int copy : {1, 0}) {
      SCOPED_TRACE(copy ? "segment copy" : "each case scaled");
      model.cases.contents = CONTENTS_NONE;  // a fresh read of the file
      files.show_warnings = 0;
      ASSERT_EQ(read_cases(".chr"), 1);
      ASSERT_EQ(model.cases.oversize, 1);
      segments.keep_cases_file_open = 1;
      fresh_network();
      if (!copy) heap_fail_at(1, 0);  // the copy is begin_learning's only block
      begin_learning();
      heap_fail_clear();
      ASSERT_EQ(model.net.fx.segment != nullptr, copy == 1);
      for (int e = 0; e < 700; e++) {
        if (model.cases.segment_position >= model.cases.case_count) {
          ASSERT_EQ(read_cases(".chr"), 1);
        }
        learning_event();
      }
      end_learning();
      learned[copy] = engine_test::network_reals();
      close_cases_file();
      segments.keep_cases_file_open = 0;
    }
    EXPECT_EQ(bits(learned[1]), bits(learned[0])) << "presentation " << presentation;
  }
}
