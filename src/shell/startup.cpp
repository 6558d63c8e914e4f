// The interactive run: the screen set up from the setup file, the title
// screen, the first problem, the main menu, and the screen given back at
// the end. The batch run and the problem load sequence live in entry.cpp.
#include <cstdio>
#include <cstring>

#include "engine/learning.h"
#include "files/setup_file.h"
#include "platform/console.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "shell/entry.h"
#include "shell/main_menu.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "tui/screen.h"
#include "variant/variant.h"

// Banner lines inside the title Panel, written from interior column 3.
// "Velnor" stands on line 2 from interior column 25, so the "TM" of line 1
// takes the two columns just after its last letter (31 and 32).
static const char* const banner[6] = {
    "                            TM",
    "                      Velnor",
    "      A neural network that learns from your cases",
    "      and classifies new ones, on screen or in batch",
    "",
    "                      Rel 3.1f",
};

static const char* const title_key_line =
    "Esc - exit this program    Enter - display problem selection menu";

static void draw_title() {
  draw_panel(&title_panel);
  for (int i = 0; i < 6; i++) {
    if (i < 2)
      set_emphasis_colour(&title_panel);
    else
      set_normal_colour(&title_panel);
    con_goto(3, i + 2);
    con_puts(banner[i]);
  }
  reset_screen();
}

// Leaves the screen as a shell expects it: full window, light grey on
// black, cleared, the cursor visible again.
static void restore_screen() {
  reset_screen();
  con_clear();
  set_cursor_shape(video.normal_cursor_shape);
  con_present();
}

// Returns 0 (the exit status) after the user quit or gave up at the first
// prompt; 1 when there is no terminal to run on, or one whose type cannot
// show the screen (the reason on standard error, the terminal untouched).
int run_interactive(int argc, char** argv) {
  int opened_here = 0;
  if (!console_is_open()) {
    if (!console_open_terminal()) {
      char text[512];
      std::snprintf(text, sizeof text, "%s: %s\n%s: a batch run needs no terminal: %s PROBLEM BATCH\n", version_word,
                    console_terminal_refusal(), version_word, version_word);
      write_stderr(text);
      return 1;
    }
    opened_here = 1;
  }
  set_up_screen();
  draw_title();
  build_activation_table();
  if (argc >= 2 && std::strlen(argv[1]) <= 8) {
    std::strcpy(shell.handover_name, argv[1]);
    con_present();
    delay_ms(1000);
  } else {
    show_key_line(title_key_line);
  }
  if (change_problem(0)) main_menu();
  restore_screen();
  if (opened_here) console_close();
  return 0;
}
