// The configuration of the loaded problem (ProblemConfig): its name, the
// per-definition arrays, the network factors and the value format. The
// record and its start values are defined in problem/config.cpp; the
// configuration file (.fig) that fills it is files/config.h.
#pragma once
#include <cstdint>
#include "variant/variant.h"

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
// The factor table a new problem starts from, in Factor order.
inline constexpr float DEFAULT_FACTORS[10] = {0.5f, 0.0001f, 0.0f, 0.6f, 0.9f, 100.0f, 80.0f, 0.0f, 4.0f, 2.0f};

// The name the separator line of the definitions shows: 60 dashes.
inline constexpr const char* SEPARATOR_NAME = "------------------------------------------------------------";

enum LoadStatus : int16_t {
  LOAD_OK = 0,
  LOAD_NO_MEMORY = 1,
  LOAD_FAILED = 2,
  LOAD_MISSING = 3,
  LOAD_OTHER_VARIANT = 4,
};

struct ProblemConfig {
  char problem_name[9];  // the current problem: the stem of its files ("" before one is chosen)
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
  int16_t value_width;        // field width of every characteristic value ("%*.*f")
  int16_t value_decimals;     // its decimals; binary values are always "%4.2f"

  int16_t load_status;        // LoadStatus of the last problem file read
};

extern ProblemConfig config;

// The record back to its start values (default factors, no name, no
// arrays). The arrays must have been released first (reset_model).
void reset_config();

// Puts the default factors into the factor table and the working copies.
void set_default_factors();
// The working copies (thresholds, rate, momentum, sizes, value format)
// from the factor table.
void copy_working_factors();
// Releases the name of every definition line; definition_lines becomes 0.
void release_definition_names();
