// The advanced options menu, drawn over the main menu: changing the
// problem, forgetting the learning, the learning error displays, the memory
// report, the two factor editors and the ways out to the operating system.
#include "screens/error_display.h"
#include "engine/learning.h"
#include "problem/config.h"
#include "problem/model.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "shell/advanced.h"
#include "shell/factor_editors.h"
#include "shell/main_menu.h"
#include "shell/os_services.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "screens/help.h"
#include "tui/menu.h"
#include "tui/screen.h"

enum AdvancedCommand {
  ADV_CHANGE_PROBLEM = 0, ADV_FORGET = 1, ADV_SUMMARY = 2, ADV_CASE_ERRORS = 3,
  ADV_MEMORY = 4, ADV_NETWORK_FACTORS = 5, ADV_HARDWARE_FACTORS = 6, ADV_SHELL = 7,
  ADV_DIRECTORY = 8, ADV_PROGRAM = 9, ADV_UTILITY = 10,
};

// What a command leaves for the menu to do.
enum After { STAY = 0, REDRAW = 1, REDRAW_WITH_MEMORY = 2 };

// Writes the memory line on the message line: the heap's free bytes, the
// same in kilobytes (rounded down) and the current problem.
void show_memory() {
  show_message("");
  long long bytes = (long long)heap_available();
  con_printf("Memory available is %lld bytes = %lldk; problem is %s", bytes, bytes / 1024,
             config.problem_name);
  reset_screen();
}

static int forget_learning() {
  if (!check_prerequisites(NEEDS_LEARNING)) return STAY;
  show_message("Initializing the network.");
  init_network();
  show_message("All learning forgotten for this problem but network on disk unchanged");
  reset_screen();
  model.learned = 0;
  return STAY;
}

// One of the two learning error displays, over the sample cases.
static int show_errors(void (*display)(Panel*), Panel* panel) {
  if (!check_prerequisites(NEEDS_LEARNING)) return STAY;
  if (ensure_sample_cases()) display(panel);
  return REDRAW;
}

static int run_command(Panel* menu, int command) {
  switch (command) {
    case ADV_CHANGE_PROBLEM:
      show_key_line("Esc - keep current problem    Enter - display problem selection menu");
      change_problem(1);
      clear_case_copy();
      return REDRAW_WITH_MEMORY;
    case ADV_FORGET:
      return forget_learning();
    case ADV_SUMMARY:
      return show_errors(show_error_summary, &summary_panel);
    case ADV_CASE_ERRORS:
      return show_errors(show_case_errors, &error_factors_panel);
    case ADV_MEMORY:
      show_memory();
      return STAY;
    case ADV_NETWORK_FACTORS:
      edit_network_factors(&network_factors_panel);
      clear_case_copy();
      return REDRAW_WITH_MEMORY;
    case ADV_HARDWARE_FACTORS:
      edit_hardware_factors(&hardware_panel);
      return REDRAW;
    case ADV_SHELL:
      run_shell();
      return REDRAW;
    case ADV_DIRECTORY:
      return change_directory() ? STAY : REDRAW;
    case ADV_PROGRAM:
      return run_program(RUN_STAY, nullptr, nullptr) ? REDRAW : STAY;
    case ADV_UTILITY:
      return run_program(RUN_REPLACE, "utility", config.problem_name) ? REDRAW : STAY;
    case -K_F1:
      show_help(menu->current + 10, menu);
      return REDRAW;
    default:
      beep(1);
      return STAY;
  }
}

static void redraw(Panel* menu, int with_memory) {
  reset_screen();
  con_clear();
  draw_panel(&main_menu_panel);
  draw_panel(menu);
  if (with_memory) show_memory();
  show_key_line(advanced_key_line);
}

// Runs the menu on `panel` until Esc.
void advanced_options(Panel* panel) {
  draw_panel(panel);
  show_key_line(advanced_key_line);
  for (;;) {
    int command = run_menu(panel);
    if (command == -K_ESC) break;
    int after = run_command(panel, command);
    if (after != STAY) redraw(panel, after == REDRAW_WITH_MEMORY);
  }
  reset_screen();
}
