// Program-wide state of the shell.
#pragma once
#include <cstdint>

struct ShellState {
  int16_t batch_mode;         // a command-line batch run: boxes print and end the program
  char problem_name[9];       // current problem: the stem of its files
  char handover_name[9];      // problem named on the command line, used once by the first prompt
  char input_extension[5];    // batch input file extension
  char output_extension[5];   // batch output file extension
  int16_t quit_requested;     // "Quit this program" was chosen
  int16_t sample_case_count;  // sample cases of the problem
};
extern ShellState shell;

void reset_shell_state();  // start-up values (tests)
