// The evaluation run from the command line:
//   analog PROBLEM TEST [EXT]
// Every case of PROBLEM.tst (or PROBLEM + EXT), a file in the format of the
// sample cases that holds the true classifying values of each test case, is
// classified with the learned network as a batch run classifies it; the
// outputs are judged against the true values (engine/evaluation.h) and the
// report goes to standard output. A file larger than the cases in memory is
// read in segments.
//
// Sections: reading and classifying; the report; run_test_command.
#include "shell/test_command.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/evaluation.h"
#include "engine/forward.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "platform/system.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "variant/variant.h"

static int defining_count() { return model.layer_units[0] - 1; }
static int classifying_count() { return model.layer_units[2] - 1; }

// --- Reading and classifying --------------------------------------------------

static std::vector<OutputTraits> output_traits() {
  std::vector<OutputTraits> traits;
  const int first = defining_count() + 1;  // the line after the separator
  for (int k = 0; k < classifying_count(); k++) {
    const int line = first + k;
    int zero_to_one = 1;
    if constexpr (is_analog) zero_to_one = config.minimums[line] == 0.0f && config.maximums[line] == 1.0f;
    traits.push_back(OutputTraits{config.names[line], zero_to_one});
  }
  return traits;
}

// Classifies case row `r` of the CaseStore as the batch run classifies its
// input lines, and tallies its outputs against its true values.
static void judge_case(int r, std::vector<EvaluationPart>& parts, std::vector<float>& truths) {
  const CaseValue* row = case_row(r);
  const int inputs = defining_count(), outputs = classifying_count();
  for (int j = 0; j < inputs; j++) {
    if constexpr (is_binary) config.line_marks[j] = row[j] != 0;
    else config.line_values[j] = row[j];
  }
  classify_case(config.line_marks);
  for (int k = 0; k < outputs; k++) truths[(size_t)k] = (float)row[inputs + k];
  tally_case(parts, config.line_values + inputs + 1, truths.data(), config.output_threshold);
}

// Reads the test file, a segment at a time when it is oversize, and judges
// every case. Returns 1 with *cases set to the cases read, 0 after the box
// of a failure.
static int judge_file(const char* extension, std::vector<EvaluationPart>& parts, uint32_t* cases) {
  std::vector<float> truths((size_t)classifying_count());
  int ok = 1;
  *cases = 0;
  files.show_warnings = 0;  // an oversize test file is no failure; a missing one is told below
  model.cases.contents = CONTENTS_NONE;
  segments.keep_cases_file_open = 1;
  for (;;) {
    if (!read_cases(extension)) {
      if (config.load_status == LOAD_MISSING)
        error_box("No characteristics file was found:", files.file_name, "", "");
      ok = 0;  // every other failure has shown its box
      break;
    }
    for (int r = 0; r < model.cases.case_count; r++) judge_case(r, parts, truths);
    *cases += (uint32_t)model.cases.case_count;
    if (!model.cases.oversize || segments.last_segment_count >= 0 || model.cases.case_count == 0) break;
  }
  segments.keep_cases_file_open = 0;
  close_cases_file();
  files.show_warnings = 1;
  return ok;
}

// --- The report -------------------------------------------------------------------

static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
static std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

static std::string shown_percentage(uint32_t part, uint32_t whole) {
  double p;
  return percentage(part, whole, &p) ? format("%.2f %%", p) : "-";
}

// A class name cut to `width` characters.
static std::string cell(const std::string& name, size_t width) { return name.substr(0, width); }

static std::string names_of(const EvaluationPart& part, const std::vector<OutputTraits>& traits) {
  std::string text;
  for (size_t i = 0; i < part.outputs.size(); i++)
    text += (i ? ", " : "") + traits[(size_t)part.outputs[i]].name;
  return text;
}

// Rows true classes, columns predicted classes, then precision and recall.
static std::string matrix_text(const EvaluationPart& part) {
  const size_t n = part.classes.size();
  size_t label = 5, column = 5;
  for (const std::string& c : part.classes) {
    label = std::max(label, std::min(c.size(), (size_t)20));
    column = std::max(column, std::min(c.size(), (size_t)16));
  }
  std::string text = "Confusion matrix (rows: true class, columns: predicted class)\n";
  text += format("%-*s", (int)label, "");
  for (const std::string& c : part.classes) text += format("  %*s", (int)column, cell(c, column).c_str());
  text += "\n";
  for (size_t t = 0; t < n; t++) {
    text += format("%-*s", (int)label, cell(part.classes[t], label).c_str());
    for (size_t p = 0; p < n; p++) text += format("  %*u", (int)column, part.confusion[t * n + p]);
    text += "\n";
  }
  text += format("\n%-*s  %10s  %10s\n", (int)label, "Class", "Precision", "Recall");
  for (size_t c = 0; c < n; c++) {
    const uint32_t right = part.confusion[c * n + c];
    text += format("%-*s  %10s  %10s\n", (int)label, cell(part.classes[c], label).c_str(),
                   shown_percentage(right, predicted_count(part, (int)c)).c_str(),
                   shown_percentage(right, true_count(part, (int)c)).c_str());
  }
  return text;
}

static std::string part_text(const EvaluationPart& part, const std::vector<OutputTraits>& traits) {
  const std::string names = names_of(part, traits);
  if (part.kind == EVAL_MEASURE) {
    return format("%s: mean absolute error %f, root mean square error %f\n", names.c_str(),
                  mean_absolute_error(part), root_mean_square_error(part));
  }
  std::string text;
  if (part.kind == EVAL_CLASS_GROUP)
    text = "Classes: " + names + "\n(predicted: the largest output; true: the largest true value)\n";
  else
    text = format("%s: right when the output and the true value are both below, or both\nat or above, the output threshold %g.\n",
                  names.c_str(), (double)config.output_threshold);
  const uint32_t right = right_cases(part);
  text += format("Accuracy: %u of %u (%s)\n\n", right, part.cases, shown_percentage(right, part.cases).c_str());
  return text + matrix_text(part);
}

static std::string report(const char* extension, uint32_t cases, const std::vector<EvaluationPart>& parts,
                          const std::vector<OutputTraits>& traits) {
  std::string text = format("Test cases: %u (%s%s)\n", cases, config.problem_name, extension);
  for (const EvaluationPart& part : parts) {
    if (cases == 0) break;
    text += "\n" + part_text(part, traits);
  }
  return text;
}

// --- run_test_command -----------------------------------------------------------------

int make_test_report(const char* extension, std::string* text, uint32_t* cases) {
  *cases = 0;
  if (!model.learned || model.layer_units[0] < 2 || model.layer_units[2] < 2) return 0;
  std::vector<OutputTraits> traits = output_traits();
  std::vector<EvaluationPart> parts = plan_evaluation(traits);
  if (!judge_file(extension, parts, cases)) return 0;
  *text = report(extension, *cases, parts, traits);
  return 1;
}

int run_test_command(const char* extension, int extra_arguments) {
  if (extra_arguments > 0)
    error_box("A test run takes one file extension at most:", "analog PROBLEM TEST [EXT]",
              "The test cases are read from PROBLEM.tst, or from", " PROBLEM followed by EXT.");
  load_problem();  // a missing or unfit network file ended the run at its box
  std::string text;
  uint32_t cases;
  if (!make_test_report(extension, &text, &cases)) leave_program(1);  // after its box, if any
  write_stdout(text.c_str());
  return 0;
}
