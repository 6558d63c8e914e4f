// utility import: a delimited text file with a header row becomes a problem.
//
//   1. Columns and rows: what the scan learns of each column, the row checks
//   2. The passes over the file: scan (kinds, ranges), categories, writing
//   3. The characteristics: names, ranges, the limits of the program
//   4. The test set: a seeded selection, stratified by class
//   5. The case files, the configuration file and the commit
//   6. run_import and its report
//
// The file is read two or three times and never held in memory: the scan
// finds which columns are numbers and their ranges; a second pass collects
// the values of the categorical columns (only when there are some); the
// last pass writes the cases. Every check is made before anything is
// written. Every file of the new problem is written beside its target, and
// all of them replace the old problem's files in one commit
// (platform/pcommit.h), so a failed or killed import leaves the old
// problem whole, byte for byte, or the new one complete.
#include "utility/import.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/model_memory.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "platform/heap.h"
#include "platform/pcommit.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/screen.h"
#include "utility/common.h"
#include "utility/csv.h"
#include "utility/problem_files.h"

// --- 1. Columns and rows -----------------------------------------------------------

struct Column {
  std::string header;           // the header text, blanks around it removed
  int target = 0;               // a classifying column
  int numeric = 1;              // every value so far is a number
  int zero_one = 1;             // every number so far is 0 or 1
  long not_zero_one_line = 0;   // first line with a number other than 0 and 1
  long out_of_range_line = 0;   // first line with a number outside the file's range
  float low = 0, high = 0;      // smallest and largest value (32-bit reals, as stored)
  long values_seen = 0;         // numbers seen
  std::vector<std::string> categories;            // categorical: values in order of appearance
  std::unordered_map<std::string, int> category;  // value -> index in categories
};

struct Import {
  const ImportOptions* options;
  CsvReader csv{};
  std::vector<Column> columns;
  long rows = 0;                // rows that will become cases
  long skipped = 0;             // rows skipped (--skip-bad-rows)
  int strata_column = -1;       // the categorical target the holdout is stratified by
  std::vector<long> stratum_rows;   // rows of each class (one stratum without a class)
  std::vector<long> stratum_quota;  // of which go to the test set
  long test_rows = 0;
  // The characteristics in definition order (defining ones, then classifying).
  std::vector<std::string> names;
  std::vector<double> minimums, maximums;
  int inputs = 0, outputs = 0;
  int16_t max_cases = 100;      // "Maximum cases in memory" of the new problem
  int16_t max_definitions = 80; // "Maximum characteristic definitions"
  int shortened = 0;            // names shortened or made unique
};

enum RowCheck { ROW_OK = 0, ROW_FIELDS = 1, ROW_MISSING = 2 };

// A row is refused when its field count differs from the header's or a value
// is missing; *column gets the column of a missing value.
static int check_row(const Import& im, int* column) {
  const CsvReader& r = im.csv;
  if (r.field_count != (int)im.columns.size()) return ROW_FIELDS;
  for (int c = 0; c < r.field_count; c++) {
    size_t n;
    const char* p = csv_trimmed(&r, c, &n);
    if (missing_value(p, n)) {
      *column = c;
      return ROW_MISSING;
    }
  }
  return ROW_OK;
}

// Reads the next row that becomes a case. Returns 1, 0 at the end, -1 after
// an error (the message said).
static int next_row(Import& im, int counting) {
  for (;;) {
    int got = csv_read(&im.csv);
    if (got == CSV_END) return 0;
    if (got == CSV_OPEN_QUOTE)
      return fail("%s:%ld: a quoted field is not closed before the end of the file", im.options->data, im.csv.line), -1;
    if (got == CSV_TOO_LONG)
      return fail("%s:%ld: the row is too long (more than 16 MB)", im.options->data, im.csv.line), -1;
    if (got == CSV_READ_ERROR) return fail("%s: the file could not be read", im.options->data), -1;
    int column = 0, check = check_row(im, &column);
    if (check == ROW_OK) return 1;
    if (im.options->skip_bad_rows) {
      if (counting) im.skipped++;
      continue;
    }
    if (check == ROW_FIELDS)
      return fail("%s:%ld: the row has %d fields where the header has %d (--skip-bad-rows skips such rows)",
                  im.options->data, im.csv.line, im.csv.field_count, (int)im.columns.size()), -1;
    return fail("%s:%ld: column %d (%s): the value is missing (--skip-bad-rows skips such rows)", im.options->data,
                im.csv.line, column + 1, im.columns[column].header.c_str()), -1;
  }
}

// --- 2. The passes over the file -----------------------------------------------------

static int read_header(Import& im) {
  int got = csv_read(&im.csv);
  if (got != CSV_RECORD) return fail("%s: there is no header row", im.options->data);
  for (int c = 0; c < im.csv.field_count; c++) {
    size_t n;
    const char* p = csv_trimmed(&im.csv, c, &n);
    Column column;
    column.header.assign(p, n);
    im.columns.push_back(std::move(column));
  }
  if (im.columns.size() < 2) return fail("%s: the header names fewer than two columns", im.options->data);
  return 1;
}

static void scan_value(Column& col, const char* p, size_t n, long line) {
  double v;
  if (!parse_number(p, n, &v)) {
    col.numeric = 0;
    return;
  }
  if (std::isinf(v) || !value_in_range(v)) {
    if (!col.out_of_range_line) col.out_of_range_line = line;
    return;
  }
  float x = (float)v;
  if (col.values_seen++ == 0) col.low = col.high = x;
  if (x < col.low) col.low = x;
  if (x > col.high) col.high = x;
  if (x != 0.0f && x != 1.0f && col.zero_one) {
    col.zero_one = 0;
    col.not_zero_one_line = line;
  }
}

// The first pass: which columns hold only numbers, and their ranges.
static int scan_pass(Import& im) {
  int got;
  while ((got = next_row(im, 1)) > 0) {
    im.rows++;
    for (int c = 0; c < im.csv.field_count; c++) {
      Column& col = im.columns[c];
      if (!col.numeric) continue;
      size_t n;
      const char* p = csv_trimmed(&im.csv, c, &n);
      scan_value(col, p, n, im.csv.line);
    }
  }
  if (got < 0) return 0;
  for (const Column& col : im.columns)
    if (col.numeric && col.out_of_range_line)
      return fail("%s:%ld: column %s: a number outside the range +-[1.0E-35 to 1.0E+35] the program can hold",
                  im.options->data, col.out_of_range_line, col.header.c_str());
  if (im.rows == 0) return fail("%s: there are no rows to import", im.options->data);
  return 1;
}

// The second pass: the values of the categorical columns, and the rows of
// each class when the holdout is stratified.
static int categories_pass(Import& im) {
  if (!csv_rewind(&im.csv) || csv_read(&im.csv) != CSV_RECORD)
    return fail("%s: the file could not be read again", im.options->data);
  int got;
  while ((got = next_row(im, 0)) > 0) {
    for (int c = 0; c < im.csv.field_count; c++) {
      Column& col = im.columns[c];
      if (col.numeric) continue;
      size_t n;
      const char* p = csv_trimmed(&im.csv, c, &n);
      std::string value(p, n);
      auto found = col.category.find(value);
      int index;
      if (found == col.category.end()) {
        index = (int)col.categories.size();
        col.category.emplace(value, index);
        col.categories.push_back(std::move(value));
        if (c == im.strata_column) im.stratum_rows.push_back(0);
      } else {
        index = found->second;
      }
      if (c == im.strata_column) im.stratum_rows[index]++;
    }
  }
  return got == 0;
}

// --- 3. The characteristics ----------------------------------------------------------

// The range written for a numeric column: widened by 5 % of the span on each
// side (one value: that value +- 1), then rounded outward to the coarsest
// of two or three significant digits of the span that moves neither end by
// more than 2.5 % of the span, so that the file shows short numbers.
static void column_range(const Column& col, double* low, double* high) {
  double a = col.low, b = col.high;
  if (a == b) {
    *low = a - 1.0;
    *high = b + 1.0;
    return;
  }
  const double span = b - a, widen = 0.05 * span;
  a -= widen;
  b += widen;
  const double magnitude = std::floor(std::log10(b - a));
  *low = a;
  *high = b;
  for (int digits = 1; digits <= 3; digits++) {
    double step = std::pow(10.0, magnitude - digits);
    double l = std::floor(a / step + 1e-9) * step, h = std::ceil(b / step - 1e-9) * step;
    if (l > a) l = a;
    if (h < b) h = b;
    if (a - l <= 0.025 * span && h - b <= 0.025 * span) {
      *low = l;
      *high = h;
      return;
    }
  }
}

// The range as the configuration file will hold it (the 32-bit reals, which
// its writer saves exactly): 1 when it still covers the column and the
// reader accepts it.
static int range_survives(double* low, double* high, const Column& col) {
  const double most = 9.99999e34;
  if (*low < -most) *low = -most;
  if (*high > most) *high = most;
  if (*low != 0.0 && std::fabs(*low) < 1e-35) *low = 0.0;
  if (*high != 0.0 && std::fabs(*high) < 1e-35) *high = 0.0;
  const float l = (float)*low, h = (float)*high;
  *low = l;
  *high = h;
  return l < h && l <= col.low && h >= col.high && value_in_range(l) && value_in_range(h);
}

// A name the configuration file can hold: line breaks and tabs become blanks.
static std::string clean_name(const std::string& text, int column) {
  std::string name;
  for (char c : text) name += ((unsigned char)c < 32 || c == 127) ? ' ' : c;
  size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
  if (first == std::string::npos) return "Column " + std::to_string(column + 1);
  return name.substr(first, last - first + 1);
}

// Cuts `name` to `cells` characters (whole UTF-8 characters).
static std::string cut(const std::string& name, long cells) {
  if (utf8_cells(name.c_str()) <= cells) return name;
  return std::string(name.c_str(), (size_t)(skip_cells(name.c_str(), cells) - name.c_str()));
}

// Shortens the names to the name field of the variant and makes them unique
// ("~2", "~3" ... at the end), with a notice for each.
static void fit_names(Import& im) {
  const int width = name_field_widths[im.options->binary ? 1 : 0];
  std::unordered_map<std::string, int> taken;
  for (std::string& name : im.names) {
    std::string fitted = cut(name, width);
    for (int n = 2; taken.count(fitted); n++) {
      std::string suffix = "~" + std::to_string(n);
      fitted = cut(name, width - (long)suffix.size()) + suffix;
    }
    if (fitted != name) {
      say("Notice: the name \"%s\" became \"%s\" (%s).", name.c_str(), fitted.c_str(),
          utf8_cells(name.c_str()) > width ? "longer than the name field" : "the same name was taken");
      im.shortened++;
    }
    taken.emplace(fitted, 1);
    name = fitted;
  }
}

static int add_column_characteristics(Import& im, const Column& col, int index) {
  std::string header = clean_name(col.header, index);
  if (col.numeric) {
    if (im.options->binary && !col.zero_one)
      return fail("%s:%ld: column %s holds numbers other than 0 and 1: a binary problem takes only 0 and 1",
                  im.options->data, col.not_zero_one_line, header.c_str());
    double low = 0.0, high = 1.0;
    if (!im.options->binary) {
      column_range(col, &low, &high);
      if (!range_survives(&low, &high, col))
        return fail("column %s: its values (%g to %g) lie too close together for their size to be given a range",
                    header.c_str(), (double)col.low, (double)col.high);
    }
    im.names.push_back(header);
    im.minimums.push_back(low);
    im.maximums.push_back(high);
    return 1;
  }
  for (const std::string& value : col.categories) {
    im.names.push_back(clean_name(header + "=" + value, index));
    im.minimums.push_back(0.0);
    im.maximums.push_back(1.0);
  }
  return 1;
}

// The block limit of the program's model memory: every array of a problem
// is one block below 640 KB.
static constexpr double BLOCK_LIMIT = 655360.0;

// Whether the weights from the inputs to the default hidden layer (the
// largest block of the network) stay one block below the limit.
static int weights_fit(int inputs, int outputs) {
  double hidden = std::floor(2.0 * std::sqrt((double)(inputs + outputs)) + 1.0);
  return (double)(inputs + 1) * (hidden + 1.0) * 4.0 < BLOCK_LIMIT;
}

// The characteristics of every column, defining columns first; then the
// limits the program sets on their number.
static int make_characteristics(Import& im) {
  for (int pass = 0; pass < 2; pass++)
    for (int c = 0; c < (int)im.columns.size(); c++) {
      const Column& col = im.columns[c];
      if (col.target != pass) continue;
      size_t before = im.names.size();
      if (!add_column_characteristics(im, col, c)) return 0;
      (pass ? im.outputs : im.inputs) += (int)(im.names.size() - before);
    }
  long lines = (long)im.inputs + im.outputs + 1;
  if (lines > 32767)
    return fail("%s: %d defining and %d classifying characteristics are more than the program can hold: "
                "at most 32766 in all", im.options->data, im.inputs, im.outputs);
  if (!weights_fit(im.inputs, im.outputs)) {
    int most = 1;
    while (weights_fit(most + 1, im.outputs)) most++;
    return fail("%s: %d defining and %d classifying characteristics are more than the program can hold: "
                "with %d classifying ones at most %d defining ones (the network's weights must fit in 640 KB)",
                im.options->data, im.inputs, im.outputs, im.outputs, most);
  }
  im.max_definitions = (int16_t)(lines > 80 ? lines : 80);
  fit_names(im);
  return 1;
}

// Marks the target columns: the ones named, or the last column.
static int choose_targets(Import& im) {
  if (im.options->targets.empty()) {
    im.columns.back().target = 1;
  } else {
    for (const char* target : im.options->targets) {
      int found = 0;
      for (Column& col : im.columns)
        if (col.header == target) found = col.target = 1;
      if (!found) return fail("%s has no column \"%s\"", im.options->data, target);
    }
  }
  int defining = 0;
  for (const Column& col : im.columns) defining += !col.target;
  if (!defining) return fail("every column is a target: a problem needs at least one defining column");
  return 1;
}

// --- 4. The test set -------------------------------------------------------------------

// splitmix64: a small generator of good quality whose sequence is fixed by
// its seed, so that the same import always holds out the same rows.
struct Selection {
  unsigned long long state;
  std::vector<long> seen, chosen;  // per stratum: rows passed, rows put into the test set
};

static double next_uniform(Selection& s) {
  unsigned long long z = (s.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (double)(z >> 11) * (1.0 / 9007199254740992.0);
}

static void plan_holdout(Import& im) {
  if (im.stratum_rows.empty()) im.stratum_rows.push_back(im.rows);
  for (long n : im.stratum_rows) {
    long quota = std::lround((double)n * im.options->holdout / 100.0);
    im.stratum_quota.push_back(quota);
    im.test_rows += quota;
  }
}

// Whether the row of stratum s goes to the test set: of the rows of the
// stratum still to come, as many are chosen as its quota still asks for,
// each subset of that size being equally likely (selection sampling).
static int held_out(Import& im, Selection& sel, int s) {
  long left = im.stratum_rows[s] - sel.seen[s]++;
  long wanted = im.stratum_quota[s] - sel.chosen[s];
  if (wanted <= 0 || next_uniform(sel) * (double)left >= (double)wanted) return 0;
  sel.chosen[s]++;
  return 1;
}

// The largest "Maximum cases in memory" with which the CaseStore stays one
// block below the limit.
static long cases_that_fit(const Import& im) {
  double cell = im.options->binary ? 1.0 : 4.0;
  long most = (long)((BLOCK_LIMIT - 1.0) / ((double)im.max_definitions * cell));
  return most > 32767 ? 32767 : most;
}

// --- 5. The case files, the configuration file and the commit ------------------------------

struct Outputs {
  PFile* chr = nullptr;  // sample cases
  PFile* tst = nullptr;  // test cases with their true values
  PFile* in = nullptr;   // their defining values (batch input)
  PFile* cls = nullptr;  // the classification file for the case editor
};

static const char* const OUTPUT_EXTENSIONS[4] = {".chr", ".tst", ".in", ".cls"};  // in the order of Outputs

static PFile** output(Outputs& out, int k) {
  PFile** files[4] = {&out.chr, &out.tst, &out.in, &out.cls};
  return files[k];
}

static void discard_all(Outputs& out) {
  for (int k = 0; k < 4; k++) {
    if (*output(out, k)) pf_discard(*output(out, k));
    *output(out, k) = nullptr;
  }
}

static std::string file_of(const Import& im, const char* extension) { return std::string(im.options->problem) + extension; }

// A case file that failed (errno tells why): the message names it, and the
// files of the commit are discarded.
static int output_failed(Import& im, Outputs& out, const char* what) {
  int err = errno;
  std::string name = im.options->problem;
  for (int k = 0; k < 4; k++)
    if (*output(out, k) && pf_error(*output(out, k))) {
      name = file_of(im, OUTPUT_EXTENSIONS[k]);
      break;
    }
  discard_all(out);
  return fail("%s could not be %s: %s", name.c_str(), what, std::strerror(err));
}

static int open_outputs(Import& im, Outputs& out) {
  for (int k = 0; k < (im.test_rows ? 4 : 1); k++) {
    std::string name = file_of(im, OUTPUT_EXTENSIONS[k]);
    if ((*output(out, k) = pf_open(name.c_str(), PF_WRITE_SAFE))) continue;
    int err = errno;
    discard_all(out);
    return fail("%s cannot be created: %s", name.c_str(), std::strerror(err));
  }
  return 1;
}

// Appends a numeric value as a case file holds it: the file's own text when
// the characteristics reader takes it as one token, else "%g".
static void append_number(std::string& line, const char* p, size_t n) {
  if (n <= 31) {
    line.append(p, n);
    return;
  }
  double v;
  parse_number(p, n, &v);
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  line += text;
}

// The values of one group of columns (defining or classifying) of the
// current row, in the file's layout. `separated` puts a blank after each
// binary value too (the batch input's tokens).
static void append_group(Import& im, std::string& line, int target, int separated) {
  const int binary = im.options->binary;
  for (int c = 0; c < (int)im.columns.size(); c++) {
    const Column& col = im.columns[c];
    if (col.target != target) continue;
    size_t n;
    const char* p = csv_trimmed(&im.csv, c, &n);
    if (col.numeric) {
      double v = 0;
      if (binary) {
        parse_number(p, n, &v);
        line += v != 0.0 ? '1' : '0';
      } else {
        append_number(line, p, n);
      }
      if (!binary || separated) line += ' ';
      continue;
    }
    int index = col.category.find(std::string(p, n))->second;
    for (int k = 0; k < (int)col.categories.size(); k++) {
      line += k == index ? '1' : '0';
      if (!binary || separated) line += ' ';
    }
  }
  line += '\n';
}

static void append_zeros(std::string& line, int count, int binary) {
  for (int k = 0; k < count; k++) line += binary ? "0" : "0 ";
  line += '\n';
}

// 1 when the current row still holds what the first passes found: numbers
// in the numeric columns, known values in the categorical ones (a file
// changed between the passes must not give a malformed case file).
static int row_as_scanned(const Import& im) {
  for (int c = 0; c < (int)im.columns.size(); c++) {
    const Column& col = im.columns[c];
    size_t n;
    const char* p = csv_trimmed(&im.csv, c, &n);
    if (col.numeric ? !decimal_number(p, n) : col.category.find(std::string(p, n)) == col.category.end())
      return 0;
  }
  return 1;
}

static int stratum_of(Import& im) {
  if (im.strata_column < 0) return 0;
  size_t n;
  const char* p = csv_trimmed(&im.csv, im.strata_column, &n);
  return im.columns[im.strata_column].category.find(std::string(p, n))->second;
}

// The last pass: every row into the sample or the test files.
static int write_pass(Import& im, Outputs& out) {
  if (!csv_rewind(&im.csv) || csv_read(&im.csv) != CSV_RECORD)
    return fail("%s: the file could not be read again", im.options->data);
  Selection sel{im.options->seed, std::vector<long>(im.stratum_rows.size()), std::vector<long>(im.stratum_rows.size())};
  int ok = pf_printf(out.chr, "%ld\n", im.rows - im.test_rows) >= 0;
  if (out.tst) ok = ok && pf_printf(out.tst, "%ld\n", im.test_rows) >= 0 && pf_printf(out.cls, "%ld\n", im.test_rows) >= 0;
  std::string defining, classifying, spaced;
  int got;
  long written = 0;
  while (ok && (got = next_row(im, 0)) > 0) {
    if (++written > im.rows || !row_as_scanned(im))
      return fail("%s:%ld: the file changed while it was imported", im.options->data, im.csv.line);
    defining.clear();
    classifying.clear();
    append_group(im, defining, 0, 0);
    append_group(im, classifying, 1, 0);
    if (!held_out(im, sel, stratum_of(im))) {
      ok = write_text(out.chr, defining) && write_text(out.chr, classifying);
      continue;
    }
    spaced.clear();
    if (im.options->binary) append_group(im, spaced, 0, 1);
    ok = write_text(out.tst, defining) && write_text(out.tst, classifying) &&
         write_text(out.in, im.options->binary ? spaced : defining) && write_text(out.cls, defining);
    classifying.clear();
    append_zeros(classifying, im.outputs, im.options->binary);
    ok = ok && write_text(out.cls, classifying);
  }
  if (!ok) return output_failed(im, out, "written");
  if (got == 0 && written != im.rows) return fail("%s: the file changed while it was imported", im.options->data);
  return got == 0;
}

// The configuration through the program's own writer, in the layout of the
// problem's variant: default factors but for the two memory limits.
static int write_fig(Import& im) {
  if (!name_problem(im.options->problem, im.options->binary)) return 0;
  set_default_factors();
  config.max_definitions = im.max_definitions;
  config.max_cases = im.max_cases;
  config.factor_table[FACTOR_MAX_DEFINITIONS] = im.max_definitions;
  config.factor_table[FACTOR_MAX_CASES] = im.max_cases;
  if (!allocate_model(0)) return model_memory_box();
  int lines = im.inputs + im.outputs + 1;
  for (int i = 0, k = 0; i < lines; i++) {
    int separator = i == im.inputs;
    const char* name = separator ? SEPARATOR_NAME : im.names[k].c_str();
    config.names[i] = (char*)heap_alloc(std::strlen(name) + 1);
    if (!config.names[i]) return fail("there is not enough memory for the names of the characteristics");
    std::strcpy(config.names[i], name);
    config.definition_lines = (int16_t)(i + 1);
    if (separator) continue;
    if (!im.options->binary) {
      config.minimums[i] = (float)im.minimums[k];
      config.maximums[i] = (float)im.maximums[k];
    }
    k++;
  }
  model.layer_units[0] = (int16_t)(im.inputs + 1);
  model.layer_units[2] = (int16_t)(im.outputs + 1);
  int written = write_configuration();
  close_problem();
  return written ? 1 : fail("%s.fig could not be written", im.options->problem);
}

// Inside the commit a close writes, flushes and fsyncs the file; the commit
// puts it in place.
static int close_outputs(Import& im, Outputs& out) {
  for (int k = 0; k < 4; k++) {
    PFile* f = *output(out, k);
    *output(out, k) = nullptr;
    if (!f || pf_close(f)) continue;
    int err = errno;
    discard_all(out);
    return fail("%s could not be written: %s", file_of(im, OUTPUT_EXTENSIONS[k]).c_str(), std::strerror(err));
  }
  return 1;
}

// The record of the table the problem is made from (the path as given and
// a line end), so that no command replaces that table unasked. Standard
// input ("-") is no table to record.
static int write_source_record(const Import& im) {
  if (!std::strcmp(im.options->data, "-")) return pf_commit_remove(source_record_name(im.options->problem).c_str());
  std::string name = source_record_name(im.options->problem);
  PFile* f = pf_open(name.c_str(), PF_WRITE_SAFE);
  int ok = f && write_text(f, std::string(im.options->data) + "\n");
  int err = errno;
  if (ok) {
    ok = pf_close(f);
    err = errno;
  } else if (f) {
    pf_discard(f);
  }
  return ok ? 1 : fail("%s could not be written: %s", name.c_str(), std::strerror(err));
}

// The report reaches standard output before anything is replaced, so that
// an import whose report is lost changes nothing; then every file goes in
// place together.
static int commit_import(const Import& im) {
  const char* problem = im.options->problem;
  if (!pf_flush_all())
    return fail("the report could not be written to the standard output: the files of %s were left as they were",
                problem);
  if (pf_commit_end()) return 1;
  const PFileCommitFailure* f = pf_commit_failure();
  std::string file = std::strcmp(f->file, ".") ? f->file : "the folder";
  if (f->undone)
    return fail("%s could not be put in place (%s): the files of %s were left as they were", file.c_str(),
                std::strerror(f->err), problem);
  return fail("%s could not be put in place (%s), nor the old files put back: the next program that opens %s "
              "puts them back", file.c_str(), std::strerror(f->err), problem);
}

// --- 6. run_import and its report --------------------------------------------------------------

static const char* const problem_extensions[] = {".fig", ".chr", ".cls", ".net", ".tst", ".in"};

// An existing problem is replaced only with --force.
static int refuse_existing(const ImportOptions& o) {
  for (const char* extension : problem_extensions) {
    std::string name = std::string(o.problem) + extension;
    if (pf_exists(name.c_str()) && !o.force)
      return fail("the problem %s exists already (%s): --force replaces it", o.problem, name.c_str());
  }
  return 1;
}

// The files of the old problem that the new one does not have would not
// match it (the network was learned on other data): the commit removes them
// with the rest of the old problem.
static int remove_stale_files(const Import& im) {
  for (const char* extension : problem_extensions) {
    int written = !std::strcmp(extension, ".fig") || !std::strcmp(extension, ".chr") ||
                  (im.test_rows && std::strcmp(extension, ".net") != 0);
    std::string name = file_of(im, extension);
    if (written) continue;
    if (!pf_commit_remove(name.c_str())) return fail("%s cannot be removed: %s", name.c_str(), std::strerror(errno));
    if (pf_exists(name.c_str())) say("Removed %s of the problem it replaces.", name.c_str());
  }
  return 1;
}

static void report(const Import& im) {
  const ImportOptions& o = *im.options;
  const char* variant = o.binary ? "binary" : "analog";
  say("Made the %s problem %s from %s (%ld rows%s).", variant, o.problem, o.data, im.rows,
      im.skipped ? (", " + std::to_string(im.skipped) + " bad rows skipped").c_str() : "");
  for (int k = 0; k < im.inputs + im.outputs; k++) {
    if (k == 0) say("Defining characteristics:");
    if (k == im.inputs) say("Classifying characteristics:");
    if (o.binary) say("  %s", im.names[k].c_str());
    else say("  %-40s %g to %g", im.names[k].c_str(), (double)(float)im.minimums[k], (double)(float)im.maximums[k]);
  }
  say("%ld sample cases in %s.chr.", im.rows - im.test_rows, o.problem);
  if (im.test_rows)
    say("%ld test cases in %s.tst (their defining values in %s.in, %s.cls for the case editor).", im.test_rows,
        o.problem, o.problem, o.problem);
  if (im.rows - im.test_rows > im.max_cases)
    say("The sample cases do not fit in memory: %s.chr is read in segments of %d cases during learning.", o.problem,
        im.max_cases);
  say("Next: %s %s   (learn the sample cases%s)", variant, o.problem,
      im.test_rows ? ", then test the network with the test cases" : "");
}

static int import_steps(Import& im) {
  const ImportOptions& o = *im.options;
  if (!valid_problem_name(o.problem)) return name_problem(o.problem, 0);
  if (!(o.holdout >= 0.0 && o.holdout < 100.0)) return fail("--holdout takes a percentage from 0 to below 100");
  // The lock first: a program that opens the problem meanwhile is told, and
  // a second import of the same name is refused.
  if (!lock_problem(o.problem) || !recover_problem_files(o.problem) || !refuse_existing(o)) return 0;
  if (!csv_open(&im.csv, o.data, o.delimiter)) return fail("%s cannot be opened: %s", o.data, std::strerror(errno));
  if (!read_header(im) || !choose_targets(im) || !scan_pass(im)) return 0;
  for (int c = 0; c < (int)im.columns.size() && o.holdout > 0.0; c++)
    if (im.columns[c].target && !im.columns[c].numeric) {
      im.strata_column = c;
      break;
    }
  int categorical = 0;
  for (const Column& col : im.columns) categorical += !col.numeric;
  if (categorical && !categories_pass(im)) return 0;
  if (!make_characteristics(im)) return 0;
  plan_holdout(im);
  long samples = im.rows - im.test_rows;
  if (samples <= 0) return fail("the holdout leaves no sample cases: hold out fewer rows");
  long fit = cases_that_fit(im);
  im.max_cases = (int16_t)(samples > fit ? fit : samples > 100 ? samples : 100);
  Outputs out;
  if (!pf_commit_begin(o.problem) || !open_outputs(im, out)) return 0;
  if (!write_pass(im, out) || !write_fig(im)) {
    discard_all(out);
    return 0;
  }
  if (!close_outputs(im, out) || !write_source_record(im) || !remove_stale_files(im)) return 0;
  report(im);
  return commit_import(im);
}

int run_import(const ImportOptions& options) {
  Import im;
  im.options = &options;
  int ok = import_steps(im);
  pf_commit_abandon();  // whatever was not committed is removed
  csv_close(&im.csv);
  unlock_problem();
  return ok;
}
