// The problem configuration and its file (problem name + ".fig").
//
//   1. The open file
//   2. Reading: read_configuration and its passes over the file
//   3. The hand-over request of a file of another variant
//   4. Writing: write_configuration
//
// Layout (analog; binary has no minimum/maximum lines and no digit fields):
//   version word
//   I hidden O            ("%d " each: the line ends with a blank)
//   max-defs max-cases left right out-thr rate momentum learn-thr presentation
//   then per definition line:  "min max" ("%g %g", more digits when six would
//   change the value; "0 0" for the dashes)  and  name
#include <cstdio>
#include <cstring>

#include "engine/model_memory.h"
#include "files/config.h"
#include "files/file_scan.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "platform/heap.h"
#include "platform/pfile.h"
#include "platform/text.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"

// --- 1. The open file -------------------------------------------------------------

static PFile* fig;  // the configuration file while a read or write has it open

HandOverRequest hand_over_request = {.program = nullptr, .word = ""};

static const char* const FIG_UNREADABLE = "Configuration file cannot be read:";

void reset_configuration_file() {
  if (fig) pf_discard(fig);
  fig = nullptr;
  hand_over_request.program = nullptr;
  hand_over_request.word[0] = '\0';
}

// --- 2. Reading ------------------------------------------------------------------

// Outcome of one pass over the file.
enum Pass { PASS_FAILED = 0, PASS_DONE = 1, PASS_DISK_ERROR = 2, PASS_OTHER_SIZES = 3 };

static void close_fig() {
  if (fig) pf_close(fig);
  fig = nullptr;
}

// A malformed file: returns PASS_FAILED after its box, the file closed and
// the names read so far released.
static int malformed(const char* l1, const char* l2, const char* l3, const char* l4) {
  close_fig();
  release_definition_names();
  error_box(l1, l2, l3, l4);
  config.load_status = LOAD_FAILED;
  return PASS_FAILED;
}

static int read_failed() { return files.disk_error || pf_error(fig); }

static int hand_over(const char* program);

// The version word on the first line: returns PASS_DONE when the file
// belongs to this program.
static int check_version_word() {
  files.line_buffer[0] = '\0';
  read_line(fig);
  if (read_failed()) return PASS_DISK_ERROR;
  const char* other = binary_layout() ? "analog" : "binary";
  if (ascii_equal_ignoring_case(files.line_buffer, other)) return hand_over(other);
  if (ascii_equal_ignoring_case(files.line_buffer, "database")) return hand_over("database");
  if (ascii_equal_ignoring_case(files.line_buffer, layout_version_word())) return PASS_DONE;
  malformed("The configuration file is not properly prefixed by",
            binary_layout() ? "  the name of the version, analog, binary, or database:"
                      : " the name of the version, analog, binary, or database:",
            files.file_name, "");
  config.load_status = LOAD_OTHER_VARIANT;
  return PASS_FAILED;
}

// The numbers at the front and the factor line as the formats "%d " x 3
// and the factor line's format read them. Returns the fields converted
// before the first that failed; front[] gets I, hidden nodes and O.
static int read_numbers(int front[3], float table[10]) {
  int fields = 0;
  for (int i = 0; i < 3; i++) {
    if (scan_int(fig, &front[i]) != 1) return fields;
    fields++;
  }
  int max_defs, max_cases, left = 0, right = 0, presentation;
  float reals[4];
  if (scan_int(fig, &max_defs) != 1) return fields;
  if (scan_int(fig, &max_cases) != 1) return fields + 1;
  fields += 2;
  if (!binary_layout()) {
    if (scan_int(fig, &left) != 1) return fields;
    if (scan_int(fig, &right) != 1) return fields + 1;
    fields += 2;
  }
  for (int i = 0; i < 4; i++) {
    if (scan_float(fig, &reals[i]) != 1) return fields;
    fields++;
  }
  if (scan_int(fig, &presentation) != 1) return fields;
  fields++;
  scan_space(fig);  // the format's closing "\n": blank lines and leading blanks go too

  table[FACTOR_OUTPUT_THRESHOLD] = reals[0];
  table[FACTOR_LEARNING_RATE] = reals[1];
  table[FACTOR_MOMENTUM] = reals[2];
  table[FACTOR_LEARNING_THRESHOLD] = reals[3];
  table[FACTOR_HIDDEN_NODES] = (float)front[1];
  table[FACTOR_MAX_CASES] = (float)max_cases;
  table[FACTOR_MAX_DEFINITIONS] = (float)max_defs;
  table[FACTOR_PRESENTATION] = (float)presentation;
  table[FACTOR_DIGITS_LEFT] = (float)left;
  table[FACTOR_DIGITS_RIGHT] = (float)right;
  return fields;
}

// 1 when every factor of this program lies within its limits (NaN does not).
static int factors_in_range(const float table[10]) {
  for (int i = 0; i < layout_factor_count(); i++)
    if (!(table[i] >= factor_limits[i].lower && table[i] <= factor_limits[i].upper)) return 0;
  return 1;
}

// One definition line (analog: its minimum and maximum line, then its
// name). Returns PASS_DONE when it was stored.
static int read_definition(int i, int separator) {
  if (!binary_layout()) {
    if (!read_line(fig)) {
      if (read_failed()) return PASS_DISK_ERROR;
      return malformed("Not enough definitions in configuration file:", files.file_name,
                       "Check if numbers at the front are correct.", "");
    }
    if (read_failed()) return PASS_DISK_ERROR;
    const char* p = files.line_buffer;
    float low = 0.0f, high = 0.0f;
    if (!scan_float_text(&p, &low) || !scan_float_text(&p, &high))
      return malformed("Improper or not enough minimum and maximum values", "  in configuration file: ",
                       files.file_name, "");
    if (separator) {
      low = high = NO_VALUE;
    } else if (!value_in_range(low) || !value_in_range(high) || !(low < high)) {
      return malformed("Improper minimums or maximums in configuration file: ", files.file_name,
                       "Either a minimum is >= maximum or numbers are", " out of range +-[1.0E-35 to 1.0E+35]");
    }
    config.minimums[i] = low;
    config.maximums[i] = high;
  }
  if (!read_line(fig)) {
    if (read_failed()) return PASS_DISK_ERROR;
    return malformed("Not enough definitions in configuration file:", files.file_name,
                     "Check if numbers at the front are correct.", "");
  }
  if (read_failed()) return PASS_DISK_ERROR;
  const char* text = separator ? SEPARATOR_NAME : files.line_buffer;
  size_t length = std::strlen(text);
  char* name = (char*)heap_alloc(length + 1);
  if (!name) {
    close_fig();
    release_definition_names();
    definitions_memory_error();
    config.load_status = LOAD_FAILED;
    return PASS_FAILED;
  }
  std::memcpy(name, text, length + 1);
  config.names[i] = name;
  return PASS_DONE;
}

// After the version word: the numbers at the front, the factors, and every
// definition line.
static int read_contents(int keep_sizes, int hidden_nodes, int16_t kept_defs, int16_t kept_cases) {
  int front[3] = {0, 0, 0};
  float table[10];
  std::memcpy(table, config.factor_table, sizeof table);
  int fields = read_numbers(front, table);
  if (keep_sizes) {
    front[1] = hidden_nodes;
    table[FACTOR_HIDDEN_NODES] = (float)hidden_nodes;
    table[FACTOR_MAX_DEFINITIONS] = kept_defs;
    table[FACTOR_MAX_CASES] = kept_cases;
  }
  if (read_failed()) return PASS_DISK_ERROR;
  // A negative count of characteristics is as malformed as a missing one.
  if (fields < (binary_layout() ? 10 : 12) || front[0] < 0 || front[2] < 0)
    return malformed("Errors encountered reading the configuration file:", files.file_name,
                     "Check to see that the numbers in the front", "  are formatted properly.");
  std::memcpy(config.factor_table, table, sizeof table);
  if (!factors_in_range(table))
    return malformed("Network factors out of range in configuration file:", files.file_name, "", "");
  copy_working_factors();
  if (!keep_sizes && (config.max_definitions != kept_defs || config.max_cases != kept_cases)) {
    close_fig();
    return PASS_OTHER_SIZES;
  }
  if constexpr (is_analog) {
    for (int i = 0; i < config.max_definitions; i++) {
      config.minimums[i] = 0.0f;
      config.maximums[i] = 100.0f;
    }
  }
  long lines = (long)front[0] + (long)front[2] + 1;
  if (lines > config.max_definitions) {
    char most[16];
    std::snprintf(most, sizeof most, "%d", config.max_definitions);
    return malformed("There are too many characteristics in configuration", "    file.",
                     "Maximum including line with dashes is: ", most);
  }
  model.layer_units[0] = (int16_t)front[0];
  model.layer_units[1] = (int16_t)front[1];
  model.layer_units[2] = (int16_t)front[2];
  for (int i = 0; i < lines; i++) config.names[i] = nullptr;
  config.definition_lines = (int16_t)lines;
  for (int i = 0; i < lines; i++) {
    int r = read_definition(i, i == front[0]);
    if (r != PASS_DONE) return r;
  }
  close_fig();
  return PASS_DONE;
}

// One pass over the file from its opening to its close.
static int read_pass(int keep_sizes, int hidden_nodes, int16_t kept_defs, int16_t kept_cases) {
  release_definition_names();
  files.disk_error = 0;
  problem_file_name(".fig");
  fig = pf_open(files.file_name, PF_READ_TEXT);
  if (!fig) {
    if (files.disk_error) return PASS_DISK_ERROR;
    if (!open_failed_missing(FIG_UNREADABLE)) return PASS_FAILED;
    if (files.show_warnings)
      warning_box("No configuration file was found for this problem: ", files.file_name,
                  "Characteristics will have to be defined and entered.", "");
    config.load_status = LOAD_MISSING;
    return PASS_FAILED;
  }
  int r = check_version_word();
  if (r != PASS_DONE) return r;
  return read_contents(keep_sizes, hidden_nodes, kept_defs, kept_cases);
}

// The definition arrays and the CaseStore. Returns 1, or 0 after the
// out-of-memory box.
static int allocate_groups() {
  release_definition_names();  // the names of a problem loaded before, if its caller kept them
  if (!allocate_model(0) || !allocate_model(1)) return model_memory_box();
  return 1;
}

// Returns 1 when the configuration was read; 0 after its box (load_status tells why).
int read_configuration(int keep_sizes, int hidden_nodes) {
  hand_over_request.program = nullptr;
  for (;;) {
    if (!allocate_groups()) return 0;
    int16_t kept_defs = config.max_definitions;
    int16_t kept_cases = config.max_cases;
    config.load_status = LOAD_OK;
    int r;
    for (;;) {
      r = read_pass(keep_sizes, hidden_nodes, kept_defs, kept_cases);
      if (r != PASS_DISK_ERROR) break;
      int refused = fig && read_refused(fig, FIG_UNREADABLE);
      close_fig();
      release_definition_names();
      if (refused) return 0;
      if (retry_box("Disk errors detected reading configuration file:", problem_file_name(".fig"), "", "")) {
        config.load_status = LOAD_FAILED;
        return 0;
      }
    }
    if (r != PASS_OTHER_SIZES) return r == PASS_DONE;
    free_model(0);
    free_model(1);
  }
}

// --- 3. The hand-over request of a file of another variant ---------------------------

// The file names `program` ("analog", "binary" or "database"): the loaded
// problem is emptied and the request left for the caller, who may start
// that program (shell/handover.cpp). Returns PASS_FAILED (load_status 4).
static int hand_over(const char* program) {
  std::memcpy(hand_over_request.word, files.line_buffer, sizeof hand_over_request.word);
  hand_over_request.program = program;
  close_fig();
  release_definition_names();
  config.load_status = LOAD_OTHER_VARIANT;
  return PASS_FAILED;
}

// --- 4. Writing --------------------------------------------------------------------

// Outcome of one attempt at writing the file.
enum Write { WRITE_DONE = 1, WRITE_FAILED = 0, WRITE_DISK_ERROR = 2 };

// A write that failed without a device error (the disk is full): the
// attempt ends with the storing box.
static int store_failed() {
  if (fig) pf_discard(fig);
  fig = nullptr;
  error_box("There was an error storing characteristic", " definitions on disk.",
            "Check if there is enough disk space.", "");
  return WRITE_FAILED;
}

// After a group of writes: a device error ends the attempt at the retry box.
static int written(int ok) {
  if (files.disk_error) return WRITE_DISK_ERROR;
  return ok ? WRITE_DONE : WRITE_FAILED;
}

static int truncated_int(float v) {
  return (v > -2147483648.0f && v < 2147483648.0f) ? (int)v : 0;
}

static int write_numbers() {
  int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
  int ok = pf_printf(fig, "%s\n", layout_version_word()) >= 0;
  int r = written(ok);
  if (r != WRITE_DONE) return r;
  ok = pf_printf(fig, "%d %d %d \n", inputs < 0 ? 0 : inputs, truncated_int(config.factor_table[FACTOR_HIDDEN_NODES]),
                 outputs < 0 ? 0 : outputs) >= 0;
  if ((r = written(ok)) != WRITE_DONE) return r;
  if (!binary_layout())
    ok = pf_printf(fig, "%d %d %d %d %f %f %f %f %d\n", config.max_definitions, config.max_cases,
                   config.value_width - config.value_decimals - 2, config.value_decimals,
                   (double)config.output_threshold, (double)config.learning_rate, (double)config.momentum,
                   (double)config.learning_threshold, config.presentation) >= 0;
  else
    ok = pf_printf(fig, "%d %d %f %f %f %f %d\n", config.max_definitions, config.max_cases,
                   (double)config.output_threshold, (double)config.learning_rate, (double)config.momentum,
                   (double)config.learning_threshold, config.presentation) >= 0;
  return written(ok);
}

// A minimum or maximum as "%g" writes it when that reads back as the same
// 32-bit real (every value of six significant digits or fewer), else with
// as many more digits as it takes: six digits alone would save 123456.78
// as 123457, and a range of nearly equal ends as one that no longer loads.
static void exact_real(char* out, size_t size, float v) {
  for (int digits = 6; digits <= 9; digits++) {
    std::snprintf(out, size, "%.*g", digits, (double)v);
    const char* p = out;
    float back;
    if (scan_float_text(&p, &back) && std::memcmp(&back, &v, sizeof v) == 0) return;
  }
}

static int write_definitions() {
  int separator = model.layer_units[0] - 1;
  for (int i = 0; i < config.definition_lines; i++) {
    int ok = 1;
    if (!binary_layout()) {
      char low[32], high[32];
      exact_real(low, sizeof low, i == separator ? 0.0f : config.minimums[i]);
      exact_real(high, sizeof high, i == separator ? 0.0f : config.maximums[i]);
      ok = pf_printf(fig, "%s %s\n", low, high) >= 0;
    }
    const char* name = config.names[i] ? config.names[i] : "";
    ok = ok && pf_puts(fig, name) == std::strlen(name) && pf_puts(fig, "\n") == 1;
    int r = written(ok);
    if (r != WRITE_DONE) return r;
  }
  return WRITE_DONE;
}

// One attempt from the opening of the file to its close.
static int write_attempt() {
  files.disk_error = 0;
  problem_file_name(".fig");
  fig = pf_open(files.file_name, PF_WRITE_SAFE);
  if (!fig) {
    if (files.disk_error) return WRITE_DISK_ERROR;
    error_box("Configuration file cannot be created to save", " configuration: ", files.file_name,
              "Check if there is space on the disk.");
    return WRITE_FAILED;
  }
  int r = write_numbers();
  if (r == WRITE_DONE) r = write_definitions();
  if (r == WRITE_FAILED) return store_failed();
  if (r == WRITE_DISK_ERROR) return r;
  int closed = pf_close(fig);  // the new file replaces the old one only here
  fig = nullptr;
  if (closed) return WRITE_DONE;
  return files.disk_error ? WRITE_DISK_ERROR : store_failed();
}

// Returns 1 when the file was written (or there was nothing to write); 0
// after its box, the previous file left as it was.
int write_configuration() {
  if (config.definition_lines == 0) return 1;
  for (;;) {
    int r = write_attempt();
    if (r != WRITE_DISK_ERROR) return r == WRITE_DONE;
    if (fig) pf_discard(fig);
    fig = nullptr;
    if (retry_box("Disk errors detected writing configuration file:", problem_file_name(".fig"), "", ""))
      return 0;
  }
}
