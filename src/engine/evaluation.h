// The arithmetic of judging a learned network on test cases whose true
// classifying values are known: which outputs form a class group, the
// confusion matrix, accuracy, precision and recall, and the errors of
// outputs that are measures. No screen and no files: the test run feeds it
// the outputs and the true values of each case and prints what it gives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One classifying characteristic as the evaluation sees it.
struct OutputTraits {
  std::string name;  // the characteristic's name
  int zero_to_one;   // its range is 0 to 1 (every binary characteristic)
};

enum EvaluationKind : int16_t {
  EVAL_CLASS_GROUP,  // one class per output: predicted = largest output, true = largest true value
  EVAL_THRESHOLD,    // one 0-to-1 output: right when output and truth are on the same side of the threshold
  EVAL_MEASURE,      // any other output: mean absolute and root mean square error in its units
};

// A group of outputs judged together, with what the cases gave so far.
struct EvaluationPart {
  int16_t kind;                      // EvaluationKind
  std::vector<int> outputs;          // the classifying characteristics judged, 0-based
  std::vector<std::string> classes;  // class names: one per output (group), "below" and "at or above" (threshold)
  std::vector<uint32_t> confusion;   // classes x classes counts, row = true class, column = predicted
  uint32_t cases;                    // cases tallied
  double absolute_sum;               // measure: sum of |output - true value|
  double square_sum;                 // measure: sum of (output - true value)^2
};

// The parts for these outputs. Outputs named COLUMN=VALUE that share their
// COLUMN (two or more) form a class group named by the VALUEs; of the other
// outputs, those with the range 0 to 1 form one class group when there are
// two or more of them, and a threshold part when there is one; every
// remaining output is a measure.
std::vector<EvaluationPart> plan_evaluation(const std::vector<OutputTraits>& outputs);

// Index into `part.outputs` of the largest of values[part.outputs[i]]; the
// first of equal ones.
int largest_output(const EvaluationPart& part, const float* values);

// Adds one case: `outputs` and `truths` are indexed by classifying
// characteristic. `threshold` is the output threshold.
void tally_case(std::vector<EvaluationPart>& parts, const float* outputs, const float* truths, float threshold);

// Cases whose predicted class was the true one (the diagonal).
uint32_t right_cases(const EvaluationPart& part);
// Cases of true class `c` (a row) and cases predicted as `c` (a column).
uint32_t true_count(const EvaluationPart& part, int c);
uint32_t predicted_count(const EvaluationPart& part, int c);
// part / whole as a percentage; returns 0 (undefined) when whole is 0.
int percentage(uint32_t part, uint32_t whole, double* out);
// Mean absolute error and root mean square error of a measure (0 with no cases).
double mean_absolute_error(const EvaluationPart& part);
double root_mean_square_error(const EvaluationPart& part);
