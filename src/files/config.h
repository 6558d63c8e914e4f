// The problem configuration (ProblemConfig) and the configuration file
// (problem name + ".fig"), with the small file services every reader and
// writer shares: disk_error, load_status, the line buffer, read_line,
// read_token, is_blank, value_in_range and the file-name buffer.
#pragma once
#include <cstdint>
#include "variant/variant.h"

struct PFile;

// Indices of the factor table.
enum Factor {
  FACTOR_OUTPUT_THRESHOLD = 0,
  FACTOR_LEARNING_THRESHOLD = 1,
  FACTOR_HIDDEN_NODES = 2,
  FACTOR_LEARNING_RATE = 3,
  FACTOR_MOMENTUM = 4,
  FACTOR_MAX_CASES = 5,
  FACTOR_MAX_DEFINITIONS = 6,
  FACTOR_PRESENTATION = 7,
  FACTOR_DIGITS_LEFT = 8,   // analog only
  FACTOR_DIGITS_RIGHT = 9,  // analog only
};

struct FactorLimits {
  const char* label;  // line of the network factors screen
  float lower;
  float upper;
  int integer;        // typed values are rounded to an integer
};
extern const FactorLimits factor_limits[10];

enum LoadStatus : int16_t {
  LOAD_OK = 0,
  LOAD_NO_MEMORY = 1,
  LOAD_FAILED = 2,
  LOAD_MISSING = 3,
  LOAD_OTHER_VARIANT = 4,
};

struct ProblemConfig {
  // Per-definition arrays (memory group 0), max_definitions slots each.
  char** names;          // heap string per definition line
  float* minimums;       // analog: lower end of each characteristic's range
  float* maximums;       // analog: upper end
  float* line_values;    // value shown on each list line / classification outputs
  uint8_t* line_marks;   // 1 draws the line emphasised; binary: the case's 0/1 values
  CaseValue* case_copy;  // the case editor's copy buffer
  int16_t definition_lines;  // lines including the separator; 0: no definitions

  float factor_table[10];     // the factors as the network factors screen shows them
  float output_threshold;     // working copies used by the engine
  float learning_threshold;
  float learning_rate;
  float momentum;
  int16_t max_cases;          // "Maximum cases in memory"
  int16_t max_definitions;    // "Maximum characteristic definitions"
  int16_t presentation;       // 0 rotate, 1 random

  int16_t load_status;        // LoadStatus of the last problem file read
};

// value_width and value_decimals (the "%*.*f" of every characteristic value)
// are stored once, in the editors' list Panel: editors_panel.value_width and
// editors_panel.value_decimals (tui/screen.h).

// State shared by every file operation.
struct FileState {
  int16_t disk_error;        // set by the critical-error handler
  int16_t show_warnings;     // readers warn about missing files only while set
  char line_buffer[120];     // line or token last read
  char file_name[25];        // name of the file being read or written
};

extern ProblemConfig config;
extern FileState files;

// Defaults of the factors and the file state, arrays released (tests and start-up).
void reset_config();
// Puts the default factors into the factor table and the working copies.
void set_default_factors();

// Sets files.file_name to problem_name + extension and returns it.
const char* problem_file_name(const char* extension);

// The device-error hook: sets disk_error. Installed once at start-up.
void critical_error_handler();

int read_configuration(int keep_sizes, int hidden_nodes);
int write_configuration();

// Reads a line into the line buffer (at most 119 characters kept). 0 at the
// end of the file before any character.
int read_line(PFile* f);
// Reads a token of at most 31 characters into the line buffer; returns the
// character that ended it ('\n', ' ', '\t', any character after 31, or -1 at the end).
int read_token(PFile* f);
int is_blank(const char* text);

// After pf_open of files.file_name returned null without a device error:
// returns 1 when the file does not exist (the caller's "not found" path).
// For any other failure (no permission, not a regular file ...) shows the
// box `title` (such as "Characteristics file cannot be read:"), the file
// name and why, sets load_status to LOAD_FAILED and returns 0: a file that
// exists is never taken for a missing one.
int open_failed_missing(const char* title);
// After a read of `f` failed: returns 1 after that same box when the
// failure was no device error (a line longer than the format allows);
// 0 when it was a device error, for the caller's retry box.
int read_refused(PFile* f, const char* title);
// The box of read_refused for the `failure` (a PFileFailure) of the file
// named in files.file_name; sets load_status to LOAD_FAILED.
void unreadable_file_box(const char* title, int failure);
// The text that tells why the stream or open failed (PFileFailure).
const char* failure_reason(int failure);
int value_in_range(double x);
void definitions_memory_error();

// The number at the front of `text`: its longest leading decimal prefix
// (sign, digits, point, exponent; a leading '+' or '-' included) as strtod
// takes it; 0 when there is none, plus or minus infinity on an overflow.
double number_prefix(const char* text);
