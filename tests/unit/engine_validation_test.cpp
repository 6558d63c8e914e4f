// The validation watch's arithmetic: the fixed-point forward pass against
// the learning event's own (every implementation set, sums beyond the range
// included), the cases set aside and the folds, the judging and the choice
// of the better network, and the copy of the network kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/evaluation.h"
#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/learning_kernels.h"
#include "engine/validation.h"
#include "engine_support.h"
#include "platform/random.h"
#include "problem/config.h"
#include "problem/model.h"
#include "velnor_test.h"

using engine_test::Problem;

namespace {

std::vector<const LearningKernels*> kernel_sets() {
  std::vector<const LearningKernels*> sets = {&portable_kernels};
  if (const LearningKernels* k = avx2_kernels()) sets.push_back(k);
  return sets;
}

class Validation : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    build_activation_table();
  }
  void TearDown() override {
    use_kernels(nullptr);
    reset_program_state();
  }
};

// Weights large enough that net inputs leave the fixed-point range.
void make_weights_large() {
  for (int l = 0; l < 2; l++) {
    const int n = model.layer_units[l] * model.layer_units[l + 1];
    for (int i = 0; i < n; i++)
      if (i % model.layer_units[l + 1] != 0) model.net.weight[l][i] *= i % 3 == 0 ? 400.0f : 2.0f;
  }
}

std::vector<int> strata_of(std::initializer_list<std::pair<int, int>> counts) {
  std::vector<int> strata;
  for (auto [stratum, n] : counts)
    for (int i = 0; i < n; i++) strata.push_back(stratum);
  // Mixed, as a table's cases are.
  std::vector<int> mixed;
  for (size_t step = 0; step < 3; step++)
    for (size_t i = step; i < strata.size(); i += 3) mixed.push_back(strata[i]);
  return mixed;
}

}  // namespace

// The watch classifies with the event's arithmetic: for every case the
// outputs of fixed_forward are the activations the event computed, with
// weights whose sums leave the range; and the cases set aside are taken
// as begin_learning converts the cases in memory.
TEST_F(Validation, ForwardPassIsTheLearningEventsOwn) {
  Problem p;
  p.inputs = 9;
  p.hidden = 6;
  p.outputs = 3;
  for (const LearningKernels* kernels : kernel_sets()) {
    SCOPED_TRACE(kernels->name);
    reset_program_state();
    build_activation_table();
    engine_test::make_problem(p);
    engine_test::add_random_cases(12, 5);
    ValidationCases cases = no_validation_cases();
    for (int c = 0; c < model.cases.case_count; c++) add_validation_case(&cases, case_row(c));
    random_reset();
    init_network();
    make_weights_large();
    use_kernels(kernels);
    begin_learning();
    model.net.fx.threshold = INT32_MAX;  // the events change no weight
    std::vector<fixed> work(fixed_forward_work());
    std::vector<fixed> out((size_t)p.outputs + 9);
    int saturated = 0, beyond = 0;
    for (int c = 0; c < model.cases.case_count; c++) {
      // What the event loads: the converted row (analog), ONE for a byte
      // that is not 0 and the targets 0.9 and 0.1 (binary).
      std::vector<fixed> row((size_t)(p.inputs + p.outputs));
      if constexpr (is_analog) {
        std::memcpy(row.data(), case_row(c), sizeof(fixed) * row.size());
      } else {
        for (size_t j = 0; j < row.size(); j++)
          row[j] = case_row(c)[j] ? ((int)j < p.inputs ? ONE : TARGET_HIGH) : ((int)j < p.inputs ? 0 : TARGET_LOW);
      }
      EXPECT_EQ(std::vector<fixed>(row.begin(), row.begin() + p.inputs),
                std::vector<fixed>(cases.input.begin() + c * p.inputs, cases.input.begin() + (c + 1) * p.inputs));
      EXPECT_EQ(std::vector<fixed>(row.begin() + p.inputs, row.end()),
                std::vector<fixed>(cases.target.begin() + c * p.outputs, cases.target.begin() + (c + 1) * p.outputs));
      learning_event();  // rotation: case c
      // The hidden units' exact net inputs: some leave the 32-bit range.
      const FixedNetwork& fx = model.net.fx;
      for (int k = 1; k < model.layer_units[1]; k++) {
        int64_t net = fx.weight[0][(size_t)k * fx.stride[0]];
        for (int j = 0; j < p.inputs; j++)
          net += fixed_mul(fx.weight[0][(size_t)k * fx.stride[0] + (size_t)j + 1], row[(size_t)j]);
        beyond += net > INT32_MAX || net < INT32_MIN;
      }
      fixed_forward(&cases.input[(size_t)c * p.inputs], work.data(), out.data());
      for (int k = 1; k <= p.outputs; k++) {
        EXPECT_EQ(out[(size_t)k], model.net.fx.activation[2][k]) << "case " << c << " output " << k;
        saturated += out[(size_t)k] == 16771411 || out[(size_t)k] == 5626;
      }
    }
    EXPECT_GT(saturated, 0) << "some net inputs reach the ends of the table";
    EXPECT_GT(beyond, 0) << "some sums are held at the edge of the range";
    end_learning();
  }
}

TEST_F(Validation, CasesSetAsideWithinEachStratum) {
  const std::vector<int> strata = strata_of({{0, 10}, {1, 7}, {2, 3}, {3, 1}});
  const std::vector<uint8_t> aside = set_aside_cases(strata, 20, 7);
  std::map<int, int> taken;
  for (size_t i = 0; i < strata.size(); i++) taken[strata[i]] += aside[i];
  // 20 % of 10, 7, 3 and 1, rounded; at least one of a stratum of two or more.
  EXPECT_EQ(taken, (std::map<int, int>{{0, 2}, {1, 1}, {2, 1}, {3, 0}}));
  EXPECT_EQ(set_aside_cases(strata, 20, 7), aside) << "the same seed, the same cases";
  EXPECT_NE(set_aside_cases(strata, 20, 8), aside);
  // Every stratum of two or more keeps a case to learn from.
  const std::vector<uint8_t> most = set_aside_cases(strata_of({{0, 2}, {1, 5}}), 90, 1);
  EXPECT_EQ(std::count(most.begin(), most.end(), 1), 1 + 4);
  // The program's own generator is not drawn from.
  random_reset();
  set_aside_cases(strata, 50, 3);
  EXPECT_EQ(random_state(), 1u);
}

// Every case in exactly one fold; fold sizes within one of each other, in
// every stratum too.
TEST_F(Validation, FoldsCoverEveryCaseOnce) {
  const std::vector<int> strata = strata_of({{0, 11}, {1, 7}, {2, 5}});
  for (int folds : {2, 3, 5, 23}) {
    SCOPED_TRACE(folds);
    const std::vector<int> fold = draw_folds(strata, folds, 3);
    ASSERT_EQ(fold.size(), strata.size());
    std::vector<int> sizes((size_t)folds, 0);
    std::map<int, std::vector<int>> by_stratum;
    for (size_t i = 0; i < fold.size(); i++) {
      ASSERT_GE(fold[i], 0);
      ASSERT_LT(fold[i], folds);
      sizes[(size_t)fold[i]]++;
      by_stratum[strata[i]].resize((size_t)folds);
      by_stratum[strata[i]][(size_t)fold[i]]++;
    }
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1);
    for (auto& [stratum, counts] : by_stratum)
      EXPECT_LE(*std::max_element(counts.begin(), counts.end()) - *std::min_element(counts.begin(), counts.end()), 1)
          << "stratum " << stratum;
  }
  EXPECT_EQ(draw_folds(strata, 5, 3), draw_folds(strata, 5, 3));
  EXPECT_NE(draw_folds(strata, 5, 3), draw_folds(strata, 5, 4));
}

TEST_F(Validation, StratumIsTheTrueClass) {
  const std::vector<EvaluationPart> group = plan_evaluation({{"kind=a", 1}, {"kind=b", 1}, {"kind=c", 1}});
  const float truths[] = {0, 0, 1};
  EXPECT_EQ(case_stratum(group, truths, 0.5f), 2);
  const std::vector<EvaluationPart> single = plan_evaluation({{"alarm", 1}});
  const float on[] = {0.7f};
  EXPECT_EQ(case_stratum(single, on, 0.5f), 1);
  EXPECT_EQ(case_stratum(single, on, 0.8f), 0);
  EXPECT_EQ(case_stratum(plan_evaluation({{"size", 0}}), on, 0.5f), 0) << "a measure has one stratum";
}

// The judging counts what the fixed-point outputs give, as TEST counts.
TEST_F(Validation, JudgingAndTheBetterNetwork) {
  Problem p;
  p.inputs = 3;
  p.outputs = 3;
  engine_test::make_problem(p);
  engine_test::add_random_cases(30, 2);
  ValidationCases cases = no_validation_cases();
  for (int c = 0; c < model.cases.case_count; c++) add_validation_case(&cases, case_row(c));
  random_reset();
  init_network();
  begin_learning();
  const std::vector<EvaluationPart> plan = plan_evaluation({{"c=0", 1}, {"c=1", 1}, {"c=2", 1}});
  const ValidationFigures f = judge_validation(cases, plan);
  std::vector<fixed> work(fixed_forward_work()), out(3 + 9);
  uint32_t right = 0;
  for (int c = 0; c < cases.count; c++) {
    fixed_forward(&cases.input[(size_t)c * 3], work.data(), out.data());
    float units[3];  // the outputs as the test run sees them
    for (int k = 0; k < 3; k++)
      units[k] = is_analog ? unscale_output(k, fixed_to_real(out[(size_t)k + 1])) : fixed_to_real(out[(size_t)k + 1]);
    const int predicted = (int)(std::max_element(units, units + 3) - units);
    const float* t = &cases.truth[(size_t)c * 3];
    right += predicted == (int)(std::max_element(t, t + 3) - t);
  }
  EXPECT_EQ(f.cases, 30u);
  EXPECT_EQ(f.judged, 30u);
  EXPECT_EQ(f.right, right);
  EXPECT_EQ(f.has_classes, 1);
  EXPECT_GT(f.mean_error, 0.0);
  end_learning();

  // The lower mean case error is the better network, whatever the count of
  // right answers (equal is not better).
  ValidationFigures a = f, b = f;
  b.right = a.right + 3;
  b.mean_error = a.mean_error * 1.01;
  EXPECT_EQ(better_figures(a, b), 1);
  EXPECT_EQ(better_figures(b, a), 0);
  EXPECT_EQ(better_figures(a, a), 0);
}

// The copy put back is the network as it was taken, to the bit.
TEST_F(Validation, SnapshotPutsTheNetworkBack) {
  Problem p;
  p.inputs = 4;
  p.outputs = 2;
  engine_test::make_problem(p);
  engine_test::add_random_cases(9, 4);
  random_reset();
  init_network();
  begin_learning();
  for (int i = 0; i < 40; i++) learning_event();
  NetworkSnapshot kept;
  take_snapshot(&kept);
  end_learning();
  const std::vector<float> taken = engine_test::network_reals();
  const int32_t events = model.net.learning_events;
  begin_learning();  // the cases stay converted
  for (int i = 0; i < 70; i++) learning_event();
  restore_snapshot(kept);
  end_learning();
  EXPECT_EQ(model.net.learning_events, events);
  const std::vector<float> back = engine_test::network_reals();
  EXPECT_EQ(std::memcmp(back.data(), taken.data(), sizeof(float) * taken.size()), 0);
}
