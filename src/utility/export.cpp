// utility export: the cases of a characteristics file as CSV.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/cases_file.h"
#include "files/file_services.h"
#include "problem/model.h"
#include "platform/pfile.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/problem_files.h"

static void append_header(std::string& line, const std::vector<Prediction>& predicted) {
  for (int k = 0; k < problem.inputs + problem.outputs; k++) {
    if (k) line += ',';
    const char* name = characteristic_name(k);
    append_csv_field(line, name, std::strlen(name), ',');
  }
  for (const Prediction& p : predicted) {
    line += ',';
    append_csv_field(line, p.name.data(), p.name.size(), ',');
  }
  line += '\n';
}

static void append_case(std::string& line, const CaseValue* row, const std::vector<Prediction>& predicted) {
  int count = problem.inputs + problem.outputs;
  static std::vector<float> outputs;
  for (int k = 0; k < count; k++) {
    if (k) line += ',';
    float v = (float)row[k];
    if (problem.binary) line += v != 0.0f ? '1' : '0';
    else append_float(line, v);
  }
  if (!predicted.empty()) outputs.assign(row + problem.inputs, row + problem.inputs + problem.outputs);
  for (const Prediction& p : predicted) {
    const int label = predicted_label(p, outputs.data());
    line += ',';
    if (label >= 0) append_csv_field(line, p.labels[(size_t)label].data(), p.labels[(size_t)label].size(), ',');
  }
  line += '\n';
}

// Every segment of the file, from the first, one after the other.
static int export_cases(const char* extension, PFile* out, const std::vector<Prediction>& predicted) {
  std::string line;
  if (!read_cases(extension)) return fail("%s could not be read", problem_file_name(extension));
  for (;;) {
    for (int r = 0; r < model.cases.case_count; r++) {
      line.clear();
      append_case(line, case_row(r), predicted);
      if (!write_text(out, line)) return 0;
    }
    if (!model.cases.oversize || segments.last_segment_count >= 0) return 1;
    if (!read_cases(extension)) return fail("%s could not be read", problem_file_name(extension));
  }
}

int run_export(const char* problem_name, const char* which, const char* out_name, int force, PFile* standard_output) {
  if (std::strcmp(which, "chr") != 0 && std::strcmp(which, "cls") != 0 && std::strcmp(which, "tst") != 0)
    return fail("export takes chr, cls or tst, not \"%s\"", which);
  if (to_standard_output(out_name, standard_output)) out_name = nullptr;
  if (!open_locked_problem(problem_name)) return 0;
  if (out_name && !may_replace_output(out_name, force)) return close_problem(), 0;
  std::string extension = std::string(".") + which;
  std::string file = std::string(problem.name) + extension;
  if (!pf_exists(file.c_str())) {
    close_problem();
    return fail("the problem %s has no file %s", problem.name, file.c_str());
  }
  // The stored answers of the classification file pick their classes.
  const std::vector<Prediction> predicted =
      std::strcmp(which, "cls") == 0 ? predictions(0) : std::vector<Prediction>();
  PFile* out = out_name ? pf_open_typed(out_name, PF_WRITE_SAFE) : standard_output;
  if (!out) {
    close_problem();
    return fail("%s cannot be written", out_name);
  }
  std::string header;
  append_header(header, predicted);
  int ok = write_text(out, header) && export_cases(extension.c_str(), out, predicted);
  if (out_name) {
    if (ok) ok = pf_close(out);
    else pf_discard(out);
  }
  close_problem();
  if (!ok) return fail("%s could not be written in full", out_name ? out_name : "the standard output");
  return 1;
}
