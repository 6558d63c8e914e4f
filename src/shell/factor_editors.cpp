// The network factors screen (per problem, saved in the configuration
// file) and the hardware system factors screen (program-wide, saved in
// velnor.set).
//
// Sections: the factor table and its display; the leaving checks; applying
// the factors and rebuilding the problem after a change of sizes; the
// hardware screen.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/model_memory.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/setup_file.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/advanced.h"
#include "shell/entry.h"
#include "shell/factor_editors.h"
#include "shell/problem.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "variant/variant.h"

static const char* const factors_opening_key_line =
    "Esc - menu    \u2191\u2193 - scroll    Enter - change indicated factor";
static const char* const factors_key_line =
    "Esc - main    \u2191\u2193 - scroll    Enter - change indicated factor";
static const char* const hardware_key_line =
    "Esc - menu    \u2191\u2193 - scroll    Enter - select indicated factor";

static const char* factor_labels[10];  // the screen's lines: the factors' labels
static float display_values[10];       // each factor + 0.000001, shown before its label
static uint8_t out_of_range[10];       // factors found outside their limits on leaving

// The sizes in force when the screen opened, put back when new ones fail.
struct OldSizes {
  int hidden_nodes;     // hidden-nodes factor, as an integer
  int max_cases;        // "Maximum cases in memory"
  int max_definitions;  // "Maximum characteristic definitions"
};

// --- The factor table and its display -------------------------------------------

static void refresh_display() {
  for (int i = 0; i < factor_count; i++) display_values[i] = config.factor_table[i] + 0.000001f;
}

static void point_panel(Panel* panel) {
  for (int i = 0; i < factor_count; i++) factor_labels[i] = factor_limits[i].label;
  panel->items = factor_labels;
  panel->item_marks = out_of_range;
  panel->item_values = display_values;
  panel->item_count = factor_count;
  panel->key_mode = KEYS_NUMBER_EDIT;  // a digit or "." typed on a line starts its edit
}

static void redraw_factor(Panel* panel, int i) {
  if (i >= panel->first_visible && i < panel->first_visible + panel->page_lines)
    draw_list_line(panel, i, panel->top + 2 + (i - panel->first_visible));
}

// One real number at the front of `text` (digits and '.' only), as "%f"
// reads it. Returns 1 with the number in `value`.
static int read_factor(const char* text, float* value) {
  const char* end = text + std::strlen(text);
  auto [rest, error] = std::from_chars(text, end, *value);
  (void)rest;
  return error == std::errc();
}

// The edit of factor i: a typed number replaces the factor (rounded for the
// integer factors); limits are tested only when the screen is left.
static void edit_factor(Panel* panel, int i) {
  show_key_line(edit_key_line);
  char text[11] = "";
  show_message("Enter new factor: ");
  float value;
  if (edit_line(text, "0123456789.", 10, 1, 0, 4, 0) && read_factor(text, &value)) {
    if (factor_limits[i].integer) value = (float)std::floor((double)value + 0.5);
    config.factor_table[i] = value;
    display_values[i] = value + 0.000001f;
  }
  show_message("");
  reset_screen();
  redraw_factor(panel, i);
  show_key_line(factors_key_line);
}

// --- The leaving checks ----------------------------------------------------------

static void stay_in_editor(Panel* panel) {
  show_message("");
  reset_screen();
  draw_panel(panel);
  show_key_line(factors_key_line);
}

// Returns 1 when the factors may be applied; 0 after a box, with the
// offending lines marked.
static int factors_acceptable(Panel* panel) {
  int any = 0;
  for (int i = 0; i < factor_count; i++) {
    float v = config.factor_table[i];
    out_of_range[i] = v < factor_limits[i].lower || v > factor_limits[i].upper;
    any |= out_of_range[i];
  }
  if (any) {
    error_box("Network factors must be set within ranges", " specified in parens()", "", "");
    stay_in_editor(panel);
    return 0;
  }
  char number[24];
  uint32_t max_cases = (uint32_t)config.factor_table[FACTOR_MAX_CASES];
  if (max_cases < model.cases.file_case_count) {
    std::snprintf(number, sizeof number, "%lu", (unsigned long)model.cases.file_case_count);
    warning_box("Maximum cases should be set equal or above",
                "  the number of cases in the current problem:", number,
                " or characteristics file will be treated as oversize. ");
  }
  if ((int)config.factor_table[FACTOR_MAX_DEFINITIONS] < config.definition_lines) {
    std::snprintf(number, sizeof number, "%d", config.definition_lines);
    error_box("Maximum characteristics must be set equal",
              " or above the number in the current problem:", number, "");
    out_of_range[FACTOR_MAX_DEFINITIONS] = 1;
    stay_in_editor(panel);
    return 0;
  }
  return 1;
}

// --- Applying the factors --------------------------------------------------------

struct Changes {
  int any;    // some working copy changed: the configuration file is written
  int sizes;  // hidden nodes or a maximum changed: the problem is rebuilt
};

static void copy_real(int factor, float* working, Changes* changes) {
  if (config.factor_table[factor] == *working) return;
  *working = config.factor_table[factor];
  changes->any = 1;
}

static void copy_whole(int factor, int16_t* working, Changes* changes, int is_size) {
  int16_t value = (int16_t)config.factor_table[factor];
  if (value == *working) return;
  *working = value;
  changes->any = 1;
  if (is_size) changes->sizes = 1;
}

// The digits factors (analog): value_decimals and value_width of the values shown.
static void apply_digits(Changes* changes) {
  int right = (int)config.factor_table[FACTOR_DIGITS_RIGHT];
  if (right != config.value_decimals) {
    config.value_decimals = (int16_t)right;
    changes->any = 1;
  }
  int left = (int)config.factor_table[FACTOR_DIGITS_LEFT];
  if (left != config.value_width - config.value_decimals - 2) {
    config.value_width = (int16_t)(left + config.value_decimals + 2);
    changes->any = 1;
  }
}

static Changes apply_factors(const OldSizes* old) {
  Changes changes = {0, 0};
  if ((int)config.factor_table[FACTOR_HIDDEN_NODES] != old->hidden_nodes) {
    compute_hidden_units();
    changes.any = changes.sizes = 1;
  }
  copy_real(FACTOR_LEARNING_RATE, &config.learning_rate, &changes);
  copy_real(FACTOR_MOMENTUM, &config.momentum, &changes);
  copy_real(FACTOR_OUTPUT_THRESHOLD, &config.output_threshold, &changes);
  copy_real(FACTOR_LEARNING_THRESHOLD, &config.learning_threshold, &changes);
  if constexpr (is_analog) apply_digits(&changes);
  copy_whole(FACTOR_MAX_CASES, &config.max_cases, &changes, 1);
  copy_whole(FACTOR_MAX_DEFINITIONS, &config.max_definitions, &changes, 1);
  copy_whole(FACTOR_PRESENTATION, &config.presentation, &changes, 0);
  return changes;
}

static void restore_sizes(const OldSizes* old) {
  config.max_cases = (int16_t)old->max_cases;
  config.max_definitions = (int16_t)old->max_definitions;
  config.factor_table[FACTOR_MAX_CASES] = (float)old->max_cases;
  config.factor_table[FACTOR_MAX_DEFINITIONS] = (float)old->max_definitions;
  config.factor_table[FACTOR_HIDDEN_NODES] = (float)old->hidden_nodes;
  compute_hidden_units();
}

// Reads the problem again with the new sizes. Returns 1 when done (the
// editor is left); 0 when they did not fit and the old sizes are back, in
// memory and in the configuration file (the editor stays).
static int rebuild_problem(const OldSizes* old, int was_oversize) {
  int new_hidden = (int)config.factor_table[FACTOR_HIDDEN_NODES];
  clear_problem();
  files.show_warnings = 0;
  if (reload_problem(0, 0) || config.load_status == LOAD_MISSING) {
    config.factor_table[FACTOR_HIDDEN_NODES] = (float)new_hidden;
    compute_hidden_units();
    if ((was_oversize || model.cases.oversize) && model.network_allocated && model.net.case_error)
      for (int i = 0; i < config.max_cases; i++) model.net.case_error[i] = 3.0f;
    files.show_warnings = 1;
    return 1;
  }
  restore_sizes(old);
  clear_problem();
  if (!reload_problem(1, old->hidden_nodes)) free_model(2);
  write_configuration();
  files.show_warnings = 1;
  return 0;
}

// Returns 1 when the screen may be left.
static int leave_network_factors(Panel* panel, const OldSizes* old) {
  if (!factors_acceptable(panel)) return 0;
  Changes changes = apply_factors(old);
  int was_oversize = model.cases.oversize;
  if (!changes.any) return 1;
  if (!write_configuration()) {
    restore_sizes(old);
    return 1;
  }
  if (!changes.sizes || rebuild_problem(old, was_oversize)) return 1;
  refresh_display();
  stay_in_editor(panel);
  return 0;
}

// The network factors screen on `panel`; returns when the user left it
// with factors inside their limits.
void edit_network_factors(Panel* panel) {
  show_memory();
  show_key_line(factors_opening_key_line);
  OldSizes old = {(int)config.factor_table[FACTOR_HIDDEN_NODES], config.max_cases,
                  config.max_definitions};
  std::memset(out_of_range, 0, sizeof out_of_range);
  point_panel(panel);
  refresh_display();
  draw_panel(panel);
  for (;;) {
    int result = run_menu(panel);
    if (result >= 0)
      edit_factor(panel, result);
    else if (result == -K_ESC) {
      if (leave_network_factors(panel, &old)) return;
    } else
      beep(1);
  }
}

// --- The hardware screen ---------------------------------------------------------

// First and last line of the group that line `i` belongs to.
static void hardware_group(int i, int* first, int* last) {
  if (i <= HW_RAM) {
    *first = HW_BIOS;
    *last = HW_RAM;
  } else if (i <= HW_CO80) {
    *first = HW_MONO;
    *last = HW_CO80;
  } else {
    *first = HW_LPT1;
    *last = HW_COM3;
  }
}

// The hardware system factors screen on `panel`: one setting per group is
// selected; a changed selection is applied to the screen and saved on leaving.
void edit_hardware_factors(Panel* panel) {
  show_message("");
  reset_screen();
  int changed = 0;
  show_key_line(hardware_key_line);
  panel->items = hardware_items;
  panel->item_marks = hardware.selected;
  panel->item_count = HW_COUNT;
  draw_panel(panel);
  for (;;) {
    int line = run_menu(panel);
    if (line == -K_ESC) break;
    if (line < 0 || line == HW_SEPARATOR1 || line == HW_SEPARATOR2) {
      beep(1);
      continue;
    }
    int first, last;
    hardware_group(line, &first, &last);
    for (int i = first; i <= last; i++) hardware.selected[i] = 0;
    hardware.selected[line] = 1;
    changed = 1;
    draw_list_line(panel, line, panel->top + 2 + (line - panel->first_visible));
    redraw_list(panel);
  }
  if (!changed) return;
  apply_hardware_factors();
  write_setup_file();
}
