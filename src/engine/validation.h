// The validation watch of a learning run: sample cases set aside from the
// learning, classified after each pass with the fixed-point forward pass of
// the learning event (so the figures are exact and cost a forward pass per
// case), judged as the test run judges, and the best network kept in
// memory; and the draws that choose the cases set aside and the folds of a
// cross-validation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/evaluation.h"
#include "problem/fixed.h"
#include "problem/model.h"

// --- Choosing cases -------------------------------------------------------------

// The stratum of a case: the true class of the first class group (or
// threshold part) of `parts`, from its true classifying values; 0 when the
// outputs are all measures.
int case_stratum(const std::vector<EvaluationPart>& parts, const float* truths, float threshold);

// Marks `percent` % of the cases (1 to 99) to be set aside: in each
// stratum the count rounded to the nearest (at least one when the stratum
// has two cases or more), the cases drawn from a generator started at
// `seed` (the program's own generator is not touched). strata[i] is the
// stratum of case i. Returns one flag per case, 1 for a case set aside.
std::vector<uint8_t> set_aside_cases(const std::vector<int>& strata, int percent, uint32_t seed);

// Deals the cases into `folds` folds (2 or more): each stratum's cases, in
// an order drawn from `seed`, go round the folds, and the dealing goes on
// where the previous stratum stopped, so that fold sizes differ by one at
// most. Returns the fold of each case, 0 .. folds - 1.
std::vector<int> draw_folds(const std::vector<int>& strata, int folds, uint32_t seed);

// --- The cases set aside -----------------------------------------------------------

// Cases in the form the learning event sees them, with their true values.
struct ValidationCases {
  int count = 0;                // cases held
  int inputs = 0, outputs = 0;  // defining and classifying characteristics
  std::vector<fixed> input;     // count x inputs: activation[0][1..] as the event loads it
  std::vector<fixed> target;    // count x outputs: the event's targets
  std::vector<float> truth;     // count x outputs: the true values in their units (binary 0 or 1)
};

// Empty cases for the layer sizes of the loaded problem.
ValidationCases no_validation_cases();
// Adds a CaseStore row holding characteristic values (before
// begin_learning converts the cases in memory).
void add_validation_case(ValidationCases* cases, const CaseValue* row);

// What the network in fixed-point form makes of the cases set aside.
struct ValidationFigures {
  std::vector<EvaluationPart> parts;  // tallied as the test run tallies
  uint32_t cases = 0;                 // cases judged
  uint32_t right = 0;                 // right answers of the class groups and threshold parts
  uint32_t judged = 0;                // answers they gave (cases x such parts)
  double mean_error = 0;              // mean case error (half the summed squares, as the event's)
  int has_classes = 0;                // some part is a class group or a threshold part
};

// The outputs of the fixed-point forward pass of the learning event for one
// case, made by the forward pass of the implementation set in use (the
// event's own, held sums and all): `inputs` as activation[0][1..], through
// model.net.fx (in a run), into out[1 .. outputs]. `out` holds outputs + 9
// elements, `work` fixed_forward_work() elements.
void fixed_forward(const fixed* inputs, fixed* work, fixed* out);
size_t fixed_forward_work();

// Judges the network of the running learning (model.net.fx) on `cases`;
// `plan` is the evaluation plan of the outputs (plan_evaluation).
ValidationFigures judge_validation(const ValidationCases& cases, const std::vector<EvaluationPart>& plan);

// 1 when `a` is better than `b`: a lower mean case error (the error the
// learning makes smaller, half the summed squares of the output errors),
// whatever the outputs are.
int better_figures(const ValidationFigures& a, const ValidationFigures& b);

// --- The best network so far ---------------------------------------------------------

// A copy of what the network file holds of a running learning, in its
// fixed-point form: weights, weight changes, case errors and the event count.
struct NetworkSnapshot {
  std::vector<fixed> weight[2];
  std::vector<fixed> weight_change[2];
  std::vector<fixed> case_error;
  int32_t learning_events = 0;
  int taken = 0;  // the copy holds a network
};

// Copies model.net.fx (in a run) into *snapshot.
void take_snapshot(NetworkSnapshot* snapshot);
// Puts the copy back into model.net.fx, as it was when taken.
void restore_snapshot(const NetworkSnapshot& snapshot);
