// utility classify: the rows of a CSV file through the problem's network,
// as a stream.
//
// Each row's defining values are stored and classified by the batch run's
// own steps (files/batch.h), so the numbers are those `analog PROBLEM
// BATCH` gives on the same values, digit for digit. The rows go through a
// block at a time: a block is read, classified and written before the next
// one is read, so that memory does not grow with the file and nothing is
// written beside the problem. A block ends after BLOCK_ROWS rows, or
// earlier when the input has nothing more buffered (a pipe whose writer is
// slow gets its answers without waiting for a full block).
//
// What is written: the header first, the columns of the input followed by
// the classifying characteristics and the predictions it does not hold;
// then every row in the same columns. A column of the input named after a
// classifying characteristic or a prediction (the output of an earlier
// classify, an exported test file) takes the new value in its place.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/batch.h"
#include "files/value_scan.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/csv.h"
#include "utility/problem_files.h"

static constexpr int BLOCK_ROWS = 256;
static constexpr size_t WRITE_AT = 256 * 1024;  // output bytes collected before a write

// Where a defining characteristic's value comes from: a column of its own
// name, or, for a characteristic named COLUMN=VALUE, whether the column
// COLUMN holds VALUE (the form the import makes of categorical columns).
struct Source {
  int column;         // index in the CSV header
  std::string value;  // categorical: the value that makes it 1; empty for a number
  int category;       // 1 for the COLUMN=VALUE form
};

// What a column of the output holds: a column of the input kept as it is
// (KEPT), classifying characteristic k (0 .. O-1), or prediction p (O + p).
static constexpr int KEPT = -1;

// What number_of says of a column that feeds no number alone.
static constexpr int NO_INPUT = -1, OTHER_INPUTS = -2;

// Where a row's text is: in the read buffer (until the next refill, which
// comes only after the block is written), or in the block's own copy.
struct RowText {
  const char* text;  // in the read buffer, or null: at `at` in Classify::kept
  size_t at;
  size_t length;
};

struct Classify {
  const char* data;
  CsvReader csv{};
  std::vector<std::string> header;
  std::vector<Source> sources;
  // The defining characteristics each input column feeds: inputs_of[c] ..
  // inputs_of[c + 1] - 1 index column_inputs; number_of[c] is the one it
  // feeds as a number, NO_INPUT when it feeds none, OTHER_INPUTS else.
  std::vector<int> inputs_of, column_inputs, number_of;
  std::vector<Prediction> predicted;
  std::vector<int> roles;  // per input column: KEPT or what replaces it
  std::vector<int> added;  // the columns after the input's, as roles: outputs, then predictions
  size_t added_outputs = 0;  // how many of them are outputs
  int replacing = 0;       // some input column is replaced
  PFile* out = nullptr;
  // The block: its rows' defining values and outputs, and their text.
  int rows = 0;
  std::vector<float> values, outputs;  // BLOCK_ROWS x I, BLOCK_ROWS x O
  RowText texts[BLOCK_ROWS];           // each row's fields as CSV, joined by commas
  std::string kept;                    // the text of the rows read by the general reader
  int buffer_rows = 0;                 // rows whose text lies in the read buffer
  std::vector<uint32_t> field_ends;    // replacing: end of every field's text in its row
  std::vector<double> numbers;         // the defining values of the row being read
  std::vector<std::vector<std::string>> labels;  // each prediction's labels as CSV fields
  size_t role_room = 0;                // most bytes the outputs add to a line
  std::vector<char> text;              // output waiting to be written: its first `used` bytes
  size_t used = 0;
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
  for (int c = 0; c < (int)cl.header.size(); c++) {
    const int first = (int)cl.column_inputs.size();
    cl.inputs_of.push_back(first);
    for (int k = 0; k < problem.inputs; k++)
      if (cl.sources[k].column == c) cl.column_inputs.push_back(k);
    const int count = (int)cl.column_inputs.size() - first;
    cl.number_of.push_back(count == 0 ? NO_INPUT
                           : count == 1 && !cl.sources[cl.column_inputs[first]].category ? cl.column_inputs[first]
                                                                                        : OTHER_INPUTS);
  }
  cl.inputs_of.push_back((int)cl.column_inputs.size());
  return 1;
}

// Which input columns the outputs replace, and which columns follow them.
static void map_outputs(Classify& cl) {
  const int outputs = problem.outputs;
  std::vector<int> present(outputs + cl.predicted.size(), 0);
  cl.roles.assign(cl.header.size(), KEPT);
  for (int c = 0; c < (int)cl.header.size(); c++) {
    for (int k = 0; k < outputs && cl.roles[c] == KEPT; k++)
      if (cl.header[c] == characteristic_name(problem.inputs + k)) cl.roles[c] = k;
    for (size_t p = 0; p < cl.predicted.size() && cl.roles[c] == KEPT; p++)
      if (cl.header[c] == cl.predicted[p].name) cl.roles[c] = outputs + (int)p;
    if (cl.roles[c] != KEPT) {
      present[cl.roles[c]] = 1;
      cl.replacing = 1;
    }
  }
  for (int role = 0; role < (int)present.size(); role++) {
    if (present[role]) continue;
    cl.added.push_back(role);
    if (role < outputs) cl.added_outputs++;
  }
}

static int read_header(Classify& cl) {
  int got = csv_read(&cl.csv);
  if (got == CSV_READ_ERROR) return fail("%s: the file could not be read", cl.data);
  if (got != CSV_RECORD) return fail("%s: there is no header row", cl.data);
  for (int c = 0; c < cl.csv.field_count; c++) {
    size_t n;
    const char* p = csv_trimmed(&cl.csv, c, &n);
    cl.header.emplace_back(p, n);
  }
  return 1;
}

// Room for n more bytes of output; returns where they go.
static char* room(Classify& cl, size_t n) {
  if (cl.used + n > cl.text.size()) cl.text.resize(std::max(cl.text.size() * 2, cl.used + n));
  return cl.text.data() + cl.used;
}

static void append_text(Classify& cl, const std::string& text) {
  std::memcpy(room(cl, text.size()), text.data(), text.size());
  cl.used += text.size();
}

static void append_header(Classify& cl) {
  std::string line;
  for (size_t c = 0; c < cl.header.size(); c++) {
    if (c) line += ',';
    append_csv_field(line, cl.header[c].data(), cl.header[c].size(), ',');
  }
  for (int role : cl.added) {
    const std::string name = role < problem.outputs ? std::string(characteristic_name(problem.inputs + role))
                                                    : cl.predicted[(size_t)(role - problem.outputs)].name;
    line += ',';
    append_csv_field(line, name.data(), name.size(), ',');
  }
  line += '\n';
  append_text(cl, line);
}

// The next row, checked for its field count. 1, 0 at the end, -1 after an error.
static int next_row(Classify& cl) {
  int got = csv_read(&cl.csv);
  if (got == CSV_END) return 0;
  if (got == CSV_READ_ERROR) return fail("%s: the file could not be read", cl.data), -1;
  if (got != CSV_RECORD) return fail("%s:%ld: the row cannot be read (an unclosed quote?)", cl.data, cl.csv.line), -1;
  if (cl.csv.field_count != (int)cl.header.size())
    return fail("%s:%ld: the row has %d fields where the header has %d", cl.data, cl.csv.line, cl.csv.field_count,
                (int)cl.header.size()), -1;
  return 1;
}

// Defining value k of the current row by the general rules: blanks around
// it, a categorical column, any number syntax. Returns 1, or 0 after the
// message of a value that cannot be one.
static int take_value(Classify& cl, int k, double* v) {
  const Source& s = cl.sources[k];
  size_t n;
  const char* p = csv_trimmed(&cl.csv, s.column, &n);
  const char* column = cl.header[s.column].c_str();
  if (missing_value(p, n)) return fail("%s:%ld: column %s: the value is missing", cl.data, cl.csv.line, column);
  if (s.category) {
    *v = n == s.value.size() && std::memcmp(p, s.value.data(), n) == 0 ? 1.0 : 0.0;
    return 1;
  }
  if (!parse_number(p, n, v))
    return fail("%s:%ld: column %s: \"%.*s\" is not a number", cl.data, cl.csv.line, column, (int)n, p);
  if (problem.binary && *v != 0.0 && *v != 1.0)
    return fail("%s:%ld: column %s: a binary problem takes only 0 and 1", cl.data, cl.csv.line, column);
  return 1;
}

// The defining values of the current row, stored as the batch run stores
// the values it reads. Returns 1, or 0 after the message of a bad value.
// The common field, a plain decimal with nothing around it, is converted
// in one pass (the terminator after it stops plain_decimal).
static int take_values(Classify& cl, float* row) {
  const int inputs = problem.inputs;
  const bool binary = problem.binary;
  const char* const text = cl.csv.text;
  const uint32_t* const starts = cl.csv.starts;
  double* numbers = cl.numbers.data();
  for (int k = 0; k < inputs; k++) {
    const Source& s = cl.sources[k];
    if (!s.category) {
      const char* p = text + starts[s.column];
      const char* end = text + starts[s.column + 1] - 1;
      if (plain_decimal(p, &numbers[k]) == end && (!binary || numbers[k] == 0.0 || numbers[k] == 1.0)) continue;
    }
    if (!take_value(cl, k, &numbers[k])) return 0;
  }
  int why;
  const int refused = batch_values(row, numbers, inputs, &why);
  if (refused < 0) return 1;
  size_t n;
  const char* p = csv_trimmed(&cl.csv, cl.sources[refused].column, &n);
  return fail("%s:%ld: column %s: %.*s is out of range: a value is 0 or of a magnitude from 1E-35 to 1E+35", cl.data,
              cl.csv.line, cl.header[cl.sources[refused].column].c_str(), (int)n, p);
}

// The values of the line, stored as the batch run stores them, and
// (replacing) the ends of its fields; 0 when the line is not of the
// common form. Every value is in range by construction (plain_decimal,
// and 0 or 1 for a category), as for the batch run's plain tokens, so each
// goes straight to the batch run's store.
template <bool Binary>
static int plain_values(Classify& cl, float* row, const char* line, size_t length) {
  const char* const end = line + length;  // the line end: a readable byte, no digit or point
  const int fields = (int)cl.header.size();
  const int* number_of = cl.number_of.data();
  const char* p = line;
  for (int c = 0; c < fields; c++) {
    const char* q;
    if (const int k = number_of[c]; k >= 0) {
      // A number alone: its digits end the field.
      double v;
      q = plain_decimal(p, &v);
      if (!q || (q != end && *q != ',') || (Binary && v != 0.0 && v != 1.0)) return 0;
      batch_store<Binary>(row, k, v);
    } else {
      // Its end, and no quote, CR or NUL byte in it (a number stops at any).
      for (q = p; q < end && *q != ','; q++)
        if (*q == '"' || *q == '\r' || *q == '\0') return 0;
      for (int i = cl.inputs_of[c]; i < cl.inputs_of[c + 1]; i++) {
        const int k = cl.column_inputs[i];
        const Source& s = cl.sources[k];
        const size_t n = (size_t)(q - p);
        if (!s.category || missing_value(p, n) || *p == ' ' || *p == '\t' || q[-1] == ' ' || q[-1] == '\t')
          return 0;  // a column taken twice, or a value with blanks around it
        batch_store<Binary>(row, k, n == s.value.size() && std::memcmp(p, s.value.data(), n) == 0 ? 1.0 : 0.0);
      }
    }
    if ((q == end) != (c == fields - 1)) return 0;  // another number of fields
    if (cl.replacing) cl.field_ends.push_back((uint32_t)(q - line));
    p = q + 1;
  }
  return 1;
}

static int plain_row(Classify& cl, float* row, const char* line, size_t length) {
  return problem.binary ? plain_values<true>(cl, row, line, length) : plain_values<false>(cl, row, line, length);
}

// The common row, taken straight from the read buffer in one pass as the
// batch run takes its lines: a comma-separated line without quotes, CRs or
// NUL bytes (no field needs quoting) whose defining values are plain
// decimals or category values, with nothing around them, and which holds
// the header's number of fields. Its values are stored, its text kept as
// it stands and the line consumed; returns 1. Any other line returns 0
// with nothing consumed, for the general reader and its messages.
static int take_plain_row(Classify& cl, float* row) {
  const char* line;
  size_t length;
  if (cl.csv.delimiter != ',' || !csv_peek_line(&cl.csv, &line, &length)) return 0;
  const size_t marked = cl.field_ends.size();
  if (!plain_row(cl, row, line, length)) {
    cl.field_ends.resize(marked);
    return 0;
  }
  cl.texts[cl.rows] = {line, 0, length};
  cl.buffer_rows++;
  csv_skip_line(&cl.csv);
  return 1;
}


// Keeps the text of the current row's fields for its output line. A plain
// comma-separated line needs no quoting: its fields are taken at once.
static void keep_row(Classify& cl) {
  const CsvReader& csv = cl.csv;
  const size_t at = cl.kept.size();
  if (csv.plain && csv.delimiter == ',') {
    cl.kept.append(csv.text, csv.text_size - 1);
    char* fields = cl.kept.data() + at;
    for (int c = 1; c < csv.field_count; c++) fields[csv.starts[c] - 1] = ',';
    if (cl.replacing)
      for (int c = 1; c <= csv.field_count; c++) cl.field_ends.push_back(csv.starts[c] - 1);
  } else {
    for (int c = 0; c < csv.field_count; c++) {
      if (c) cl.kept += ',';
      append_csv_field(cl.kept, csv_field(&csv, c), csv_field_length(&csv, c), ',');
      if (cl.replacing) cl.field_ends.push_back((uint32_t)(cl.kept.size() - at));
    }
  }
  cl.texts[cl.rows] = {nullptr, at, cl.kept.size() - at};
}

// Writes at p the value of output column `role` for the row whose outputs
// are `outputs`; returns the end of the text.
static char* put_role(const Classify& cl, char* p, int role, const float* outputs) {
  if (role < problem.outputs) return put_fixed6(p, p + 64, outputs[role]);
  const size_t k = (size_t)(role - problem.outputs);
  const int label = predicted_label(cl.predicted[k], outputs);
  if (label < 0) return p;
  const std::string& text = cl.labels[k][(size_t)label];
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The most bytes put_role writes for any row, over every role.
static size_t most_role_bytes(const Classify& cl) {
  size_t most = 64 * (size_t)problem.outputs;
  for (const std::vector<std::string>& labels : cl.labels) {
    size_t longest = 0;
    for (const std::string& label : labels) longest = std::max(longest, label.size());
    most += longest;
  }
  return most + cl.header.size() + cl.added.size() + 1;  // and the commas and the line end
}

static int write_waiting(Classify& cl) {
  int ok = cl.used == 0 || pf_write(cl.out, cl.text.data(), cl.used) == cl.used;
  cl.used = 0;
  return ok;
}

// Classifies the rows of the block and writes their lines.
static int write_block(Classify& cl) {
  batch_classify(cl.rows, cl.values.data(), problem.inputs, cl.outputs.data(), problem.outputs);
  const size_t fields = cl.header.size();
  for (int r = 0; r < cl.rows; r++) {
    const float* outputs = cl.outputs.data() + (size_t)r * problem.outputs;
    const RowText& row = cl.texts[r];
    const char* text = row.text ? row.text : cl.kept.data() + row.at;
    char* const first = room(cl, row.length + cl.role_room);
    char* p = first;
    if (!cl.replacing) {
      std::memcpy(p, text, row.length);
      p += row.length;
    } else {
      size_t from = 0;
      for (size_t c = 0; c < fields; c++) {
        const size_t end = cl.field_ends[r * fields + c];
        if (cl.roles[c] == KEPT) {
          std::memcpy(p, text + from, end - from);
          p += end - from;
        } else {
          if (c) *p++ = ',';
          p = put_role(cl, p, cl.roles[c], outputs);
        }
        from = end;
      }
    }
    const int* added = cl.added.data();
    for (size_t i = 0; i < cl.added_outputs; i++) {
      *p++ = ',';
      p = put_fixed6(p, p + 64, outputs[added[i]]);
    }
    for (size_t i = cl.added_outputs; i < cl.added.size(); i++) {
      *p++ = ',';
      p = put_role(cl, p, added[i], outputs);
    }
    *p++ = '\n';
    cl.used += (size_t)(p - first);
    if (cl.used >= WRITE_AT && !write_waiting(cl)) return 0;
  }
  cl.rows = 0;
  cl.buffer_rows = 0;
  cl.kept.clear();
  cl.field_ends.clear();
  return 1;
}

// Every row after the header, a block at a time. A bad row ends the run
// after the lines of the rows before it.
static int classify_rows(Classify& cl) {
  cl.numbers.resize((size_t)problem.inputs);
  cl.values.resize((size_t)BLOCK_ROWS * problem.inputs);
  cl.outputs.resize((size_t)BLOCK_ROWS * problem.outputs);
  int got = 0;
  for (;;) {
    float* row = cl.values.data() + (size_t)cl.rows * problem.inputs;
    if (!take_plain_row(cl, row)) {
      // The general reader may refill the read buffer: the rows whose text
      // lies there are written first.
      if (cl.buffer_rows > 0) {
        if (!write_block(cl)) return 0;
        row = cl.values.data();
      }
      if ((got = next_row(cl)) <= 0) break;
      if (!take_values(cl, row)) {
        got = -1;
        break;
      }
      keep_row(cl);
    }
    if (++cl.rows == BLOCK_ROWS || pf_unread(cl.csv.file) == 0) {
      if (!write_block(cl) || !write_waiting(cl)) return 0;
    }
  }
  if (cl.rows > 0 && !write_block(cl)) return 0;
  if (!write_waiting(cl)) return 0;
  return got == 0;
}

static int classify_steps(Classify& cl, const char* out_name, PFile* standard_output) {
  if (!csv_open(&cl.csv, cl.data, 0)) return fail("%s cannot be opened: %s", cl.data, std::strerror(errno));
  if (!read_header(cl) || !map_sources(cl) || !load_learned_network()) return 0;
  cl.predicted = predictions(1);
  for (const Prediction& p : cl.predicted) {
    cl.labels.emplace_back();
    for (const std::string& label : p.labels) {
      cl.labels.back().emplace_back();
      append_csv_field(cl.labels.back().back(), label.data(), label.size(), ',');
    }
  }
  map_outputs(cl);
  cl.role_room = most_role_bytes(cl);
  const int to_file = !to_standard_output(out_name, standard_output);
  cl.out = to_file ? pf_open_typed(out_name, PF_WRITE_SAFE) : standard_output;
  if (!cl.out) return fail("%s cannot be written", out_name);
  append_header(cl);
  int ok = write_waiting(cl) && classify_rows(cl);
  int written = !pf_error(cl.out);
  if (to_file) {
    if (ok && written) written = pf_close(cl.out);
    else pf_discard(cl.out);
  }
  if (!written)
    return fail("%s could not be written%s", to_file ? out_name : "the standard output",
                to_file ? ": check that there is space on the disk" : " in full");
  return ok;
}

int run_classify(const char* problem_name, const char* data, const char* out_name, PFile* standard_output) {
  if (!open_locked_problem(problem_name)) return 0;
  Classify cl;
  cl.data = data;
  int ok = classify_steps(cl, out_name, standard_output);
  csv_close(&cl.csv);
  close_problem();
  return ok;
}
