// utility import: a delimited text file with a header row becomes a problem.
//
//   1. Columns and rows: what the scan learns of each column, the row checks
//   2. The passes over the file: scan (forms, ranges), the kind of each
//      column, categories
//   3. The characteristics: names, ranges, the limits of the program
//   4. The test set (a seeded selection, stratified by class) and the
//      order of the cases
//   5. The case files, the configuration file and the commit
//   6. run_import and its report
//
// The file is read as a stream, three times or more: the scan finds the
// form of every value (a word, a number with a decimal point or comma) and
// the ranges of the numbers, from which each column's kind is decided; a
// second pass collects the values of the categorical columns (only when
// there are some); the last pass writes the cases, in an order drawn from
// the seed, holding the text of the cases it writes (a file whose cases
// take more than what a pass holds is read once more for each further
// part). Every check is made before anything is written. Every file of the
// new problem is written beside its target, and all of them replace the old
// problem's files in one commit (platform/pcommit.h), so a failed or killed
// import leaves the old problem whole, byte for byte, or the new one
// complete.
#include "utility/import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The forms a field takes: a word, or a number written so that it reads
// alike with a decimal point and a decimal comma ("12", "-3", "1e5"), with
// a decimal point ("1.5"), or with a decimal comma ("1,5").
enum Form { FORM_WORD = 0, FORM_PLAIN = 1, FORM_POINT = 2, FORM_COMMA = 3, FORMS = 4 };

// What the scan saw of the values of one form in a column.
struct FormSeen {
  long count = 0;              // values of this form
  long first_line = 0;         // the line of the first one
  std::string first_text;      // and its text (at most 40 bytes), for the messages
  long held = 0;               // numbers: those the program can hold
  double low = 0, high = 0;    // numbers: the smallest and largest of them
  long not_zero_one_line = 0;  // numbers: first line with one other than 0 and 1
  long out_of_range_line = 0;  // numbers: first line with one outside the file's range
};

// What a column becomes: one characteristic holding its numbers, or one
// 0/1 characteristic per value (a column of words, or of numbers named by
// --class, whose values are told apart by the number they are).
enum Kind { KIND_NUMBERS = 0, KIND_WORDS = 1, KIND_NUMBER_CLASSES = 2 };

// The most values the classifying column of a file without --target may
// take for the report to say how --class would treat it.
static constexpr size_t FEW_CLASSES = 20;

struct Column {
  std::string header;           // the header text, blanks around it removed
  int target = 0;               // a classifying column
  int classes = 0;              // named by --class: its values are classes
  FormSeen seen[FORMS];         // the scan: the values of each form
  // After the scan (decide_kinds):
  int kind = KIND_NUMBERS;
  int comma = 0;                // its numbers are written with a decimal comma
  double low = 0, high = 0;     // numbers: smallest and largest value
  long not_zero_one_line = 0;   // numbers: first line with a number other than 0 and 1
  // The classifying column of a file without --target, while it may be a
  // column of classes written as whole numbers: its values, up to one more
  // than FEW_CLASSES.
  int watched = 0;
  int whole = 1;
  std::vector<double> distinct;
  std::vector<std::string> categories;            // classes: values in order of appearance (numbers: by value)
  std::unordered_map<std::string, int> category;  // value (numbers: class_key) -> index in categories
};

struct Import {
  const ImportOptions* options;
  CsvReader csv{};
  std::vector<Column> columns;
  int commas = 0;               // a number may have a decimal comma (see DecimalMark)
  long rows = 0;                // rows that will become cases
  long skipped = 0;             // rows skipped (--skip-bad-rows)
  int64_t bytes = 0;            // the size of the file (the scan's end)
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

// "1 row", "2 rows".
static std::string count_of(long n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

enum RowCheck { ROW_OK = 0, ROW_FIELDS = 1, ROW_MISSING = 2, ROW_NUL = 3 };

// A row is refused when its field count differs from the header's, a value
// is missing or a field holds a NUL byte (a text file has none: the file is
// damaged, or UTF-16); *column gets the column of the value.
static int check_row(const Import& im, int* column) {
  const CsvReader& r = im.csv;
  if (r.field_count != (int)im.columns.size()) return ROW_FIELDS;
  if (r.nul_field >= 0) {
    *column = r.nul_field;
    return ROW_NUL;
  }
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
    if (check == ROW_NUL)
      return fail("%s:%ld: column %d (%s) holds a NUL byte: the file is no text file (or UTF-16: save it as UTF-8) "
                  "(--skip-bad-rows skips such rows)", im.options->data, im.csv.line, column + 1,
                  im.columns[column].header.c_str()), -1;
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

// The number of a field whose column writes its numbers with a decimal
// comma (comma 1) or point: 1 with *value set, 0 for anything else. With a
// comma a point is no decimal separator (it may be one of thousands).
static int field_number(const char* p, size_t n, int comma, double* value) {
  if (!comma) return parse_number(p, n, value);
  if (std::memchr(p, '.', n)) return 0;
  char small[64];
  std::string large;
  char* text = small;
  if (n >= sizeof small) {
    large.assign(p, n);
    text = large.data();
  } else {
    std::memcpy(small, p, n);
    small[n] = '\0';
  }
  for (size_t i = 0; i < n; i++)
    if (text[i] == ',') text[i] = '.';
  return parse_number(text, n, value);
}

// The form of a field, with *value set for a number. `commas`: a number may
// have a decimal comma; without, every number counts as plain.
static int field_form(const char* p, size_t n, int commas, double* value) {
  if (parse_number(p, n, value)) return commas && std::memchr(p, '.', n) ? FORM_POINT : FORM_PLAIN;
  if (commas && std::memchr(p, ',', n) && field_number(p, n, 1, value)) return FORM_COMMA;
  return FORM_WORD;
}

// A value as a message shows it: at most 40 bytes (whole UTF-8
// characters), a line break or other control character as a blank.
static std::string message_text(const char* p, size_t n) {
  size_t keep = n < 40 ? n : 40;
  while (keep > 0 && keep < n && ((unsigned char)p[keep] & 0xC0) == 0x80) keep--;
  std::string text(p, keep);
  for (char& c : text)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  return text;
}

static void scan_value(Column& col, int commas, const char* p, size_t n, long line) {
  double v = 0;
  const int form = field_form(p, n, commas, &v);
  FormSeen& seen = col.seen[form];
  if (seen.count++ == 0) {
    seen.first_line = line;
    seen.first_text = message_text(p, n);
  }
  if (form == FORM_WORD) return;
  if (std::isinf(v) || !value_in_range(v)) {
    if (!seen.out_of_range_line) seen.out_of_range_line = line;
    return;
  }
  if (seen.held++ == 0) seen.low = seen.high = v;
  if (v < seen.low) seen.low = v;
  if (v > seen.high) seen.high = v;
  const float x = (float)v;  // 0 and 1 as the case file will hold them
  if (x != 0.0f && x != 1.0f && !seen.not_zero_one_line) seen.not_zero_one_line = line;
  if (col.watched && col.whole) {
    if (v != std::floor(v)) {
      col.whole = 0;
    } else if (col.distinct.size() <= FEW_CLASSES &&
               std::find(col.distinct.begin(), col.distinct.end(), v) == col.distinct.end()) {
      col.distinct.push_back(v);
    }
  }
}

// The first pass: the forms of the values of every column, and the ranges
// of their numbers.
static int scan_pass(Import& im) {
  int got;
  while ((got = next_row(im, 1)) > 0) {
    im.rows++;
    for (int c = 0; c < im.csv.field_count; c++) {
      size_t n;
      const char* p = csv_trimmed(&im.csv, c, &n);
      scan_value(im.columns[c], im.commas, p, n, im.csv.line);
    }
  }
  if (got < 0) return 0;
  if (im.rows == 0) return fail("%s: there are no rows to import", im.options->data);
  if (im.rows > (long)UINT32_MAX) return fail("%s: more rows than a problem can hold", im.options->data);
  im.bytes = pf_tell(im.csv.file);
  return 1;
}

// The notice of the columns whose decimal commas were found (not asked for).
static void say_decimal_commas(const Import& im, const std::vector<int>& commas) {
  auto example = [&](int c) {
    const Column& col = im.columns[c];
    return col.header + " \"" + col.seen[FORM_COMMA].first_text + "\"";
  };
  const char* const advice = "read as numbers (--decimal-point reads them as words)";
  if (commas.size() == 1) {
    const Column& col = im.columns[commas[0]];
    say("Notice: column %s has decimal commas (\"%s\"): %s.", col.header.c_str(),
        col.seen[FORM_COMMA].first_text.c_str(), advice);
  } else if (!commas.empty()) {
    std::string list;
    for (size_t k = 0; k < commas.size() && k < 3; k++) list += (k ? ", " : "") + example(commas[k]);
    if (commas.size() > 3) list += " and " + std::to_string(commas.size() - 3) + " more";
    say("Notice: %zu columns have decimal commas (%s): %s.", commas.size(), list.c_str(), advice);
  }
}

// The earlier of two lines at which something was first seen (0: never).
static long earlier(long a, long b) { return !a ? b : !b ? a : a < b ? a : b; }

// What each column becomes, from the forms of its values. A column of
// numbers but for a few (at most one value in twenty) is refused: those are
// stray words in a column of numbers far more often than a column of words.
static int decide_kinds(Import& im) {
  const ImportOptions& o = *im.options;
  std::vector<int> commas;  // the columns found to have decimal commas
  for (int c = 0; c < (int)im.columns.size(); c++) {
    Column& col = im.columns[c];
    const FormSeen* seen = col.seen;
    col.comma = im.commas && (o.decimal == DECIMAL_COMMA || seen[FORM_COMMA].count > seen[FORM_POINT].count);
    const int own = col.comma ? FORM_COMMA : FORM_POINT, other = col.comma ? FORM_POINT : FORM_COMMA;
    const long misfits = seen[FORM_WORD].count + seen[other].count;
    if (misfits && col.classes) {
      col.kind = KIND_WORDS;
      continue;
    }
    if (misfits) {
      if (misfits * 20 > im.rows) {
        col.kind = KIND_WORDS;
        continue;
      }
      // The first value that is not a number of the column's kind.
      const int first = !seen[other].count ? FORM_WORD
                        : !seen[FORM_WORD].count || seen[other].first_line < seen[FORM_WORD].first_line ? other
                                                                                                          : FORM_WORD;
      const char* why = first == FORM_WORD ? "is not a number"
                        : col.comma ? "has a decimal point, the column's numbers a decimal comma"
                                    : "has a decimal comma, the column's numbers a decimal point";
      return fail("%s:%ld: column %d (%s): \"%s\" %s, and %ld of its %ld values are numbers: correct the file, "
                  "or take the values as classes with --class",
                  o.data, seen[first].first_line, c + 1, col.header.c_str(), seen[first].first_text.c_str(), why,
                  im.rows - misfits, im.rows);
    }
    col.kind = col.classes ? KIND_NUMBER_CLASSES : KIND_NUMBERS;
    if (col.comma && o.decimal == DECIMAL_DETECT) commas.push_back(c);
    if (col.kind != KIND_NUMBERS) continue;
    const FormSeen& plain = seen[FORM_PLAIN];
    const FormSeen& marked = seen[own];
    const long out_of_range = earlier(plain.out_of_range_line, marked.out_of_range_line);
    if (out_of_range)
      return fail("%s:%ld: column %s: a number outside the range +-[1.0E-35 to 1.0E+35] the program can hold",
                  o.data, out_of_range, col.header.c_str());
    col.low = !plain.held ? marked.low : !marked.held ? plain.low : std::min(plain.low, marked.low);
    col.high = !plain.held ? marked.high : !marked.held ? plain.high : std::max(plain.high, marked.high);
    col.not_zero_one_line = earlier(plain.not_zero_one_line, marked.not_zero_one_line);
  }
  say_decimal_commas(im, commas);
  return 1;
}

// The shortest text that reads back as v (-0 as 0).
static std::string number_text(double v) {
  char text[32];
  auto r = std::to_chars(text, text + sizeof text, v == 0.0 ? 0.0 : v);
  return std::string(text, (size_t)(r.ptr - text));
}

// The key of a value among the classes of its column: the text itself, or,
// for numbers taken as classes, the shortest text of the number ("1.0" and
// "1" are one class, named "1").
static std::string class_key(const Column& col, const char* p, size_t n) {
  if (col.kind != KIND_NUMBER_CLASSES) return std::string(p, n);
  double v = 0;
  if (!field_number(p, n, col.comma, &v)) return std::string();  // a file changed since the scan: no class
  return number_text(v);
}

// Numbers taken as classes come in the order of their values.
static void sort_number_classes(Import& im, int c) {
  Column& col = im.columns[c];
  const size_t n = col.categories.size();
  std::vector<double> values(n);
  std::vector<int> order(n);
  for (size_t k = 0; k < n; k++) {
    values[k] = std::strtod(col.categories[k].c_str(), nullptr);
    order[k] = (int)k;
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<std::string> sorted(n);
  std::vector<long> rows(c == im.strata_column ? n : 0);
  for (size_t k = 0; k < n; k++) {
    sorted[k] = col.categories[order[k]];
    col.category[sorted[k]] = (int)k;
    if (!rows.empty()) rows[k] = im.stratum_rows[order[k]];
  }
  col.categories = std::move(sorted);
  if (!rows.empty()) im.stratum_rows = std::move(rows);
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
      if (col.kind == KIND_NUMBERS) continue;
      size_t n;
      const char* p = csv_trimmed(&im.csv, c, &n);
      std::string value = class_key(col, p, n);
      if (value.empty() && col.kind == KIND_NUMBER_CLASSES)
        return fail("%s:%ld: the file changed while it was imported", im.options->data, im.csv.line);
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
  if (got != 0) return 0;
  for (int c = 0; c < (int)im.columns.size(); c++)
    if (im.columns[c].kind == KIND_NUMBER_CLASSES) sort_number_classes(im, c);
  return 1;
}

// --- 3. The characteristics ----------------------------------------------------------

// Decimal numbers held exactly: m × 10^e. The range rule works on the
// values as the file writes them (a double read from "4.4" lies a little
// off 4.4, and rounding outward from a little off can move an end one
// step too far), so the ends are turned back into their shortest decimal
// text and every step is made on whole numbers of one small unit.
using Whole = __int128;

struct Decimal {
  Whole m;
  int e;
};

// The decimal a double was read from: its shortest text (that of the file
// for every value of up to 15 significant digits).
static Decimal decimal_of(double v) {
  char text[40];
  auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  *r.ptr = '\0';
  Decimal d{0, 0};
  const char* p = text;
  const int negative = *p == '-';
  if (negative) p++;
  for (; *p && *p != 'e'; p++) {
    if (*p == '.') continue;
    d.m = d.m * 10 + (*p - '0');
    d.e--;
  }
  d.e += 1 + std::atoi(p + 1);  // the exponent names the first digit's place
  if (negative) d.m = -d.m;
  return d;
}

static Whole power_of_ten(int n) {
  Whole p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

static Whole floor_div(Whole a, Whole b) { return a / b - (a % b != 0 && a < 0); }
static Whole ceil_div(Whole a, Whole b) { return -floor_div(-a, b); }

// d in units of 10^unit, rounded down (up: 1); unit is at least d.e or
// d is small beside the values the caller works with.
static Whole in_units(Decimal d, int unit, int up) {
  if (d.e >= unit) return d.m * power_of_ten(d.e - unit);
  const Whole p = power_of_ten(unit - d.e);
  return up ? ceil_div(d.m, p) : floor_div(d.m, p);
}

static int digits_of(Whole v) {
  int n = 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) n++;
  return n;
}

// The double nearest to w × 10^unit.
static double double_of(Whole w, int unit) {
  char text[64], *p = text + sizeof text;
  *--p = '\0';
  const int negative = w < 0;
  if (negative) w = -w;
  do {
    *--p = (char)('0' + (int)(w % 10));
    w /= 10;
  } while (w);
  if (negative) *--p = '-';
  std::string number = std::string(p) + "e" + std::to_string(unit);
  return std::strtod(number.c_str(), nullptr);
}

// The range written for a numeric column: widened by 5 % of the span on each
// side (one value: that value +- 1), then rounded outward to the coarsest
// of two or three significant digits of the span that moves neither end by
// more than 2.5 % of the span, so that the file shows short numbers.
static void column_range(const Column& col, double* low, double* high) {
  if (col.low == col.high) {
    *low = col.low - 1.0;
    *high = col.high + 1.0;
    return;
  }
  const Decimal l = decimal_of(col.low), h = decimal_of(col.high);
  // The unit: three places below the finer end, so that the widening (a
  // twentieth) and every step of the rounding are whole units; but no finer
  // than 30 places below the larger end (a value that small beside the
  // other is rounded outward to the unit, which the range still covers).
  const int top = !l.m ? h.e + digits_of(h.m) : !h.m ? l.e + digits_of(l.m)
                                                 : std::max(l.e + digits_of(l.m), h.e + digits_of(h.m));
  const int unit = std::max(std::min(l.e, h.e) - 3, top - 30);
  const Whole lo = in_units(l, unit, 0), hi = in_units(h, unit, 1), span = hi - lo;
  const Whole widen = ceil_div(span, 20), a = lo - widen, b = hi + widen;
  const int magnitude = digits_of(b - a) - 1 + unit;  // floor(log10(b - a)) in the file's terms
  *low = double_of(a, unit);
  *high = double_of(b, unit);
  for (int digits = 1; digits <= 3; digits++) {
    const int place = magnitude - digits;
    const Whole step = place > unit ? power_of_ten(place - unit) : 1;
    const Whole rl = floor_div(a, step) * step, rh = ceil_div(b, step) * step;
    if (40 * (a - rl) <= span && 40 * (rh - b) <= span) {
      *low = double_of(rl, unit);
      *high = double_of(rh, unit);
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
  return l < h && l <= (float)col.low && h >= (float)col.high && value_in_range(l) && value_in_range(h);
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
  if (col.kind == KIND_NUMBERS) {
    if (im.options->binary && col.not_zero_one_line)
      return fail("%s:%ld: column %s holds numbers other than 0 and 1: a binary problem takes only 0 and 1",
                  im.options->data, col.not_zero_one_line, header.c_str());
    double low = 0.0, high = 1.0;
    if (!im.options->binary) {
      column_range(col, &low, &high);
      if (!range_survives(&low, &high, col))
        return fail("column %s: its values (%g to %g) lie too close together for their size to be given a range",
                    header.c_str(), (double)(float)col.low, (double)(float)col.high);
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

// Marks the target columns (the ones named, or the last column) and the
// columns taken as classes.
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
  for (const char* name : im.options->classes) {
    int found = 0;
    for (Column& col : im.columns)
      if (col.header == name) found = col.classes = 1;
    if (!found) return fail("%s has no column \"%s\" (--class)", im.options->data, name);
  }
  // Only the target no option chose may be meant as classes without saying so.
  if (im.options->targets.empty() && !im.columns.back().classes) im.columns.back().watched = 1;
  int defining = 0;
  for (const Column& col : im.columns) defining += !col.target;
  if (!defining) return fail("every column is a target: a problem needs at least one defining column");
  return 1;
}

// --- 4. The test set and the order of the cases ------------------------------------------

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

// The order of the cases. A table sorted by class would reach the network
// class by class, and learning would forget all but the last; so the cases
// are written in an order drawn from a generator of their own, started
// from --seed (the same seed gives the same files; the test set is chosen
// as without it). The k-th sample row of the file becomes the case
// sample_place[k] of PROBLEM.chr, the k-th test row the case test_place[k]
// of the test files.
struct Order {
  std::vector<uint32_t> sample_place, test_place;
};

// Sets the order's generator apart from the test set's.
static constexpr unsigned long long ORDER_STREAM = 0x6A09E667F3BCC909ull;

// The places 0 .. n-1 in an order of which each one is equally likely
// (Fisher and Yates).
static void shuffled_places(std::vector<uint32_t>& places, long n, Selection& generator) {
  places.resize((size_t)n);
  for (long k = 0; k < n; k++) places[(size_t)k] = (uint32_t)k;
  for (long k = n - 1; k > 0; k--) {
    long other = (long)(next_uniform(generator) * (double)(k + 1));
    if (other > k) other = k;
    std::swap(places[(size_t)k], places[(size_t)other]);
  }
}

static void plan_order(const Import& im, Order& order) {
  Selection generator{im.options->seed ^ ORDER_STREAM, {}, {}};
  shuffled_places(order.sample_place, im.rows - im.test_rows, generator);
  shuffled_places(order.test_place, im.test_rows, generator);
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

// Appends a numeric value as a case file holds it: the file's own text
// (a decimal comma made a point) when the characteristics reader takes it
// as one token, else "%g".
static void append_number(std::string& line, const char* p, size_t n, int comma) {
  if (n <= 31) {
    const size_t at = line.size();
    line.append(p, n);
    if (comma) std::replace(line.begin() + (long)at, line.end(), ',', '.');
    return;
  }
  double v = 0;
  field_number(p, n, comma, &v);
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  line += text;
}

// The values of one group of columns (defining or classifying) of the
// current row, in the file's layout.
static void append_group(Import& im, std::string& line, int target) {
  const int binary = im.options->binary;
  for (int c = 0; c < (int)im.columns.size(); c++) {
    const Column& col = im.columns[c];
    if (col.target != target) continue;
    size_t n;
    const char* p = csv_trimmed(&im.csv, c, &n);
    if (col.kind == KIND_NUMBERS) {
      double v = 0;
      if (binary) {
        field_number(p, n, col.comma, &v);
        line += v != 0.0 ? '1' : '0';
      } else {
        append_number(line, p, n, col.comma);
      }
      if (!binary) line += ' ';
      continue;
    }
    int index = col.category.find(class_key(col, p, n))->second;
    for (int k = 0; k < (int)col.categories.size(); k++) {
      line += k == index ? '1' : '0';
      if (!binary) line += ' ';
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
    double v;
    if (col.kind == KIND_NUMBERS ? !(col.comma ? field_number(p, n, 1, &v) : decimal_number(p, n))
                                 : col.category.find(class_key(col, p, n)) == col.category.end())
      return 0;
  }
  return 1;
}

// The class of the current row by which the holdout is stratified; -1 for
// a value the first passes did not see.
static int stratum_of(Import& im) {
  if (im.strata_column < 0) return 0;
  size_t n;
  const char* p = csv_trimmed(&im.csv, im.strata_column, &n);
  const Column& col = im.columns[im.strata_column];
  auto found = col.category.find(class_key(col, p, n));
  return found == col.category.end() ? -1 : found->second;
}

// The cases of the places [first, first + count) of one pass over the
// file, each made as its row comes by.
struct Held {
  struct Case {
    uint64_t start;                 // in text; UINT64_MAX: not yet made
    uint32_t defining, classifying; // the lengths of its two lines
  };
  long first = 0, count = 0;
  std::string text;
  std::vector<Case> cases;
};

// The case text a pass over the file holds at most, about (unless the
// options give another amount). A larger file takes more passes.
static constexpr double HELD_TEXT_MOST = 128.0 * 1024 * 1024;

// The length of a case's text, about: the mean length of the file's rows,
// with two bytes for every 0/1 value of the categorical columns.
static double case_text_estimate(const Import& im) {
  double length = (double)im.bytes / (double)im.rows + 16.0;
  for (const Column& col : im.columns)
    if (col.kind != KIND_NUMBERS) length += 2.0 * (double)col.categories.size();
  return length;
}

static long places_per_pass(const Import& im) {
  const double most = im.options->pass_text > 0 ? im.options->pass_text : HELD_TEXT_MOST;
  const double fit = std::floor(most / (case_text_estimate(im) + (double)sizeof(Held::Case)));
  if (fit >= (double)im.rows) return im.rows;
  const long passes = (long)std::ceil((double)im.rows / (fit < 1.0 ? 1.0 : fit));
  return (im.rows + passes - 1) / passes;
}

static int changed_meanwhile(const Import& im) {
  return fail("%s:%ld: the file changed while it was imported", im.options->data, im.csv.line);
}

// One pass over the file: the cases whose places the pass holds. The test
// set is chosen again, row by row, exactly as in every pass.
static int hold_cases(Import& im, const Order& order, Held& held) {
  if (!csv_rewind(&im.csv) || csv_read(&im.csv) != CSV_RECORD)
    return fail("%s: the file could not be read again", im.options->data);
  Selection sel{im.options->seed, std::vector<long>(im.stratum_rows.size()), std::vector<long>(im.stratum_rows.size())};
  held.text.clear();
  held.text.reserve((size_t)(case_text_estimate(im) * 1.05 * (double)held.count));
  held.cases.assign((size_t)held.count, Held::Case{UINT64_MAX, 0, 0});
  const long samples = im.rows - im.test_rows;
  size_t sample = 0, test = 0;
  long row = 0;
  int got;
  while ((got = next_row(im, 0)) > 0) {
    int s = stratum_of(im);
    if (++row > im.rows || s < 0) return changed_meanwhile(im);
    long place;
    if (held_out(im, sel, s)) {
      if (test >= order.test_place.size()) return changed_meanwhile(im);
      place = samples + order.test_place[test++];
    } else {
      if (sample >= order.sample_place.size()) return changed_meanwhile(im);
      place = order.sample_place[sample++];
    }
    if (place < held.first || place >= held.first + held.count) continue;
    if (!row_as_scanned(im)) return changed_meanwhile(im);
    Held::Case& c = held.cases[(size_t)(place - held.first)];
    c.start = held.text.size();
    append_group(im, held.text, 0);
    c.defining = (uint32_t)(held.text.size() - c.start);
    append_group(im, held.text, 1);
    c.classifying = (uint32_t)(held.text.size() - c.start - c.defining);
  }
  if (got < 0) return 0;
  if (row != im.rows) return changed_meanwhile(im);
  return 1;
}

// The held cases in the order of their places: sample cases into the .chr,
// test cases into the .tst, their defining values into the .in and the
// .cls (with classifying values 0). Returns 1, 0 when writing failed, -1
// when a place holds no case (the file changed; the message said).
static int write_held(Import& im, Outputs& out, const Held& held, const std::string& zeros, std::string& spaced) {
  const long samples = im.rows - im.test_rows;
  for (long k = 0; k < held.count; k++) {
    const Held::Case& c = held.cases[(size_t)k];
    if (c.start == UINT64_MAX) return changed_meanwhile(im), -1;
    const char* text = held.text.data() + c.start;
    const size_t both = (size_t)c.defining + c.classifying;
    if (held.first + k < samples) {
      if (pf_write(out.chr, text, both) != both) return 0;
      continue;
    }
    const char* in = text;
    size_t in_size = c.defining;
    if (im.options->binary) {  // the batch input has blanks between the values
      spaced.clear();
      for (size_t i = 0; i + 1 < c.defining; i++) {
        spaced += text[i];
        spaced += ' ';
      }
      spaced += '\n';
      in = spaced.data();
      in_size = spaced.size();
    }
    if (pf_write(out.tst, text, both) != both || pf_write(out.in, in, in_size) != in_size ||
        pf_write(out.cls, text, c.defining) != c.defining || !write_text(out.cls, zeros))
      return 0;
  }
  return 1;
}

// The last passes: every row into the sample or the test files, in the
// order drawn for them; one pass when the cases fit in what a pass holds.
static int write_pass(Import& im, Outputs& out) {
  Order order;
  plan_order(im, order);
  int ok = pf_printf(out.chr, "%ld\n", im.rows - im.test_rows) >= 0;
  if (out.tst) ok = ok && pf_printf(out.tst, "%ld\n", im.test_rows) >= 0 && pf_printf(out.cls, "%ld\n", im.test_rows) >= 0;
  std::string zeros, spaced;
  append_zeros(zeros, im.outputs, im.options->binary);
  Held held;
  const long per_pass = places_per_pass(im);
  for (long first = 0; ok && first < im.rows; first += per_pass) {
    held.first = first;
    held.count = std::min(per_pass, im.rows - first);
    if (!hold_cases(im, order, held)) return 0;
    ok = write_held(im, out, held, zeros, spaced);
    if (ok < 0) return 0;
  }
  if (!ok) return output_failed(im, out, "written");
  return 1;
}

// The learning rate and momentum of an imported problem. The defaults (0.6
// and 0.9) suit the small problems made on the screen; on a table of a few
// hundred rows or more they make every step of learning so large that the
// network keeps jumping past what it learned.
static constexpr float TABLE_LEARNING_RATE = 0.1f, TABLE_MOMENTUM = 0.5f;

// The configuration through the program's own writer, in the layout of the
// problem's variant: default factors but for the two memory limits and the
// learning rate and momentum of a table.
static int write_fig(Import& im) {
  if (!name_problem(im.options->problem, im.options->binary)) return 0;
  set_default_factors();
  config.factor_table[FACTOR_MAX_DEFINITIONS] = im.max_definitions;
  config.factor_table[FACTOR_MAX_CASES] = im.max_cases;
  config.factor_table[FACTOR_LEARNING_RATE] = TABLE_LEARNING_RATE;
  config.factor_table[FACTOR_MOMENTUM] = TABLE_MOMENTUM;
  copy_working_factors();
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

// A column name as an option takes it: quoted for the shell when it holds
// more than letters, digits and - _ . = +.
static std::string option_argument(const std::string& name) {
  for (char c : name)
    if (!std::isalnum((unsigned char)c) && !std::strchr("-_.=+", c)) return "'" + name + "'";
  return name;
}

// A classifying column that no option chose and that holds a few whole
// numbers is learned as one number; it may be meant as classes (0 and 1
// alone are one class already).
static void say_whether_classes(const Import& im) {
  const Column& col = im.columns.back();
  if (!col.watched || col.kind != KIND_NUMBERS || !col.whole || col.distinct.size() < 2 ||
      col.distinct.size() > FEW_CLASSES || (col.low == 0.0 && col.high == 1.0 && col.distinct.size() == 2))
    return;
  std::vector<double> values = col.distinct;
  std::sort(values.begin(), values.end());
  const std::string first = number_text(values.front()), last = number_text(values.back());
  say("Notice: %s holds %zu different whole numbers (%s to %s): it is learned as one number;", col.header.c_str(),
      values.size(), first.c_str(), last.c_str());
  say("  --class %s makes each one a class, %s=%s to %s=%s.", option_argument(col.header).c_str(),
      col.header.c_str(), first.c_str(), col.header.c_str(), last.c_str());
}

static void report(const Import& im) {
  const ImportOptions& o = *im.options;
  const char* variant = o.binary ? "binary" : "analog";
  say("Made the %s problem %s from %s (%s%s).", variant, o.problem, o.data, count_of(im.rows, "row").c_str(),
      im.skipped ? (", " + count_of(im.skipped, "bad row") + " skipped").c_str() : "");
  for (int k = 0; k < im.inputs + im.outputs; k++) {
    if (k == 0) say("Defining characteristics:");
    if (k == im.inputs) say("Classifying characteristics:");
    if (o.binary) say("  %s", im.names[k].c_str());
    else say("  %-40s %g to %g", im.names[k].c_str(), (double)(float)im.minimums[k], (double)(float)im.maximums[k]);
  }
  say_whether_classes(im);
  say("%s in %s.chr, in an order drawn from the seed %llu.", count_of(im.rows - im.test_rows, "sample case").c_str(),
      o.problem, o.seed);
  if (im.test_rows)
    say("%s in %s.tst (their defining values in %s.in, %s.cls for the case editor).",
        count_of(im.test_rows, "test case").c_str(), o.problem, o.problem, o.problem);
  if (im.rows - im.test_rows > im.max_cases)
    say("The sample cases do not fit in memory: %s.chr is read in segments of %s during learning.", o.problem,
        count_of(im.max_cases, "case").c_str());
  say("Learning rate %g and momentum %g, which suit a table (a problem made on the screen starts with %g and %g).",
      (double)TABLE_LEARNING_RATE, (double)TABLE_MOMENTUM, (double)DEFAULT_FACTORS[FACTOR_LEARNING_RATE],
      (double)DEFAULT_FACTORS[FACTOR_MOMENTUM]);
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
  im.commas = o.decimal == DECIMAL_COMMA ||
              (o.decimal == DECIMAL_DETECT && (im.csv.delimiter == ';' || im.csv.delimiter == '\t'));
  if (!read_header(im) || !choose_targets(im) || !scan_pass(im) || !decide_kinds(im)) return 0;
  for (int c = 0; c < (int)im.columns.size() && o.holdout > 0.0; c++)
    if (im.columns[c].target && im.columns[c].kind != KIND_NUMBERS) {
      im.strata_column = c;
      break;
    }
  int categorical = 0;
  for (const Column& col : im.columns) categorical += col.kind != KIND_NUMBERS;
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
