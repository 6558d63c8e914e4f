// The hand-over to the program of another variant.
#include "shell/handover.h"

#include <cstdio>

#include "files/config.h"
#include "platform/console.h"
#include "platform/system.h"
#include "problem/config.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"

int hand_over_to_other_program() {
  const char* program = hand_over_request.program;
  const char* word = hand_over_request.word;
  hand_over_request.program = nullptr;
  clear_problem();
  config.load_status = LOAD_OTHER_VARIANT;
  if (shell.batch_mode) {
    error_box("That problem requires another version:", word, "", "");
    return 0;
  }
  const char* key_line = video.key_line;
  int declined = retry_box("That problem requires another version:", word,
                           "Strike the Enter key to load the appropriate version,",
                           " or strike Esc to try another selection.");
  show_key_line(key_line);
  if (declined) return 0;
  char message[160];
  std::snprintf(message, sizeof message, "Loading the correct version: %s", word);
  show_message(message);
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", program_directory(), program);
  char argument0[16], argument1[sizeof config.problem_name];
  std::snprintf(argument0, sizeof argument0, "%s", program);
  std::snprintf(argument1, sizeof argument1, "%s", config.problem_name);
  char* argv[] = {argument0, argument1, nullptr};
  replace_program(path, argv);
  if (console_is_open()) console_resume();
  error_box("Could not load the correct version:", program, "", "");
  config.load_status = LOAD_OTHER_VARIANT;
  return 0;
}
