// The characteristic definitions editor ("Define Characteristics"): the
// names of the loaded problem's definition list and, in analog, a minimum
// screen and a maximum screen for the scaling ranges. Inserting or deleting
// a characteristic moves the matching value slot of every case in memory at
// once; the editor never writes a file, it only sets the flags of `editor`
// that tell the main menu what to save.
//
// Sections:
//   state and small helpers
//   value slots of the cases in memory
//   the list operations (insert, delete, append, setting a name)
//   auto_advance
//   screens and key lines
//   editing a name or a value, copy and paste
//   leaving
//   edit_definitions: the key loop

#include "editors/definitions_editor.h"

#include <cstring>

#include "editors/editor_support.h"
#include "engine/model_memory.h"
#include "files/file_services.h"
#include "platform/heap.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"

// ---------------------------------------------------------------------------
// State and small helpers

EditorState editor = {};

enum DefinitionScreen { MINIMUM_SCREEN = 0, NAMES_SCREEN = 1, MAXIMUM_SCREEN = 2 };

static int screen = NAMES_SCREEN;  // DefinitionScreen now shown; always the names screen in binary

static const char* const screen_titles[3] = {
    " Enter Minimum Values ", " Define Characteristics ", " Enter Maximum Values "};
static const char* const function_key_line = "F1-back   F4-copy   F5-paste";
static const char* const maximum_reached_text = "Maximum characteristic definitions have been entered";

void reset_editor_state() {
  std::memset(&editor, 0, sizeof editor);
  screen = NAMES_SCREEN;
}

static int line_count() { return config.definition_lines; }
static int name_is_blank(int i) { return config.names[i][0] == '\0'; }

// A heap copy of `text`, exactly as long as it; null when the heap refuses.
static char* new_name(const char* text) {
  size_t n = std::strlen(text);
  char* name = static_cast<char*>(heap_alloc(n + 1));
  if (name) std::memcpy(name, text, n + 1);
  return name;
}

// Copies at most `width` characters of `text` into `out` (width + 1 bytes).
// Only a configuration file written elsewhere holds longer names; the
// editor's fields show and keep their first `width` characters.
static void copy_field(char* out, const char* text, int width) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(width)) n = static_cast<size_t>(width);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

static void draw_line(Panel* panel, int i) {
  int row = list_row(panel, i);
  if (row) draw_list_line(panel, i, row);
}

static void show_definitions_key_line() {
  show_key_line(editor.show_function_keys ? function_key_line : definitions_key_line);
}

// ---------------------------------------------------------------------------
// Value slots of the cases in memory. Rows are max_definitions slots wide;
// the slots past the used ones hold nothing, so moving the whole tail of a
// row is safe.

// Opens `slot` in every case: later slots move one place towards the end
// and the new slot holds 0.
static void open_slot(int slot) {
  if (!model.cases.values) return;
  size_t tail = static_cast<size_t>(config.max_definitions - slot - 1);
  for (int r = 0; r < model.cases.case_count; r++) {
    CaseValue* row = case_row(r);
    std::memmove(row + slot + 1, row + slot, tail * sizeof(CaseValue));
    row[slot] = 0;
  }
}

// Removes `slot` from every case: later slots move one place towards the start.
static void close_slot(int slot) {
  if (!model.cases.values) return;
  size_t tail = static_cast<size_t>(config.max_definitions - slot - 1);
  for (int r = 0; r < model.cases.case_count; r++) {
    CaseValue* row = case_row(r);
    std::memmove(row + slot, row + slot + 1, tail * sizeof(CaseValue));
  }
}

static void clear_slot(int slot) {
  if (!model.cases.values) return;
  for (int r = 0; r < model.cases.case_count; r++) case_row(r)[slot] = 0;
}

// ---------------------------------------------------------------------------
// The list operations

// Lines from..end move one place down (names, ranges, line values); the
// marks stay where they are.
static void shift_lines_down(int from) {
  size_t n = static_cast<size_t>(line_count() - from);
  std::memmove(config.names + from + 1, config.names + from, n * sizeof(char*));
  std::memmove(config.line_values + from + 1, config.line_values + from, n * sizeof(float));
  if constexpr (is_analog) {
    std::memmove(config.minimums + from + 1, config.minimums + from, n * sizeof(float));
    std::memmove(config.maximums + from + 1, config.maximums + from, n * sizeof(float));
  }
}

// Lines after `line` move one place up over it.
static void shift_lines_up(int line) {
  size_t n = static_cast<size_t>(line_count() - line - 1);
  std::memmove(config.names + line, config.names + line + 1, n * sizeof(char*));
  std::memmove(config.line_values + line, config.line_values + line + 1, n * sizeof(float));
  if constexpr (is_analog) {
    std::memmove(config.minimums + line, config.minimums + line + 1, n * sizeof(float));
    std::memmove(config.maximums + line, config.maximums + line + 1, n * sizeof(float));
  }
}

// The value a new characteristic (range 0 to 100) shows on the current screen.
static float new_line_value() {
  if constexpr (is_binary) return NO_VALUE;
  return screen == MAXIMUM_SCREEN ? 100.0f : 0.0f;
}

int insert_definition(Panel* panel, int line) {
  if (line < 0 || line >= line_count() || line_count() >= config.max_definitions) return 0;
  char* name = new_name("");
  if (!name) return 0;
  if (line <= separator_line()) {
    open_slot(line);
    model.layer_units[0]++;
  } else {
    open_slot(line - 1);
    model.layer_units[2]++;
  }
  editor.cases_changed = 1;
  shift_lines_down(line);
  config.line_marks[line_count()] = 0;
  config.names[line] = name;
  config.line_values[line] = new_line_value();
  if constexpr (is_analog) {
    config.minimums[line] = 0.0f;
    config.maximums[line] = 100.0f;
  }
  config.definition_lines++;
  panel->item_count = config.definition_lines;
  editor.definitions_changed = 1;
  return 1;
}

void delete_definition(Panel* panel, int line) {
  int separator = separator_line();
  if (line < 0 || line >= line_count() || line == separator) return;
  if (line < separator) {
    close_slot(line);
    model.layer_units[0]--;
  } else {
    close_slot(line - 1);
    model.layer_units[2]--;
  }
  editor.cases_changed = 1;
  heap_free(config.names[line]);
  shift_lines_up(line);
  config.definition_lines--;
  config.names[line_count()] = nullptr;
  panel->item_count = config.definition_lines;
  editor.definitions_changed = 1;
  keep_cursor_in_list(panel);  // deleting the last line moves the cursor up
}

int append_blank_definition(Panel* panel) {
  int n = line_count();
  if (n <= 0 || n >= config.max_definitions) return 0;
  char* name = new_name("");
  if (!name) return 0;
  clear_slot(n - 1);  // the slot of the new line: every line but the separator has one
  config.names[n] = name;
  config.line_values[n] = NO_VALUE;
  if constexpr (is_analog) {
    config.minimums[n] = NO_VALUE;
    config.maximums[n] = NO_VALUE;
  }
  config.line_marks[n] = 0;
  config.definition_lines++;
  panel->item_count = config.definition_lines;
  model.layer_units[2]++;
  return 1;
}

// Appends the blank line on which a new classifying characteristic is typed,
// when the last line carries a name and there is room.
static void append_blank_if_named(Panel* panel) {
  int n = line_count();
  if (n > 0 && n < config.max_definitions && !name_is_blank(n - 1)) append_blank_definition(panel);
}

// Gives line i the name `text`. Returns 1 when line i is the last line the
// maximum allows, so that the caller shows that no more can follow.
//
// Naming the blank last line turns it into a characteristic with a value
// slot of its own that the characteristics file does not have yet, so the
// cases must be saved again: cases_changed. That holds for the last
// possible line too, where no new blank line follows.
static int set_name(Panel* panel, int i, const char* text) {
  size_t n = std::strlen(text);
  int was_blank = name_is_blank(i);
  char* name = static_cast<char*>(heap_realloc(config.names[i], n + 1));
  if (!name) return 0;  // the old name stays
  config.names[i] = name;
  editor.definitions_changed = 1;
  std::memcpy(name, text, n + 1);
  int last = i == line_count() - 1;
  if (last && n > 0 && i < config.max_definitions - 1) {
    append_blank_definition(panel);
    editor.cases_changed = 1;
    return 0;
  }
  if (i == config.max_definitions - 1) {
    if (last && was_blank && n > 0) editor.cases_changed = 1;
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// auto_advance: after a committed edit the cursor moves on to the next (or,
// after Up, the previous) characteristic, stepping over the separator line.
// The moves are pushed keys that the list loop consumes.

void auto_advance(int line) {
  int separator = separator_line();
  if (keyboard.last_key == K_UP) {
    if (line != 0) {
      push_key(K_UP);
      if (line == separator + 1) push_key(K_UP);
    }
  } else if (line != config.definition_lines - 1) {
    push_key(K_DOWN);
    if (line == separator - 1) push_key(K_DOWN);
  }
}

// ---------------------------------------------------------------------------
// Screens and key lines

// Fills line_values for the screen shown. On the names screen every line
// shows 0 (a blank last line nothing, except on entry, when there is none
// yet); binary shows no values there.
static void fill_line_values(int on_entry) {
  int n = line_count();
  for (int i = 0; i < n; i++) {
    float v = 0.0f;
    if constexpr (is_binary) {
      v = NO_VALUE;
    } else if (screen == MINIMUM_SCREEN) {
      v = config.minimums[i];
    } else if (screen == MAXIMUM_SCREEN) {
      v = config.maximums[i];
    } else if (!on_entry && i == n - 1 && name_is_blank(i)) {
      v = NO_VALUE;
    }
    config.line_values[i] = v;
  }
  int separator = separator_line();
  if (separator >= 0 && separator < n) config.line_values[separator] = NO_VALUE;
}

static void switch_screen(Panel* panel, int to) {
  screen = to;
  panel->key_mode = to == NAMES_SCREEN ? KEYS_ANY_EDIT : KEYS_NUMBER_EDIT;
  fill_line_values(0);
  panel->title = screen_titles[to];
  draw_panel(panel);
}

// ← and →: minimum, names and maximum screens in that order, no wrapping.
static void step_screen(Panel* panel, int step) {
  int to = screen + step;
  if (is_binary || to < MINIMUM_SCREEN || to > MAXIMUM_SCREEN) {
    beep(1);
    return;
  }
  switch_screen(panel, to);
}

// ---------------------------------------------------------------------------
// Editing a name or a value, copy and paste

// A name, a value or a paste leaves a named line with a usable range.
static void apply_defaults(int i) {
  if constexpr (is_analog) {
    if (i == separator_line() || name_is_blank(i)) return;
    if (config.line_values[i] == NO_VALUE) {
      config.line_values[i] = 0.0f;
      editor.definitions_changed = 1;
    }
    if (config.maximums[i] == NO_VALUE) {
      config.maximums[i] = 100.0f;
      editor.definitions_changed = 1;
    }
    if (config.minimums[i] == NO_VALUE) {
      config.minimums[i] = 0.0f;
      editor.definitions_changed = 1;
    }
  }
}

// The name field lies on the message line.
static void edit_name(Panel* panel, int i) {
  show_key_line(edit_key_line);
  if (!memory_headroom(4)) {
    pop_key();  // a typed key meant for the field that does not open
    definitions_memory_error();
    redraw_list(panel);
    show_definitions_key_line();
    return;
  }
  char buffer[name_field_width + 1];
  copy_field(buffer, config.names[i], name_field_width);
  show_message("");
  int maximum_reached = 0;
  if (edit_line(buffer, nullptr, name_field_width, 1, 1, 4, 1)) {
    maximum_reached = set_name(panel, i, buffer);
    auto_advance(i);
  }
  show_message("");
  if (maximum_reached) show_message(maximum_reached_text);
  apply_defaults(i);
  draw_line(panel, i);
  show_definitions_key_line();
}

// A minimum or maximum (analog). Text that does not start with a number
// leaves the value as it was but still moves the cursor on.
static void edit_value(Panel* panel, int i) {
  show_key_line(edit_key_line);
  char buffer[11] = "";
  show_message(screen == MINIMUM_SCREEN ? "Enter new minimum value: " : "Enter new maximum value: ");
  if (edit_line(buffer, "-0123456789.", 10, 1, 0, 4, 1)) {
    float v = 0.0f;
    if (scan_real(buffer, &v)) {
      float* range = screen == MINIMUM_SCREEN ? config.minimums : config.maximums;
      range[i] = v;
      config.line_values[i] = v;
      editor.definitions_changed = 1;
    }
    auto_advance(i);
  }
  show_message("");
  apply_defaults(i);
  draw_line(panel, i);
  show_definitions_key_line();
}

// F4: what the screen shows of the line goes into the copy buffer.
static void copy_line(int i) {
  if (is_binary || screen == NAMES_SCREEN) {
    copy_field(editor.copy_name, config.names[i], name_field_width);
    if constexpr (is_analog) {
      editor.copy_minimum = config.minimums[i];
      editor.copy_maximum = config.maximums[i];
    }
  } else if (screen == MINIMUM_SCREEN) {
    editor.copy_minimum = config.minimums[i];
  } else {
    editor.copy_maximum = config.maximums[i];
  }
}

// F5: the buffer into the line; the cursor stays.
static void paste_line(Panel* panel, int i) {
  if (screen == NAMES_SCREEN) {
    if (!memory_headroom(4)) {
      definitions_memory_error();
      redraw_list(panel);
      show_definitions_key_line();
      return;
    }
    if (set_name(panel, i, editor.copy_name)) show_message(maximum_reached_text);
  }
  if constexpr (is_analog) {
    if (screen != MAXIMUM_SCREEN) config.minimums[i] = editor.copy_minimum;
    if (screen != MINIMUM_SCREEN) config.maximums[i] = editor.copy_maximum;
    if (screen == MINIMUM_SCREEN) config.line_values[i] = editor.copy_minimum;
    if (screen == MAXIMUM_SCREEN) config.line_values[i] = editor.copy_maximum;
    editor.definitions_changed = 1;
  }
  apply_defaults(i);
  draw_line(panel, i);
  show_definitions_key_line();
}

static void insert_key(Panel* panel) {
  if (line_count() >= config.max_definitions) {
    error_box("Maximum number of characteristics reached.", "To increase, select network factors from",
              " Advanced Options menu.", "");
    draw_panel(panel);
    show_definitions_key_line();
    return;
  }
  if (!memory_headroom(4) || !insert_definition(panel, panel->current)) {
    definitions_memory_error();
    show_definitions_key_line();
  }
  redraw_list(panel);
}

static void delete_key(Panel* panel) {
  if (panel->current == separator_line()) {
    beep(1);
    return;
  }
  delete_definition(panel, panel->current);
  redraw_list(panel);
  append_blank_if_named(panel);
}

// ---------------------------------------------------------------------------
// Leaving

static void free_all_names() {
  for (int i = 0; i < line_count(); i++) {
    heap_free(config.names[i]);
    config.names[i] = nullptr;
  }
}

// Returns 1 when the editor may close; 0 after the box that keeps it open.
static int try_leave(Panel* panel) {
  int named = 0;
  for (int i = 0; i < line_count(); i++) named += !name_is_blank(i);
  if (named == 1) {  // only the separator line: the problem has no definitions
    free_all_names();
    config.definition_lines = 0;
    panel->item_count = 0;
    model.layer_units[0] = 1;
    model.layer_units[2] = 1;
    return 1;
  }
  while (line_count() > 0 && name_is_blank(line_count() - 1)) {
    int last = line_count() - 1;
    heap_free(config.names[last]);
    config.names[last] = nullptr;
    if (panel->current == last) panel->current--;
    config.definition_lines--;
    model.layer_units[2]--;
  }
  panel->item_count = config.definition_lines;
  keep_cursor_in_list(panel);
  if constexpr (is_analog) {
    int bad = 0;
    for (int i = 0; i < line_count(); i++) {
      int mark = i != separator_line() && !(config.minimums[i] < config.maximums[i]);
      config.line_marks[i] = static_cast<uint8_t>(mark);
      bad |= mark;
    }
    if (bad) {
      error_box("Maximum values must be greater than minimum", " values. Correct maximums and minimums.", "", "");
      return 0;
    }
  } else if (line_count() > 0 && name_is_blank(0)) {
    error_box("The first characteristic must be named.", "Please give it a label", "", "");
    panel->current = 0;
    panel->first_visible = 0;
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// edit_definitions

// A problem without definitions starts with a blank defining line, the
// separator line and a blank classifying line. Returns 0 after the memory box.
static int create_first_lines() {
  char* first = nullptr;
  char* separator = nullptr;
  char* last = nullptr;
  if (memory_headroom(4)) {
    first = new_name("");
    separator = new_name(SEPARATOR_NAME);
    last = new_name("");
  }
  if (!first || !separator || !last) {
    if (first) heap_free(first);
    if (separator) heap_free(separator);
    if (last) heap_free(last);
    definitions_memory_error();
    return 0;
  }
  config.names[0] = first;
  config.names[1] = separator;
  config.names[2] = last;
  if constexpr (is_analog) {
    config.minimums[0] = config.minimums[2] = 0.0f;
    config.maximums[0] = config.maximums[2] = 100.0f;
    config.minimums[1] = config.maximums[1] = NO_VALUE;
  }
  for (int i = 0; i < 3; i++) config.line_values[i] = NO_VALUE;
  config.definition_lines = 3;
  model.layer_units[0] = 2;  // one defining characteristic and the bias unit
  model.layer_units[2] = 2;  // one classifying characteristic and the bias unit
  clear_slot(0);
  clear_slot(1);
  return 1;
}

static void handle_key(Panel* panel, int key) {
  int i = panel->current;
  int on_separator = i == separator_line();
  switch (key) {
    case -K_LEFT: step_screen(panel, -1); return;
    case -K_RIGHT: step_screen(panel, +1); return;
    case -K_INS: insert_key(panel); return;
    case -K_DEL: delete_key(panel); return;
    case -K_F1:
      editor.show_function_keys = !editor.show_function_keys;
      show_definitions_key_line();
      return;
    case -K_F4:
      if (on_separator) beep(1);
      else copy_line(i);
      return;
    case -K_F5:
      if (on_separator) beep(1);
      else paste_line(panel, i);
      return;
    default: break;
  }
  // Enter, or a printable key pushed back for the field; every other key
  // (Home, End, F2, F3, F6 to F9 ...) is refused.
  if (key < 0 || on_separator) {
    beep(1);
    pop_key();
    return;
  }
  if (is_binary || screen == NAMES_SCREEN) edit_name(panel, i);
  else edit_value(panel, i);
}

void edit_definitions(Panel* panel) {
  screen = NAMES_SCREEN;
  panel->key_mode = KEYS_ANY_EDIT;
  show_message("");
  if constexpr (is_analog) panel->graph_capable = 0;
  if (config.definition_lines == 0 && !create_first_lines()) return;

  show_problem_lines(panel);
  fill_line_values(1);
  std::memset(config.line_marks, 0, static_cast<size_t>(config.max_definitions));
  panel->item_count = config.definition_lines;
  keep_cursor_in_list(panel);
  show_definitions_key_line();
  panel->title = screen_titles[NAMES_SCREEN];

  for (;;) {
    draw_panel(panel);
    append_blank_if_named(panel);
    for (;;) {
      int key = run_menu(panel);
      if (key != -K_ESC) {
        handle_key(panel, key);
        continue;
      }
      if (try_leave(panel)) return;
      show_definitions_key_line();
      break;  // refused: redraw, with a blank last line again
    }
  }
}
