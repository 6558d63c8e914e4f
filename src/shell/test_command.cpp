// The evaluation run from the command line:
//   analog PROBLEM TEST [EXT] [--json]
// Every case of PROBLEM.tst (or PROBLEM + EXT), a file in the format of the
// sample cases that holds the true classifying values of each test case, is
// classified with the learned network as a batch run classifies it; the
// outputs are judged against the true values (engine/evaluation.h) and the
// report goes to standard output, as text or as one JSON object. A file
// larger than the cases in memory is read in segments. LEARN judges the
// network it saved through the same code (judged_report).
//
// Sections: reading and classifying; the text report; the JSON report;
// run_test_command.
#include "shell/test_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "shell/command_output.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "variant/variant.h"

static int defining_count() { return model.layer_units[0] - 1; }
static int classifying_count() { return model.layer_units[2] - 1; }

// --- Reading and classifying --------------------------------------------------

std::vector<OutputTraits> problem_output_traits() {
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

// What judging a file gave.
struct Judgement {
  std::vector<OutputTraits> traits;
  std::vector<EvaluationPart> parts;
  uint32_t cases;
};

// Reads the file of labelled cases, a segment at a time when it is
// oversize, and judges every case. Returns 1; 0 for a missing file when
// `missing_allowed`, or after the box of any other failure.
static int judge_file(const char* extension, int missing_allowed, Judgement* judgement) {
  judgement->traits = problem_output_traits();
  judgement->parts = plan_evaluation(judgement->traits);
  judgement->cases = 0;
  std::vector<float> truths((size_t)classifying_count());
  int ok = 1;
  files.show_warnings = 0;  // an oversize test file is no failure; a missing one is told below
  model.cases.contents = CONTENTS_NONE;
  segments.keep_cases_file_open = 1;
  for (;;) {
    if (!read_cases(extension)) {
      segments.keep_cases_file_open = 0;
      files.show_warnings = 1;
      if (config.load_status == LOAD_MISSING && missing_allowed) return 0;
      if (config.load_status == LOAD_MISSING)
        error_box("No characteristics file was found:", files.file_name, "", "");
      ok = 0;  // every other failure has shown its box
      break;
    }
    for (int r = 0; r < model.cases.case_count; r++) judge_case(r, judgement->parts, truths);
    judgement->cases += (uint32_t)model.cases.case_count;
    if (!model.cases.oversize || segments.last_segment_count >= 0 || model.cases.case_count == 0) break;
  }
  segments.keep_cases_file_open = 0;
  close_cases_file();
  files.show_warnings = 1;
  return ok;
}

// --- The text report -----------------------------------------------------------------

static std::string shown_percentage(uint32_t part, uint32_t whole) {
  double p;
  return percentage(part, whole, &p) ? format_text("%.2f %%", p) : "-";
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
  text += format_text("%-*s", (int)label, "");
  for (const std::string& c : part.classes) text += format_text("  %*s", (int)column, cell(c, column).c_str());
  text += "\n";
  for (size_t t = 0; t < n; t++) {
    text += format_text("%-*s", (int)label, cell(part.classes[t], label).c_str());
    for (size_t p = 0; p < n; p++) text += format_text("  %*u", (int)column, part.confusion[t * n + p]);
    text += "\n";
  }
  text += format_text("\n%-*s  %10s  %10s\n", (int)label, "Class", "Precision", "Recall");
  for (size_t c = 0; c < n; c++) {
    const uint32_t right = part.confusion[c * n + c];
    text += format_text("%-*s  %10s  %10s\n", (int)label, cell(part.classes[c], label).c_str(),
                   shown_percentage(right, predicted_count(part, (int)c)).c_str(),
                   shown_percentage(right, true_count(part, (int)c)).c_str());
  }
  return text;
}

std::string part_text(const EvaluationPart& part, const std::vector<OutputTraits>& traits) {
  const std::string names = names_of(part, traits);
  if (part.kind == EVAL_MEASURE) {
    return format_text("%s: mean absolute error %f, root mean square error %f\n", names.c_str(),
                  mean_absolute_error(part), root_mean_square_error(part));
  }
  std::string text;
  if (part.kind == EVAL_CLASS_GROUP)
    text = "Classes: " + names + "\n(predicted: the largest output; true: the largest true value)\n";
  else
    text = format_text("%s: right when the output and the true value are both below, or both\nat or above, the output threshold %g.\n",
                  names.c_str(), (double)config.output_threshold);
  const uint32_t right = right_cases(part);
  text += format_text("Accuracy: %u of %u (%s)\n\n", right, part.cases, shown_percentage(right, part.cases).c_str());
  return text + matrix_text(part);
}

static std::string file_name_of(const char* extension) { return std::string(config.problem_name) + extension; }

static std::string text_report(const char* heading, const char* extension, const Judgement& judgement) {
  std::string text = format_text("%s: %u (%s)\n", heading, judgement.cases, file_name_of(extension).c_str());
  for (const EvaluationPart& part : judgement.parts) {
    if (judgement.cases == 0) break;
    text += "\n" + part_text(part, judgement.traits);
  }
  return text;
}

int judged_report(const char* extension, const char* heading, int missing_allowed, std::string* report) {
  Judgement judgement;
  if (!judge_file(extension, missing_allowed, &judgement)) return 0;
  *report = text_report(heading, extension, judgement);
  return 1;
}

// --- The JSON report -------------------------------------------------------------------

// The length of the well-formed UTF-8 sequence at p (end: one past the
// text), or 0 when the byte there begins none.
static size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if ((size_t)(end - p) < n || p[1] < low || p[1] > high) return 0;
  for (size_t k = 2; k < n; k++)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return n;
}

void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  const unsigned char* p = (const unsigned char*)text.data();
  const unsigned char* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    const size_t n = utf8_sequence(p, end);
    if (n == 0) {
      out += "\\ufffd";
      p++;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\', out += (char)c;
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c < 0x20 || c == 0x7F) out += format_text("\\u%04x", c);
    else out.append((const char*)p, n);
    p += n;
  }
  out += '"';
}

// The shortest text that reads back as `value`; null for what JSON cannot hold.
static std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  for (int digits = 1; digits < 17; digits++) {
    std::string text = format_text("%.*g", digits, value);
    if (std::strtod(text.c_str(), nullptr) == value) return text;
  }
  return format_text("%.17g", value);
}

// The shortest text that reads back as the 32-bit real `value` (the output
// threshold 0.3 is "0.3", not the digits of its double).
static std::string json_float(float value) {
  if (!std::isfinite(value)) return "null";
  for (int digits = 1; digits < 9; digits++) {
    std::string text = format_text("%.*g", digits, (double)value);
    if (std::strtof(text.c_str(), nullptr) == value) return text;
  }
  return format_text("%.9g", (double)value);
}

// part / whole, or null when whole is 0 (the "-" of the text).
static std::string json_fraction(uint32_t part, uint32_t whole) {
  return whole ? json_number((double)part / (double)whole) : "null";
}

static std::string json_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); i++) {
    if (i) out += ",";
    append_json_string(out, names[i]);
  }
  return out + "]";
}

// The members of a class group or a threshold part, without the braces.
static std::string json_class_members(const EvaluationPart& part, const std::vector<OutputTraits>& traits) {
  std::vector<std::string> outputs;
  for (int k : part.outputs) outputs.push_back(traits[(size_t)k].name);
  const size_t n = part.classes.size();
  std::string out = "\"outputs\":" + json_names(outputs);
  if (part.kind == EVAL_THRESHOLD) out += ",\"threshold\":" + json_float(config.output_threshold);
  const uint32_t right = right_cases(part);
  out += format_text(",\"right\":%u,\"accuracy\":", right) + json_fraction(right, part.cases);
  out += ",\"classes\":" + json_names(part.classes) + ",\"confusion\":[";
  for (size_t t = 0; t < n; t++) {
    out += t ? ",[" : "[";
    for (size_t p = 0; p < n; p++) out += format_text(p ? ",%u" : "%u", part.confusion[t * n + p]);
    out += "]";
  }
  std::string precision = "[", recall = "[";
  for (size_t c = 0; c < n; c++) {
    const uint32_t hits = part.confusion[c * n + c];
    precision += (c ? "," : "") + json_fraction(hits, predicted_count(part, (int)c));
    recall += (c ? "," : "") + json_fraction(hits, true_count(part, (int)c));
  }
  return out + "],\"precision\":" + precision + "],\"recall\":" + recall + "]";
}

// One object: the file and its cases; the first class group (or threshold
// part) at the top, any further ones in "more_groups"; the errors of the
// measures by characteristic in "mae" and "rmse". Only "file" and "cases"
// for a file without cases, as the text gives only its first line.
static std::string json_report(const char* extension, const Judgement& judgement) {
  std::string out = "{\"file\":";
  append_json_string(out, file_name_of(extension));
  out += format_text(",\"cases\":%u", judgement.cases);
  std::string more, mae, rmse;
  int groups = 0;
  for (const EvaluationPart& part : judgement.parts) {
    if (judgement.cases == 0) break;
    if (part.kind == EVAL_MEASURE) {
      std::string name;
      append_json_string(name, judgement.traits[(size_t)part.outputs[0]].name);
      mae += (mae.empty() ? "" : ",") + name + ":" + json_number(mean_absolute_error(part));
      rmse += (rmse.empty() ? "" : ",") + name + ":" + json_number(root_mean_square_error(part));
    } else if (groups++ == 0) {
      out += "," + json_class_members(part, judgement.traits);
    } else {
      more += (more.empty() ? "{" : ",{") + json_class_members(part, judgement.traits) + "}";
    }
  }
  if (!more.empty()) out += ",\"more_groups\":[" + more + "]";
  if (!mae.empty()) out += ",\"mae\":{" + mae + "},\"rmse\":{" + rmse + "}";
  return out + "}\n";
}

// --- run_test_command -----------------------------------------------------------------

int make_test_report(const char* extension, std::string* text, uint32_t* cases) {
  *cases = 0;
  if (!model.learned || model.layer_units[0] < 2 || model.layer_units[2] < 2) return 0;
  Judgement judgement;
  if (!judge_file(extension, 0, &judgement)) return 0;
  *cases = judgement.cases;
  *text = text_report("Test cases", extension, judgement);
  return 1;
}

struct TestOptions {
  int json;  // --json: the report as one JSON object
};

static int take_json(const char*, void* into) {
  ((TestOptions*)into)->json = 1;
  return 1;
}

static const CommandOption test_options[] = {{"--json", nullptr, take_json}};

static std::string test_usage() {
  return format_text("Usage: %1$s PROBLEM TEST [EXT] [--json]\n"
                "  classifies the test cases of PROBLEM.tst (or PROBLEM followed by EXT) and\n"
                "  reports how many are right; --json gives the report as one JSON object.\n",
                version_word);
}

int run_test_command(int argc, char** argv) {
  const std::string usage = test_usage();
  const CommandSyntax syntax = {"TEST", usage.c_str(), test_options, 1, 1};
  TestOptions options = {0};
  const char* extension = ".tst";
  parse_command_line(syntax, argc, argv, &options, &extension);
  if (!usable_extension(extension)) {
    char shown[64];
    const std::string reason = std::string("the extension '") + printable_name(extension, shown, sizeof shown) +
                               "' cannot be added to the problem name: an extension has at most 4\n"
                               "characters, holds no '/' and no control character, and is not \".\" or \"..\"";
    usage_failure(syntax, reason.c_str());
  }
  load_problem();  // a missing or unfit network file ended the run at its box
  if (!model.learned || model.layer_units[0] < 2 || model.layer_units[2] < 2) leave_program(1);
  Judgement judgement;
  if (!judge_file(extension, 0, &judgement)) leave_program(1);  // after its box
  if (options.json) report_text(json_report(extension, judgement).c_str());
  else report_text(text_report("Test cases", extension, judgement).c_str());
  return 0;
}
