// The case editor: shows the cases in memory one at a time on the editors'
// list Panel, one line per definition line, and lets the user enter,
// change, insert, delete, copy and classify them. In classification mode
// every case shown is run through the network. A file too large for memory
// (oversize) is browsed segment by segment and every change is refused.
// The editor writes no file; it sets editor.cases_changed.
//
// The displayed case lives in the per-line arrays: analog values in
// line_values (marks show classified outputs), binary values as the 0/1
// bytes of line_marks (line_values then only holds network outputs).
//
// Sections:
//   state, key lines and small helpers
//   the display: load, store, clear, empty test, classification
//   row moves (insert_case, delete_case)
//   moving between cases and the end-of-cases step
//   changing the case: values, toggles, clear, paste, F7
//   going to a case, classifying all
//   edit_cases: the key loop

#include "editors/case_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editors/definitions_editor.h"
#include "editors/editor_support.h"
#include "engine/forward.h"
#include "files/cases_file.h"
#include "platform/console.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"

// ---------------------------------------------------------------------------
// State, key lines and small helpers

static int current_case;  // index into the cases in memory (0 .. case_count - 1)
static int editor_mode;   // CaseEditorMode
static int leave;         // set when the editor is to return to the main menu

static const char* const sample_key_line =
    "Esc-menu   \u2191\u2193-scroll   \u2192\u2190-cases   Ins/Del-cases   Enter-ident   F1-show Fx";
static const char* const classify_key_line =
    "Esc-main menu   \u2191\u2193-scroll   \u2192\u2190-cases   F1-show Fx   F3-classify   F9-class. all";
static const char* const sample_title = " Identify Case Characteristics ";


static int classifying() { return editor_mode == CLASSIFICATION_MODE; }
static int oversize() { return model.cases.oversize != 0; }
static int last_case() { return model.cases.case_count - 1; }

static void show_case_key_line() {
  const char* text = classifying() ? classify_key_line : sample_key_line;
  show_key_line(editor.show_function_keys ? case_function_key_line : text);
}

// "Case number: n", n counted from 1 through the whole file.
static void show_case_number() {
  char text[48];
  unsigned long number = static_cast<unsigned long>(model.cases.segment_first) +
                         static_cast<unsigned long>(current_case) + 1ul;
  std::snprintf(text, sizeof text, "Case number: %lu", number);
  show_message(text);
}

static void draw_line(Panel* panel, int i) {
  int row = list_row(panel, i);
  if (row) draw_list_line(panel, i, row);
}

// ---------------------------------------------------------------------------
// The display

// An empty case: analog values 0 everywhere, binary no line marked, and
// the separator line showing no value.
static void clear_display() {
  int lines = config.definition_lines;
  for (int i = 0; i < lines; i++) config.line_values[i] = is_analog ? 0.0f : NO_VALUE;
  int separator = separator_line();
  if (separator >= 0 && separator < lines) config.line_values[separator] = NO_VALUE;
  std::memset(config.line_marks, 0, static_cast<size_t>(config.max_definitions));
}

// Every tested line holds 0: all lines for sample cases, the defining lines
// only for classification cases (the others are the network's answer).
static int displayed_case_is_empty() {
  int separator = separator_line();
  int lines = classifying() ? separator : config.definition_lines;
  for (int i = 0; i < lines; i++) {
    if (i == separator) continue;
    if constexpr (is_analog) {
      if (config.line_values[i] != 0.0f) return 0;
    } else if (config.line_marks[i] != 0) {
      return 0;
    }
  }
  return 1;
}

// An empty last case is not kept when it is left backwards or with Esc.
static void drop_empty_last_case() {
  if (current_case == last_case() && displayed_case_is_empty()) model.cases.case_count--;
}

// The classification the network now gives differs from the one stored in
// the row: the classification file must be saved again. Oversize files are
// never written, so they never count as changed.
void classify_displayed_case(int show) {
  if (!classify_case(config.line_marks) && show) {
    con_goto(34, 1);  // first line of the list window
    con_puts("No classifications exceeded threshold.");
  }
  if (oversize()) return;
  const CaseValue* row = case_row(current_case);
  int separator = separator_line();
  for (int i = separator + 1; i < config.definition_lines; i++) {
    if constexpr (is_analog) {
      if (std::fabs(static_cast<double>(config.line_values[i]) - static_cast<double>(row[i - 1])) > 1e-6)
        editor.cases_changed = 1;
    } else if (config.line_marks[i] != row[i - 1]) {
      editor.cases_changed = 1;
    }
  }
}

// The common tail of every move: the current case on the screen.
static void show_case(Panel* panel) {
  show_case_number();
  load_case_values(current_case);
  if (classifying()) classify_displayed_case(1);
  redraw_list(panel);
  show_case_key_line();
}

// After a box: the displayed case again, classified again in classification mode.
static void show_case_again(Panel* panel) {
  show_case_number();
  if (classifying()) classify_displayed_case(1);
  redraw_list(panel);
  show_case_key_line();
}

static void oversize_box(Panel* panel) {
  error_box("An oversize file cannot be modified", "", "", "");
  show_case_again(panel);
}

// ---------------------------------------------------------------------------
// Row moves

static size_t row_bytes() { return static_cast<size_t>(config.max_definitions) * sizeof(CaseValue); }

int insert_case(int k) {
  int count = model.cases.case_count;
  if (count >= config.max_cases || k < 0 || k > count) return 0;
  std::memmove(case_row(k + 1), case_row(k), static_cast<size_t>(count - k) * row_bytes());
  std::memset(case_row(k), 0, row_bytes());
  model.cases.case_count++;
  return 1;
}

void delete_case(int k) {
  int count = model.cases.case_count;
  if (k < 0 || k >= count) return;
  std::memmove(case_row(k), case_row(k + 1), static_cast<size_t>(count - k - 1) * row_bytes());
  model.cases.case_count--;
}

// ---------------------------------------------------------------------------
// Moving between cases and the end-of-cases step

// A segment of an oversize file could not be read: what is in memory is no
// longer a file, and the main menu reads it again the next time.
static void lose_cases_file() {
  leave = 1;
  model.cases.oversize = 0;
  model.cases.contents = CONTENTS_NONE;
}

// At the last case the memory (or the file) allows.
static void end_of_cases(Panel* panel) {
  store_case_values(current_case);
  if (!oversize()) {
    error_box("Maximum number of cases have been entered.", "To increase, select network factors from",
              " Advanced Options menu.", "");
  } else if (segments.last_segment_count >= 0) {
    error_box("The last case on file has been reached.", "You may use GOTO (F6) to go back to case 1.", "", "");
  } else {
    show_message("Loading...");
    if (!read_cases(model.cases.contents == CONTENTS_CLASSIFICATION ? ".cls" : ".chr")) {
      lose_cases_file();
      return;
    }
    current_case = 0;
    show_case(panel);
    return;
  }
  show_case_again(panel);
}

static void next_case(Panel* panel) {
  CaseStore& cases = model.cases;
  if (oversize() && segments.last_segment_count >= 0 && current_case == last_case()) {
    end_of_cases(panel);
  } else if (current_case < last_case()) {
    store_case_values(current_case);
    current_case++;
    show_case(panel);
  } else if (cases.case_count < config.max_cases && !displayed_case_is_empty()) {
    store_case_values(current_case);
    insert_case(cases.case_count);
    current_case = last_case();
    clear_display();
    show_case_number();
    redraw_list(panel);
    show_case_key_line();
  } else if (cases.case_count < config.max_cases) {
    beep(1);  // an empty last case is not followed by another
  } else {
    end_of_cases(panel);
  }
}

static void previous_case(Panel* panel) {
  if (current_case == 0) {
    beep(1);
    return;
  }
  store_case_values(current_case);
  drop_empty_last_case();
  current_case--;
  show_case(panel);
}

static void first_case(Panel* panel) {
  if (current_case == 0) return;
  store_case_values(current_case);
  drop_empty_last_case();
  current_case = 0;
  show_case(panel);
}

static void final_case(Panel* panel) {
  if (current_case == last_case()) return;
  store_case_values(current_case);
  current_case = last_case();
  show_case(panel);
}

// ---------------------------------------------------------------------------
// Changing the case

static void insert_key(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  store_case_values(current_case);
  if (!insert_case(current_case)) {
    end_of_cases(panel);
    return;
  }
  clear_display();
  redraw_list(panel);
  editor.cases_changed = 1;
}

static void delete_key(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  editor.cases_changed = 1;
  if (model.cases.case_count == 1) {
    clear_display();
    redraw_list(panel);
    show_case_key_line();
    return;
  }
  int was_last = current_case == last_case();
  delete_case(current_case);
  if (was_last) current_case--;
  show_case(panel);
}

// analog: a typed value, held inside the line's range. Every typed value is
// stored 1e-7 above what was typed, so that a typed 0 still makes the case
// non-empty.
static void enter_value(Panel* panel, int i) {
  show_key_line(edit_key_line);
  char buffer[11] = "";
  show_message("Enter new characteristic: ");
  if (edit_line(buffer, "-0123456789.", 10, 1, 0, 4, 1)) {
    float v = 0.0f;
    if (scan_real(buffer, &v)) {
      if (v < config.minimums[i]) {
        beep(1);
        v = config.minimums[i];
      }
      if (v > config.maximums[i]) {
        beep(1);
        v = config.maximums[i];
      }
      config.line_values[i] = static_cast<float>(static_cast<double>(v) + 1e-7);
      editor.cases_changed = 1;
    }
    auto_advance(i);
  }
  show_case_number();
  show_case_key_line();
  draw_line(panel, i);
}

// binary: Enter flips the value and moves down, over the separator line.
static void toggle_value(Panel* panel, int i) {
  config.line_marks[i] = config.line_marks[i] ? 0 : 1;
  editor.cases_changed = 1;
  if (i != config.definition_lines - 1) {
    push_key(K_DOWN);
    if (i == separator_line() - 1) push_key(K_DOWN);
  }
  draw_line(panel, i);
}

static void edit_key(Panel* panel) {
  int i = panel->current;
  if (oversize()) {
    pop_key();  // a digit meant for the field that does not open
    oversize_box(panel);
    return;
  }
  if (i == separator_line()) {
    beep(1);
    pop_key();
    return;
  }
  if constexpr (is_analog) enter_value(panel, i);
  else toggle_value(panel, i);
}

static void clear_key(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  clear_display();
  editor.cases_changed = 1;
  redraw_list(panel);
  show_case_key_line();
}

static void copy_case() {
  for (int i = 0; i < config.definition_lines; i++) {
    if constexpr (is_analog) config.case_copy[i] = config.line_values[i];
    else config.case_copy[i] = config.line_marks[i];
  }
}

// The separator line keeps showing no value whatever the buffer holds.
static void paste_case(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  int separator = separator_line();
  for (int i = 0; i < config.definition_lines; i++) {
    if (i == separator) continue;
    if constexpr (is_analog) config.line_values[i] = config.case_copy[i];
    else config.line_marks[i] = config.case_copy[i];
  }
  editor.cases_changed = 1;
  show_case_number();
  if (classifying()) classify_displayed_case(1);
  redraw_list(panel);
  show_case_key_line();
}

// F7 (analog): the line's value to its maximum, or from there to its minimum.
static void extreme_key(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  int i = panel->current;
  if (i == separator_line()) {
    beep(1);
    return;
  }
  config.line_values[i] = config.line_values[i] < config.maximums[i] ? config.maximums[i] : config.minimums[i];
  editor.cases_changed = 1;
  draw_line(panel, i);
}

// F8 (analog): the bar graph, on colour screens only.
static void graph_key(Panel* panel) {
  if (video.video_mode != 3) {
    beep(1);
    return;
  }
  panel->graph_on = !panel->graph_on;
  redraw_list(panel);
  show_case_key_line();
}

static void classify_key(Panel* panel) {
  if (!classifying()) {
    beep(1);
    return;
  }
  show_case_number();
  show_last_page(panel);
  classify_displayed_case(1);
  redraw_list(panel);
  show_case_key_line();
}

// ---------------------------------------------------------------------------
// Going to a case, classifying all

static void goto_key(Panel* panel) {
  show_message("Go to case number: ");
  char buffer[11] = "";
  uint64_t number = 0;
  if (!edit_line(buffer, "0123456789", 10, 1, 0, 4, 0) || !scan_count(buffer, &number)) {
    show_message("");
    return;
  }
  uint64_t wanted = number == 0 ? 0 : number - 1;
  show_message("Searching...");
  if (oversize()) {
    long index = locate_case(wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted));
    if (index < 0) {
      lose_cases_file();
      return;
    }
    current_case = static_cast<int>(index);
  } else {
    if (wanted > static_cast<uint64_t>(last_case())) wanted = static_cast<uint64_t>(last_case());
    store_case_values(current_case);
    current_case = static_cast<int>(wanted);
  }
  show_case(panel);
}

// F9 runs over exactly the cases in memory when the file is held wholly
// there, and over every case of the file, segment by segment, when it is
// oversize. A segment that cannot be read ends the editor as → does.
static void classify_all(Panel* panel) {
  if (!classifying()) {
    beep(1);
    return;
  }
  store_case_values(current_case);
  show_message("Classifying...");
  if (oversize()) {
    uint32_t total = model.cases.file_case_count;
    for (uint32_t n = 0; n < total; n++) {
      long index = locate_case(n);
      if (index < 0) {
        lose_cases_file();
        return;
      }
      // A file holding fewer cases than its count line states ends early.
      if (index >= model.cases.case_count || model.cases.segment_first + static_cast<uint32_t>(index) != n) break;
      current_case = static_cast<int>(index);
      load_case_values(current_case);
      classify_displayed_case(0);
      store_case_values(current_case);
    }
  } else {
    for (int k = 0; k < model.cases.case_count; k++) {
      current_case = k;
      load_case_values(current_case);
      classify_displayed_case(0);
      store_case_values(current_case);
    }
  }
  show_case_number();
  redraw_list(panel);
  show_case_key_line();
}

// ---------------------------------------------------------------------------
// edit_cases

// A key without a meaning here: on an oversize file that is the refusal of
// a change, otherwise a beep.
static void refuse_key(Panel* panel) {
  if (oversize()) {
    oversize_box(panel);
    return;
  }
  beep(1);
  pop_key();
}

static void handle_key(Panel* panel, int key) {
  if (key >= 0) {
    edit_key(panel);
    return;
  }
  switch (-key) {
    case K_ESC:
      leave = 1;
      store_case_values(current_case);
      drop_empty_last_case();
      return;
    case K_RIGHT: next_case(panel); return;
    case K_LEFT: previous_case(panel); return;
    case K_HOME: first_case(panel); return;
    case K_END: final_case(panel); return;
    case K_INS: insert_key(panel); return;
    case K_DEL: delete_key(panel); return;
    case K_F1:
      editor.show_function_keys = !editor.show_function_keys;
      show_case_key_line();
      return;
    case K_F2: clear_key(panel); return;
    case K_F3: classify_key(panel); return;
    case K_F4: copy_case(); return;
    case K_F5: paste_case(panel); return;
    case K_F6: goto_key(panel); return;
    case K_F7:
      if constexpr (is_analog) extreme_key(panel);
      else refuse_key(panel);
      return;
    case K_F8:
      if constexpr (is_analog) graph_key(panel);
      else refuse_key(panel);
      return;
    case K_F9: classify_all(panel); return;
    default: refuse_key(panel); return;
  }
}

void edit_cases(Panel* panel, int mode) {
  leave = 0;
  editor_mode = mode;
  panel->key_mode = is_analog ? KEYS_NUMBER_EDIT : KEYS_LETTER_SEARCH;
  if constexpr (is_analog) panel->graph_capable = 1;
  reset_screen();
  con_clear();

  show_problem_lines(panel);
  panel->item_count = config.definition_lines;
  keep_cursor_in_list(panel);

  clear_display();
  current_case = 0;
  show_case_key_line();
  panel->title = classifying() ? classify_title : sample_title;
  show_case_number();
  if (model.cases.case_count > 0) {
    load_case_values(0);
    if (classifying()) classify_displayed_case(1);
  } else {
    model.cases.case_count = 0;
    insert_case(0);  // the cleared display is case 1
  }
  draw_panel(panel);

  while (!leave) handle_key(panel, run_menu(panel));
}
