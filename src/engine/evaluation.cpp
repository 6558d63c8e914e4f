// The arithmetic of judging a learned network on labelled test cases.
#include "engine/evaluation.h"

#include <cmath>

// The COLUMN of a name COLUMN=VALUE, or "" when it has no '=' (or nothing
// before or after it).
static std::string column_of(const std::string& name) {
  size_t at = name.find('=');
  if (at == std::string::npos || at == 0 || at + 1 == name.size()) return "";
  return name.substr(0, at);
}

static EvaluationPart new_part(int16_t kind) {
  EvaluationPart part = {};
  part.kind = kind;
  return part;
}

static void size_matrix(EvaluationPart& part) {
  part.confusion.assign(part.classes.size() * part.classes.size(), 0);
}

// Class groups of outputs named COLUMN=VALUE that share their COLUMN, in the
// order of their first output; `taken` marks the outputs they hold.
static void column_groups(const std::vector<OutputTraits>& outputs, std::vector<EvaluationPart>& parts,
                          std::vector<int>& taken) {
  for (size_t i = 0; i < outputs.size(); i++) {
    const std::string column = column_of(outputs[i].name);
    if (column.empty() || taken[i]) continue;
    EvaluationPart part = new_part(EVAL_CLASS_GROUP);
    for (size_t j = i; j < outputs.size(); j++) {
      if (taken[j] || column_of(outputs[j].name) != column) continue;
      part.outputs.push_back((int)j);
      part.classes.push_back(outputs[j].name.substr(column.size() + 1));
    }
    if (part.outputs.size() < 2) continue;
    for (int k : part.outputs) taken[(size_t)k] = 1;
    size_matrix(part);
    parts.push_back(part);
  }
}

std::vector<EvaluationPart> plan_evaluation(const std::vector<OutputTraits>& outputs) {
  std::vector<EvaluationPart> parts;
  std::vector<int> taken(outputs.size(), 0);
  column_groups(outputs, parts, taken);
  EvaluationPart unit_range = new_part(EVAL_CLASS_GROUP);  // the other 0-to-1 outputs
  for (size_t i = 0; i < outputs.size(); i++) {
    if (taken[i] || !outputs[i].zero_to_one) continue;
    unit_range.outputs.push_back((int)i);
    unit_range.classes.push_back(outputs[i].name);
    taken[i] = 1;
  }
  if (unit_range.outputs.size() == 1) {
    unit_range.kind = EVAL_THRESHOLD;
    unit_range.classes = {"below", "at or above"};
  }
  if (!unit_range.outputs.empty()) {
    size_matrix(unit_range);
    parts.push_back(unit_range);
  }
  for (size_t i = 0; i < outputs.size(); i++) {
    if (taken[i]) continue;
    EvaluationPart measure = new_part(EVAL_MEASURE);
    measure.outputs.push_back((int)i);
    measure.classes.push_back(outputs[i].name);
    parts.push_back(measure);
  }
  return parts;
}

int largest_output(const EvaluationPart& part, const float* values) {
  int best = 0;
  for (size_t i = 1; i < part.outputs.size(); i++)
    if (values[part.outputs[i]] > values[part.outputs[(size_t)best]]) best = (int)i;
  return best;
}

static void count(EvaluationPart& part, int truth, int predicted) {
  part.confusion[(size_t)truth * part.classes.size() + (size_t)predicted]++;
}

void tally_case(std::vector<EvaluationPart>& parts, const float* outputs, const float* truths, float threshold) {
  for (EvaluationPart& part : parts) {
    part.cases++;
    const int k = part.outputs[0];
    if (part.kind == EVAL_CLASS_GROUP) {
      count(part, largest_output(part, truths), largest_output(part, outputs));
    } else if (part.kind == EVAL_THRESHOLD) {
      count(part, truths[k] >= threshold, outputs[k] >= threshold);
    } else {
      const double e = (double)outputs[k] - (double)truths[k];
      part.absolute_sum += std::fabs(e);
      part.square_sum += e * e;
    }
  }
}

uint32_t right_cases(const EvaluationPart& part) {
  uint32_t right = 0;
  for (size_t c = 0; c < part.classes.size() && !part.confusion.empty(); c++)
    right += part.confusion[c * part.classes.size() + c];
  return right;
}

uint32_t true_count(const EvaluationPart& part, int c) {
  uint32_t n = 0;
  const size_t classes = part.classes.size();
  for (size_t p = 0; p < classes; p++) n += part.confusion[(size_t)c * classes + p];
  return n;
}

uint32_t predicted_count(const EvaluationPart& part, int c) {
  uint32_t n = 0;
  const size_t classes = part.classes.size();
  for (size_t t = 0; t < classes; t++) n += part.confusion[t * classes + (size_t)c];
  return n;
}

int percentage(uint32_t part, uint32_t whole, double* out) {
  if (whole == 0) return 0;
  *out = (double)part * 100.0 / (double)whole;
  return 1;
}

double mean_absolute_error(const EvaluationPart& part) {
  return part.cases ? part.absolute_sum / part.cases : 0.0;
}

double root_mean_square_error(const EvaluationPart& part) {
  return part.cases ? std::sqrt(part.square_sum / part.cases) : 0.0;
}
