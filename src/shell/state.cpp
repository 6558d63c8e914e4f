// The program-wide state of the shell.
#include "shell/state.h"

static const ShellState start_state = {
    .batch_mode = 0,
    .problem_name = "",
    .handover_name = "",
    .input_extension = ".in",
    .output_extension = ".prn",
    .quit_requested = 0,
    .sample_case_count = 0,
};

ShellState shell = start_state;

void reset_shell_state() { shell = start_state; }
