// utility classify: the rows of a CSV file through the problem's network.
//
// The numbers must be those of a batch run, so a batch run makes them: the
// defining values of every row go into a batch input file beside the
// problem, the problem's own program classifies it into an output file,
// and the output lines are joined to the rows of the CSV file. Both files
// have names no file of the directory has, and are removed afterwards.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "problem/config.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/csv.h"
#include "utility/problem_files.h"

// Where a defining characteristic's value comes from: a column of its own
// name, or, for a characteristic named COLUMN=VALUE, whether the column
// COLUMN holds VALUE (the form the import makes of categorical columns).
struct Source {
  int column;         // index in the CSV header
  std::string value;  // categorical: the value that makes it 1; empty for a number
  int category;       // 1 for the COLUMN=VALUE form
};

struct Classify {
  const char* data;
  CsvReader csv{};
  std::vector<std::string> header;
  std::vector<Source> sources;
  std::string input_ext, output_ext;  // the batch files: problem name + these
  long rows = 0;
};

static int find_column(const Classify& cl, const std::string& name) {
  for (int c = 0; c < (int)cl.header.size(); c++)
    if (cl.header[c] == name) return c;
  return -1;
}

static int map_sources(Classify& cl) {
  for (int k = 0; k < problem.inputs; k++) {
    std::string name = characteristic_name(k);
    int column = find_column(cl, name);
    if (column >= 0) {
      cl.sources.push_back({column, "", 0});
      continue;
    }
    size_t eq = name.find('=');
    if (eq != std::string::npos && (column = find_column(cl, name.substr(0, eq))) >= 0) {
      cl.sources.push_back({column, name.substr(eq + 1), 1});
      continue;
    }
    return fail("%s has no column for the defining characteristic \"%s\"", cl.data, name.c_str());
  }
  return 1;
}

static int read_header(Classify& cl) {
  if (csv_read(&cl.csv) != CSV_RECORD) return fail("%s: there is no header row", cl.data);
  for (int c = 0; c < cl.csv.field_count; c++) {
    size_t n;
    const char* p = csv_trimmed(&cl.csv, c, &n);
    cl.header.emplace_back(p, n);
  }
  return 1;
}

// The next row, checked for its field count. 1, 0 at the end, -1 after an error.
static int next_row(Classify& cl) {
  int got = csv_read(&cl.csv);
  if (got == CSV_END) return 0;
  if (got != CSV_RECORD) return fail("%s:%ld: the row cannot be read (an unclosed quote?)", cl.data, cl.csv.line), -1;
  if (cl.csv.field_count != (int)cl.header.size())
    return fail("%s:%ld: the row has %d fields where the header has %d", cl.data, cl.csv.line, cl.csv.field_count,
                (int)cl.header.size()), -1;
  return 1;
}

// The batch input line of the current row: the defining values in order.
static int append_inputs(Classify& cl, std::string& line) {
  for (int k = 0; k < problem.inputs; k++) {
    const Source& s = cl.sources[k];
    size_t n;
    const char* p = csv_trimmed(&cl.csv, s.column, &n);
    if (missing_value(p, n))
      return fail("%s:%ld: column %s: the value is missing", cl.data, cl.csv.line, cl.header[s.column].c_str());
    if (s.category) {
      line += (n == s.value.size() && std::memcmp(p, s.value.data(), n) == 0) ? "1 " : "0 ";
      continue;
    }
    double v;
    if (!parse_number(p, n, &v))
      return fail("%s:%ld: column %s: \"%.*s\" is not a number", cl.data, cl.csv.line, cl.header[s.column].c_str(),
                  (int)n, p);
    if (problem.binary && v != 0.0 && v != 1.0)
      return fail("%s:%ld: column %s: a binary problem takes only 0 and 1", cl.data, cl.csv.line,
                  cl.header[s.column].c_str());
    if (n <= 31) line.append(p, n);
    else line += std::to_string(v);
    line += ' ';
  }
  line += '\n';
  return 1;
}

// Two extensions of at most four characters that no file of the problem has.
static int choose_batch_files(Classify& cl) {
  for (int n = 0; n < 100; n++) {
    char in[8], out[8];
    std::snprintf(in, sizeof in, ".u%02d", n);
    std::snprintf(out, sizeof out, ".v%02d", n);
    if (pf_exists((std::string(problem.name) + in).c_str()) || pf_exists((std::string(problem.name) + out).c_str()))
      continue;
    cl.input_ext = in;
    cl.output_ext = out;
    return 1;
  }
  return fail("no free name for the batch files of %s (.u00 to .u99 all exist)", problem.name);
}

static void remove_batch_files(const Classify& cl) {
  if (cl.input_ext.empty()) return;
  pf_remove((std::string(problem.name) + cl.input_ext).c_str());
  pf_remove((std::string(problem.name) + cl.output_ext).c_str());
}

static int write_batch_input(Classify& cl) {
  std::string name = std::string(problem.name) + cl.input_ext;
  PFile* f = pf_open(name.c_str(), PF_WRITE_SAFE);
  if (!f) return fail("%s cannot be written: check that the directory is writable", name.c_str());
  std::string line;
  int got;
  while ((got = next_row(cl)) > 0) {
    line.clear();
    if (!append_inputs(cl, line)) {
      pf_discard(f);
      return 0;
    }
    if (!write_text(f, line)) break;
    cl.rows++;
  }
  if (got < 0) {
    pf_discard(f);
    return 0;
  }
  if (got > 0 || !pf_close(f)) return fail("%s could not be written: check that there is space on the disk", name.c_str());
  return 1;
}

static int run_batch(const Classify& cl) {
  std::string program = variant_program(problem.binary);
  std::vector<std::string> args = {problem.binary ? "binary" : "analog", problem.name, "BATCH", cl.input_ext,
                                   cl.output_ext};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = -1;
  if (!run_program_for_result(program.c_str(), argv.data(), utility_output.child_output, &status))
    return fail("the program %s could not be started", program.empty() ? "analog" : program.c_str());
  if (status != 0)
    return fail("the batch run of %s failed (%s)", problem.name,
                utility_output.child_output ? "its message follows" : "its message is above");
  return 1;
}

// Reads one output line of the batch run into `text` (without its line end).
static int read_output_line(PFile* f, std::string& text) {
  text.clear();
  int c;
  while ((c = pf_getc(f)) >= 0 && c != '\n') text += (char)c;
  return c >= 0 || !text.empty();
}

static void append_answers(std::string& line, const std::string& output, const Answers& answers) {
  std::vector<float> values;
  const char* p = output.c_str();
  for (int c = 0; c < problem.outputs; c++) {
    while (*p == ' ') p++;
    const char* start = p;
    while (*p && *p != ' ') p++;
    line += ',';
    line.append(start, (size_t)(p - start));
    values.push_back(std::strtof(start, nullptr));
  }
  if (answers.kind == ANSWER_CLASSES) {
    int best = predicted_class(values.data(), (int)values.size());
    line += ',';
    if (best >= 0) append_csv_field(line, answers.classes[best].c_str(), answers.classes[best].size(), ',');
  } else if (answers.kind == ANSWER_YES_NO) {
    line += values[0] >= config.output_threshold ? ",1" : ",0";
  }
}

// The second pass over the CSV file, joined line by line to the output file.
static int write_result(Classify& cl, PFile* out) {
  Answers answers = classifying_answers();
  std::string line;
  for (int c = 0; c < (int)cl.header.size(); c++) {
    if (c) line += ',';
    append_csv_field(line, cl.header[c].c_str(), cl.header[c].size(), ',');
  }
  for (int k = problem.inputs; k < problem.inputs + problem.outputs; k++) {
    line += ',';
    append_csv_field(line, characteristic_name(k), std::strlen(characteristic_name(k)), ',');
  }
  if (answers.kind != ANSWER_NUMBERS) line += ",predicted";
  line += '\n';
  if (!write_text(out, line)) return 0;
  if (cl.rows == 0) return 1;
  std::string name = std::string(problem.name) + cl.output_ext;
  PFile* results = pf_open(name.c_str(), PF_READ_TEXT);
  if (!results) return fail("the batch run left no output file %s", name.c_str());
  if (!csv_rewind(&cl.csv) || csv_read(&cl.csv) != CSV_RECORD) {
    pf_close(results);
    return fail("%s: the file could not be read again", cl.data);
  }
  std::string output;
  int ok = 1;
  for (long r = 0; ok && r < cl.rows; r++) {
    if (next_row(cl) <= 0 || !read_output_line(results, output)) {
      ok = fail("%s changed while it was classified", cl.data);
      break;
    }
    line.clear();
    for (int c = 0; c < cl.csv.field_count; c++) {
      if (c) line += ',';
      append_csv_field(line, csv_field(&cl.csv, c), csv_field_length(&cl.csv, c), ',');
    }
    append_answers(line, output, answers);
    line += '\n';
    ok = write_text(out, line);
  }
  pf_close(results);
  return ok;
}

static int classify_steps(Classify& cl, const char* out_name, PFile* standard_output) {
  if (!csv_open(&cl.csv, cl.data, 0)) return fail("%s cannot be opened: %s", cl.data, std::strerror(errno));
  if (!read_header(cl) || !map_sources(cl) || !choose_batch_files(cl) || !write_batch_input(cl)) return 0;
  if (cl.rows > 0 && !run_batch(cl)) return 0;
  PFile* out = out_name ? pf_open_typed(out_name, PF_WRITE_SAFE) : standard_output;
  if (!out) return fail("%s cannot be written", out_name);
  int ok = write_result(cl, out);
  if (!out_name) return ok;
  if (!ok) {
    pf_discard(out);
    return 0;
  }
  return pf_close(out) ? 1 : fail("%s could not be written: check that there is space on the disk", out_name);
}

int run_classify(const char* problem_name, const char* data, const char* out_name, PFile* standard_output) {
  if (!open_locked_problem(problem_name)) return 0;
  Classify cl;
  cl.data = data;
  int ok = classify_steps(cl, out_name, standard_output);
  remove_batch_files(cl);
  csv_close(&cl.csv);
  close_problem();
  return ok;
}
