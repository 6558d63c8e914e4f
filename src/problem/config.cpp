// The configuration record of the loaded problem, with its start values,
// the factor limits and the defaults.
#include "problem/config.h"

#include <cstring>

#include "platform/heap.h"

static constexpr ProblemConfig START_CONFIG = {
    .problem_name = "",
    .names = nullptr, .minimums = nullptr, .maximums = nullptr, .line_values = nullptr,
    .line_marks = nullptr, .case_copy = nullptr, .definition_lines = 0,
    .factor_table = {DEFAULT_FACTORS[0], DEFAULT_FACTORS[1], DEFAULT_FACTORS[2], DEFAULT_FACTORS[3],
                     DEFAULT_FACTORS[4], DEFAULT_FACTORS[5], DEFAULT_FACTORS[6], DEFAULT_FACTORS[7],
                     DEFAULT_FACTORS[8], DEFAULT_FACTORS[9]},
    .output_threshold = DEFAULT_FACTORS[FACTOR_OUTPUT_THRESHOLD],
    .learning_threshold = DEFAULT_FACTORS[FACTOR_LEARNING_THRESHOLD],
    .learning_rate = DEFAULT_FACTORS[FACTOR_LEARNING_RATE],
    .momentum = DEFAULT_FACTORS[FACTOR_MOMENTUM],
    .max_cases = (int16_t)DEFAULT_FACTORS[FACTOR_MAX_CASES],
    .max_definitions = (int16_t)DEFAULT_FACTORS[FACTOR_MAX_DEFINITIONS],
    .presentation = (int16_t)DEFAULT_FACTORS[FACTOR_PRESENTATION],
    .value_width = is_analog ? (int16_t)(DEFAULT_FACTORS[FACTOR_DIGITS_LEFT] + DEFAULT_FACTORS[FACTOR_DIGITS_RIGHT] + 2)
                             : (int16_t)4,
    .value_decimals = is_analog ? (int16_t)DEFAULT_FACTORS[FACTOR_DIGITS_RIGHT] : (int16_t)2,
    .load_status = LOAD_OK,
};

ProblemConfig config = START_CONFIG;

void reset_config() { config = START_CONFIG; }

const FactorLimits factor_limits[10] = {
    {"Output threshold  (0.0 - 1.0)", 0.0f, 1.0f, 0},
    {"Learning threshold  (0.0 - 3.0)", 0.0f, 3.0f, 0},
    {"Hidden nodes - 0 means default  (0 - 32767)", 0.0f, 32767.0f, 1},
    {"Learning rate  (0.01 - 1.0)", 0.01f, 1.0f, 0},
    {"Momentum  (0.0 - 0.9)", 0.0f, 0.9f, 0},
    {"Maximum cases in memory  (1 - 32767)", 1.0f, 32767.0f, 1},
    {"Maximum characteristic definitions  (3 - 32767)", 3.0f, 32767.0f, 1},
    {"Presentation: 0=rotate, 1=random  (0 - 1)", 0.0f, 1.0f, 1},
    {"Characteristics: digits left of decimal  (1 - 6)", 1.0f, 6.0f, 1},
    {"Characteristics: digits right of decimal  (0 - 6)", 0.0f, 6.0f, 1},
};

void copy_working_factors() {
  const float* t = config.factor_table;
  config.output_threshold = t[FACTOR_OUTPUT_THRESHOLD];
  config.learning_threshold = t[FACTOR_LEARNING_THRESHOLD];
  config.learning_rate = t[FACTOR_LEARNING_RATE];
  config.momentum = t[FACTOR_MOMENTUM];
  config.max_cases = (int16_t)t[FACTOR_MAX_CASES];
  config.max_definitions = (int16_t)t[FACTOR_MAX_DEFINITIONS];
  config.presentation = (int16_t)t[FACTOR_PRESENTATION];
  if constexpr (is_analog) {
    config.value_width = (int16_t)(t[FACTOR_DIGITS_LEFT] + t[FACTOR_DIGITS_RIGHT] + 2);
    config.value_decimals = (int16_t)t[FACTOR_DIGITS_RIGHT];
  } else {
    config.value_width = 4;
    config.value_decimals = 2;
  }
}

void set_default_factors() {
  std::memcpy(config.factor_table, DEFAULT_FACTORS, sizeof config.factor_table);
  copy_working_factors();
}

void release_definition_names() {
  if (config.names) {
    for (int i = 0; i < config.definition_lines; i++) {
      heap_free(config.names[i]);
      config.names[i] = nullptr;
    }
  }
  config.definition_lines = 0;
}
