// The program-wide state of the shell.
#include "shell/state.h"

#include "program/reset.h"
#include "tui/screen.h"

static const ShellState start_state = {
    .batch_mode = 0,
    .handover_name = "",
    .input_extension = ".in",
    .output_extension = ".prn",
    .quit_requested = 0,
    .sample_case_count = 0,
    .prompt_key_line = nullptr,
};

ShellState shell = start_state;

void reset_shell_state() { shell = start_state; }

void set_batch_mode(int on) {
  shell.batch_mode = (int16_t)on;
  video.no_screen = (int16_t)on;
}

void reset_program() {
  reset_program_modules();
  reset_shell_state();
}
