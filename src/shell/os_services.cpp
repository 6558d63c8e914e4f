// Ways out to the operating system: a command shell, a change of the
// working directory (where problem files are looked for), another program
// run while this one waits, and the transfer to the utility program, which
// replaces this one.
//
// Programs are found along PATH only when their name holds no '/': a
// problem directory brought from elsewhere cannot plant a program that a
// bare name would start.
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/system.h"
#include "shell/advanced.h"
#include "shell/entry.h"
#include "shell/os_services.h"
#include "shell/problem.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/screen.h"
#include "variant/variant.h"

enum { PATH_ROOM = 4096, FIELD_ROOM = 80 };

// The current directory cut to `width` characters (never overrunning the
// field), with `suffix` appended when it still fits.
static void prefill(char* buffer, int width, const char* suffix) {
  char cwd[PATH_ROOM];
  if (!get_working_directory(cwd, sizeof cwd)) cwd[0] = '\0';
  size_t n = std::strlen(cwd);
  if (n > (size_t)width) n = (size_t)width;
  std::memcpy(buffer, cwd, n);
  buffer[n] = '\0';
  size_t extra = std::strlen(suffix);
  int ends_in_slash = n > 0 && buffer[n - 1] == '/';
  if (!ends_in_slash && n + extra <= (size_t)width) std::strcat(buffer, suffix);
}

// The screen handed to another program: cleared, the cursor visible.
static void leave_screen() {
  show_message("");
  reset_screen();
  con_clear();
  set_cursor_shape(video.normal_cursor_shape);
  con_present();
}

// Runs `path` with `argv` while the terminal belongs to it; 1 when it ran.
static int run_and_wait(const char* path, char* const argv[]) {
  console_suspend();
  int ran = run_program_and_wait(path, argv);
  console_resume();
  return ran;
}

// Runs the command interpreter (COMSPEC, else SHELL, else /bin/sh)
// interactively until the user leaves it; a box when it cannot be started.
void run_shell() {
  leave_screen();
  const char* interpreter = command_interpreter();
  char path[PATH_ROOM];
  int found = interpreter && interpreter[0] && find_program(interpreter, path, sizeof path);
  int ran = 0;
  if (found) {
    char* argv[] = {path, nullptr};
    ran = run_and_wait(path, argv);
  }
  set_cursor_shape(video.hidden_cursor_shape);
  if (!ran)
    error_box("Could not access command.com.", "Make sure there is a path to DOS in autoexec.bat.",
              "Also check that enough memory is available.", "");
}

// Returns 1 when the directory was changed or the prompt left with Esc;
// 0 when the path was refused (after its box). Paths are taken exactly as
// typed: this system has no drive letters and its names are case-sensitive.
int change_directory() {
  show_key_line(edit_key_line);
  show_message("Enter new directory: ");
  char text[FIELD_ROOM];
  prefill(text, directory_field_width, "");
  if (edit_line(text, nullptr, directory_field_width, 1, 0, 4, 0) && !set_working_directory(text)) {
    error_box("Invalid path:", text, "", "");
    show_key_line(advanced_key_line);
    return 0;
  }
  show_message("");
  reset_screen();
  show_key_line(advanced_key_line);
  problems_panel.current = 0;  // the directory may hold other problems
  problems_panel.first_visible = 0;
  return 1;
}

// Finds a program that this system names itself (the utility): first beside
// the running program file, where the hand-over between the two programs
// finds its partner, so that a build tree or an installation works without
// PATH; then along PATH by the rule above. A typed name never comes here.
static int find_own_program(const char* program, char* path, size_t size) {
  const char* directory = program_directory();
  if (directory[0] && !std::strchr(program, '/')) {
    char beside[PATH_ROOM];
    std::snprintf(beside, sizeof beside, "%s/%s", directory, program);
    if (find_program(beside, path, size)) return 1;
  }
  return find_program(program, path, size);
}

// Starts `program` (asked for when null) with `argument` (may be null).
// Returns 1 when it ran or its start failed (after the box); 0 when the
// user gave up at the prompt. In replace mode a successful start never
// returns; a failed one brings the problem back from its files.
int run_program(int mode, const char* program, const char* argument) {
  char typed[FIELD_ROOM];
  int named = program != nullptr;
  if (!program) {
    prefill(typed, program_field_width, "/");
    show_key_line(edit_key_line);
    show_message("Enter program name: ");
    if (!edit_line(typed, nullptr, program_field_width, 1, 0, 4, 0)) {
      show_message("");
      reset_screen();
      show_key_line(advanced_key_line);
      return 0;
    }
    program = typed;
  }
  leave_screen();
  if (mode == RUN_REPLACE) clear_problem();
  char path[PATH_ROOM];
  char* argv[] = {(char*)program, (char*)argument, nullptr};
  int started = 0;
  if (named ? find_own_program(program, path, sizeof path) : find_program(program, path, sizeof path)) {
    if (mode == RUN_REPLACE) {
      replace_program(path, argv);  // gives the terminal back; returns only on failure
      console_resume();
    } else {
      started = run_and_wait(path, argv);
    }
  }
  set_cursor_shape(video.hidden_cursor_shape);
  if (!started)
    error_box("Could not access or load program:", program, "Make sure the directory is set properly.",
              "Also check that enough memory is available.");
  if (mode == RUN_REPLACE) reload_problem(0, 0);
  return 1;
}
