// The arithmetic of the test run: which outputs are judged together, and
// the counts, percentages and errors it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/evaluation.h"

namespace {

struct PlanCase {
  const char* what;
  std::vector<OutputTraits> outputs;
  std::vector<std::vector<int>> part_outputs;  // outputs of each part, in order
  std::vector<int16_t> kinds;
  std::vector<std::string> first_classes;      // classes of the first part
};

TEST(Evaluation, PlanGroupsTheOutputs) {
  const PlanCase cases[] = {
      {"one COLUMN=VALUE column",
       {{"Kind=a", 1}, {"Kind=b", 1}, {"Kind=c", 1}},
       {{0, 1, 2}},
       {EVAL_CLASS_GROUP},
       {"a", "b", "c"}},
      {"0-to-1 outputs without '='",
       {{"Iris setosa", 1}, {"Iris virginica", 1}},
       {{0, 1}},
       {EVAL_CLASS_GROUP},
       {"Iris setosa", "Iris virginica"}},
      {"one 0-to-1 output", {{"Alarm", 1}}, {{0}}, {EVAL_THRESHOLD}, {"below", "at or above"}},
      {"a measure", {{"Speed", 0}}, {{0}}, {EVAL_MEASURE}, {"Speed"}},
      {"a lone COLUMN=VALUE is a 0-to-1 output", {{"Kind=a", 1}}, {{0}}, {EVAL_THRESHOLD}, {"below", "at or above"}},
      {"two columns of one value each",
       {{"a=1", 1}, {"b=1", 1}},
       {{0, 1}},
       {EVAL_CLASS_GROUP},
       {"a=1", "b=1"}},
      {"a mix",
       {{"Kind=a", 1}, {"Flag", 1}, {"Kind=b", 1}, {"Size", 0}, {"Weight", 0}},
       {{0, 2}, {1}, {3}, {4}},
       {EVAL_CLASS_GROUP, EVAL_THRESHOLD, EVAL_MEASURE, EVAL_MEASURE},
       {"a", "b"}},
      {"'=' at an end names no column", {{"=a", 1}, {"b=", 0}}, {{0}, {1}}, {EVAL_THRESHOLD, EVAL_MEASURE}, {"below", "at or above"}},
  };
  for (const PlanCase& c : cases) {
    std::vector<EvaluationPart> parts = plan_evaluation(c.outputs);
    ASSERT_EQ(parts.size(), c.part_outputs.size()) << c.what;
    for (size_t i = 0; i < parts.size(); i++) {
      EXPECT_EQ(parts[i].outputs, c.part_outputs[i]) << c.what << ", part " << i;
      EXPECT_EQ(parts[i].kind, c.kinds[i]) << c.what << ", part " << i;
    }
    EXPECT_EQ(parts[0].classes, c.first_classes) << c.what;
  }
}

// Predicted: the largest output; true: the largest true value; the first
// of equal ones in both.
TEST(Evaluation, ClassGroupCountsTheConfusionMatrix) {
  std::vector<EvaluationPart> parts = plan_evaluation({{"C=x", 1}, {"C=y", 1}, {"C=z", 1}});
  struct Row {
    float out[3];
    float truth[3];
  } rows[] = {
      {{0.9f, 0.1f, 0.2f}, {1, 0, 0}},  // x as x
      {{0.2f, 0.8f, 0.1f}, {1, 0, 0}},  // x as y
      {{0.5f, 0.5f, 0.1f}, {0, 1, 0}},  // tie: y as x
      {{0.1f, 0.2f, 0.3f}, {0, 0, 1}},  // z as z
      {{0.1f, 0.7f, 0.3f}, {0, 0, 0}},  // no true class stands out: x, as y
  };
  for (const Row& r : rows) tally_case(parts, r.out, r.truth, 0.5f);
  const EvaluationPart& g = parts[0];
  EXPECT_EQ(g.confusion, (std::vector<uint32_t>{1, 2, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(g.cases, 5u);
  EXPECT_EQ(right_cases(g), 2u);
  EXPECT_EQ(true_count(g, 0), 3u);
  EXPECT_EQ(predicted_count(g, 1), 2u);
  double p = -1;
  ASSERT_EQ(percentage(right_cases(g), g.cases, &p), 1);
  EXPECT_DOUBLE_EQ(p, 40.0);
  ASSERT_EQ(percentage(1, predicted_count(g, 0), &p), 1);  // precision of x
  EXPECT_DOUBLE_EQ(p, 50.0);
}

TEST(Evaluation, ThresholdSidesCountAtTheThresholdAsAbove) {
  std::vector<EvaluationPart> parts = plan_evaluation({{"Alarm", 1}});
  const float cases[][2] = {{0.5f, 1.0f}, {0.49f, 0.0f}, {0.7f, 0.0f}, {0.2f, 0.5f}};  // output, truth
  for (const auto& c : cases) tally_case(parts, &c[0], &c[1], 0.5f);
  // Rows true (below, at or above), columns predicted.
  EXPECT_EQ(parts[0].confusion, (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ(right_cases(parts[0]), 2u);
}

TEST(Evaluation, MeasureErrorsInTheOutputsUnits) {
  std::vector<EvaluationPart> parts = plan_evaluation({{"Speed", 0}});
  EXPECT_EQ(mean_absolute_error(parts[0]), 0.0) << "no cases";
  const float cases[][2] = {{11, 10}, {18, 20}, {33, 30}};
  for (const auto& c : cases) tally_case(parts, &c[0], &c[1], 0.5f);
  EXPECT_DOUBLE_EQ(mean_absolute_error(parts[0]), 2.0);
  EXPECT_DOUBLE_EQ(root_mean_square_error(parts[0]), std::sqrt(14.0 / 3.0));
  double p;
  EXPECT_EQ(percentage(0, 0, &p), 0);
}

}  // namespace
