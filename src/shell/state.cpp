// The program-wide state of the shell.
#include "shell/state.h"

ShellState shell = {
    .batch_mode = 0,
    .problem_name = "",
    .handover_name = "",
    .input_extension = ".in",
    .output_extension = ".prn",
    .quit_requested = 0,
    .sample_case_count = 0,
};

void reset_shell_state() {
  shell = ShellState{
      .batch_mode = 0,
      .problem_name = "",
      .handover_name = "",
      .input_extension = ".in",
      .output_extension = ".prn",
      .quit_requested = 0,
      .sample_case_count = 0,
  };
}
