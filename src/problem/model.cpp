// The model record of the loaded problem and the addressing of its case rows.
#include "problem/model.h"

#include <cstddef>
#include <cstring>

#include "problem/config.h"

// Everything zero: no arrays, no layers, nothing learned.
Model model = {};

CaseValue* case_row(int r) {
  return model.cases.values + static_cast<size_t>(r) * static_cast<size_t>(config.max_definitions);
}

void load_case_values(int k) {
  if constexpr (is_analog) std::memset(config.line_marks, 0, static_cast<size_t>(config.max_definitions));
  const CaseValue* row = case_row(k);
  int separator = separator_line();
  for (int i = 0; i < config.definition_lines; i++) {
    if (i == separator) continue;
    int slot = i < separator ? i : i - 1;
    if constexpr (is_analog) config.line_values[i] = row[slot];
    else config.line_marks[i] = row[slot];
  }
}

void store_case_values(int k) {
  CaseValue* row = case_row(k);
  int separator = separator_line();
  for (int i = 0; i < config.definition_lines; i++) {
    if (i == separator) continue;
    int slot = i < separator ? i : i - 1;
    if constexpr (is_analog) row[slot] = config.line_values[i];
    else row[slot] = config.line_marks[i];
  }
}
