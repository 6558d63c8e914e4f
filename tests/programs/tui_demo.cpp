// A small program that shows the toolkit in a real terminal, by hand or
// under tmux (tests/e2e/tui_terminal_test.cpp): the main menu Panel with
// its key line, run_menu's result on the message line, the line editor on
// line 0 and an error box on line 1. Enter on "Quit this program" ends it.
// Arguments: --mono, --bw80, --bwrh or --bwrv choose the video adaptor.
#include <cstdio>
#include <cstring>

#include "files/setup_file.h"
#include "platform/console.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"

static const char* const key_line =
    "\u2191\u2193 - scroll    Enter - select indicated option    F1 - help";

static void choose_adaptor(const char* option) {
  static const struct {
    const char* option;
    int setting;
  } adaptors[] = {{"--mono", HW_MONO}, {"--bw80", HW_BW80}, {"--bwrh", HW_BWRH}, {"--bwrv", HW_BWRV}};
  for (const auto& a : adaptors) {
    if (std::strcmp(option, a.option) != 0) continue;
    hardware.selected[HW_CO80] = 0;
    hardware.selected[a.setting] = 1;
  }
}

static void draw_screen(const char* message) {
  reset_screen();
  con_clear();
  show_message(message);
  draw_panel(&main_menu_panel);
  show_key_line(key_line);
}

int main(int argc, char** argv) {
  reset_hardware_factors();
  reset_screen_state();
  for (int i = 1; i < argc; i++) choose_adaptor(argv[i]);
  if (!console_open_terminal()) {
    std::fprintf(stderr, "tui_demo: no usable terminal\n");
    return 2;
  }
  apply_hardware_factors();
  measure_cursor_shapes();
  draw_screen("Toolkit demo");
  for (;;) {
    int result = run_menu(&main_menu_panel);
    char text[80];
    if (result == 0) {
      char name[9] = "";
      show_message("Name: ");
      edit_line(name, nullptr, 8, 1, 0, 4, 0);
      std::snprintf(text, sizeof text, "Typed: %s", name);
    } else if (result == 1) {
      error_box("A demonstration error box", "velnor.set", "Strike Esc to go on.", "");
      std::snprintf(text, sizeof text, "Box closed");
    } else if (result == 9) {
      break;
    } else {
      std::snprintf(text, sizeof text, "Result: %d", result);
    }
    draw_screen(text);
  }
  reset_screen();
  con_clear();
  set_cursor_shape(video.normal_cursor_shape);
  console_close();
  return 0;
}
