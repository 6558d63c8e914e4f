// The main menu: the ten commands of the problem workflow, their
// prerequisites, the loading of the right characteristics file before a
// command, and the saves (with their retry boxes) after an editor changed
// something.
//
// Sections: prerequisites and case loading; the three editor sequences;
// the dispatch loop.
#include "editors/case_editor.h"
#include "editors/definitions_editor.h"
#include "editors/duplicates.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/printing.h"
#include "platform/console.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/help.h"
#include "screens/learning_screen.h"
#include "shell/advanced.h"
#include "shell/main_menu.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/menu.h"
#include "tui/screen.h"

static const char* const main_key_line =
    "\u2191\u2193 - scroll    Enter - select indicated option    F1 - help";

enum MainCommand {
  CMD_DEFINE = 0, CMD_SAMPLES = 1, CMD_DUPLICATES = 2, CMD_LEARN = 3, CMD_CLASSIFY = 4,
  CMD_PRINT_DEFINITIONS = 5, CMD_PRINT_SAMPLES = 6, CMD_PRINT_CLASSIFIED = 7,
  CMD_ADVANCED = 8, CMD_QUIT = 9,
};

// --- Prerequisites and case loading ------------------------------------------

// Returns 1 when the problem is far enough for a command of `level`; else 0
// after the reason on the message line and one beep.
int check_prerequisites(Prerequisite level) {
  const char* reason = nullptr;
  if (level >= 1 && config.definition_lines == 0)
    reason = "No characteristic definitions have been entered yet.";
  else if (level >= 2 && shell.sample_case_count == 0)
    reason = "No characteristics for sample cases have been entered yet.";
  else if (level >= 3 && !model.learned)
    reason = "No learning has taken place yet.";
  else if (level >= 4 && model.cases.case_count == 0)
    reason = "No cases to classify have been entered yet.";
  if (!reason) return 1;
  show_message(reason);
  reset_screen();
  beep(1);
  return 0;
}

// Makes the file of `extension` (contents `wanted`) the cases in memory. A
// missing file counts as a file without cases: a new problem has none.
static int ensure_cases(int wanted, const char* extension) {
  if (model.cases.contents == wanted) return 1;
  if (read_cases(extension) || config.load_status == LOAD_MISSING) return 1;
  model.cases.contents = CONTENTS_NONE;
  return 0;
}

// Returns 1 when the sample cases are in memory; 0 after the reader's box.
int ensure_sample_cases() { return ensure_cases(CONTENTS_SAMPLE, ".chr"); }

// Returns 1 when the classification cases are in memory; 0 after the reader's box.
int ensure_classification_cases() { return ensure_cases(CONTENTS_CLASSIFICATION, ".cls"); }

// Empties the case editor's copy buffer: every slot 0, and in analog the
// separator line's slot without a value.
void clear_case_copy() {
  CaseValue* copy = config.case_copy;
  if (!copy) return;
  for (int i = 0; i < config.max_definitions; i++) copy[i] = 0;
  if constexpr (is_analog) {
    // With no definitions yet the editor will put the separator on line 1.
    int separator = config.definition_lines > 0 ? model.layer_units[0] - 1 : 1;
    if (separator >= 0 && separator < config.max_definitions) copy[separator] = NO_VALUE;
  }
}

// --- The editor sequences ----------------------------------------------------

// Returns 1 when the user gave up after a failed save (Esc), 0 to retry.
static int save_failed(const char* what) {
  return retry_box(what, files.file_name, "To avoid losing the file, strike the Enter key.",
                   "To ignore the problem, strike Esc.");
}

static void warn_learning_outdated() {
  int sizes_changed = model.layer_units[0] != model.allocated_units[0] ||
                      model.layer_units[2] != model.allocated_units[2];
  if (!sizes_changed || !model.learned) return;
  warning_box("Learning must be repeated since the number", " of definitions changed.",
              "If a classification file has already been made,", " it may now be incorrect.");
  model.learned = 0;
}

// The definitions editor, then the configuration file and, when case
// columns moved, the sample characteristics file saved. A failed save
// retried with Enter goes back into the editor with its changes.
static void define_characteristics() {
  editor.cases_changed = 0;
  editor.definitions_changed = 0;
  for (;;) {
    edit_definitions(&editors_panel);
    if (editor.cases_changed) clear_case_copy();
    if (editor.definitions_changed) {
      if (!write_configuration() && !save_failed("Configuration file was not properly saved:"))
        continue;
      warn_learning_outdated();
    }
    if (editor.cases_changed && model.cases.oversize) {
      error_box("Changes to characteristic definitions may cause errors",
                " when characteristics file is read again. Restore the",
                " definitions now unless you will be changing the",
                " characteristics file outside of Velnor.");
      return;
    }
    if (!editor.cases_changed) return;
    if (write_cases(".chr") || save_failed("Characteristics file was not properly saved:")) return;
  }
}

// The case editor in `mode`, then its file saved when cases changed.
static void enter_cases(int mode) {
  const char* extension = mode == SAMPLE_MODE ? ".chr" : ".cls";
  const char* what = mode == SAMPLE_MODE ? "Characteristics file was not properly saved:"
                                         : "Classification file was not properly saved:";
  editor.cases_changed = 0;
  for (;;) {
    edit_cases(&editors_panel, mode);
    if (mode == SAMPLE_MODE) shell.sample_case_count = model.cases.case_count;
    if (!editor.cases_changed) return;
    if (write_cases(extension) || save_failed(what)) return;
  }
}

// --- The dispatch loop -------------------------------------------------------

static void redraw_main_menu() {
  reset_screen();
  con_clear();
  draw_panel(&main_menu_panel);
  show_key_line(main_key_line);
}

// Runs command `command` of the menu; returns 1 when the screen must be
// redrawn afterwards, 0 when it stays (a refusal's message, or quitting).
static int run_command(int command) {
  switch (command) {
    case CMD_DEFINE:
      if (ensure_sample_cases()) define_characteristics();
      return 1;
    case CMD_SAMPLES:
      if (!check_prerequisites(NEEDS_DEFINITIONS)) return 0;
      if (ensure_sample_cases()) enter_cases(SAMPLE_MODE);
      return 1;
    case CMD_DUPLICATES:
      if (!check_prerequisites(NEEDS_SAMPLE_CASES)) return 0;
      if (ensure_sample_cases()) check_duplicates(&matching_panel);
      return 1;
    case CMD_LEARN:
      if (!check_prerequisites(NEEDS_SAMPLE_CASES)) return 0;
      if (ensure_sample_cases()) learn_cases(&summary_panel);
      return 1;
    case CMD_CLASSIFY:
      if (!check_prerequisites(NEEDS_LEARNING)) return 0;
      if (ensure_classification_cases()) enter_cases(CLASSIFICATION_MODE);
      return 1;
    case CMD_PRINT_DEFINITIONS:
      if (!check_prerequisites(NEEDS_DEFINITIONS)) return 0;
      print_definitions();
      return 1;
    case CMD_PRINT_SAMPLES:
      if (!check_prerequisites(NEEDS_SAMPLE_CASES)) return 0;
      if (ensure_sample_cases()) print_cases(0);
      return 1;
    case CMD_PRINT_CLASSIFIED:
      if (!check_prerequisites(NEEDS_LEARNING)) return 0;
      if (!ensure_classification_cases()) return 1;
      if (!check_prerequisites(NEEDS_CASES_TO_CLASSIFY)) return 0;
      print_cases(1);
      return 1;
    case CMD_ADVANCED:
      advanced_options(&advanced_panel);
      main_menu_panel.current = CMD_ADVANCED;
      return 1;
    case CMD_QUIT:
      shell.quit_requested = 1;
      return 0;
    case -K_F1:
      show_help(main_menu_panel.current, &main_menu_panel);
      return 1;
    default:
      beep(1);  // Esc included: the main menu is left only by quitting
      return 0;
  }
}

// The hub of an interactive run; returns when "Quit this program" was chosen.
void main_menu() {
  reset_screen();
  clear_case_copy();
  con_clear();
  show_memory();
  draw_panel(&main_menu_panel);
  show_key_line(main_key_line);
  while (!shell.quit_requested) {
    int command = run_menu(&main_menu_panel);
    if (run_command(command)) redraw_main_menu();
  }
}
