// Program-wide state of the shell.
#pragma once
#include <cstdint>

struct ShellState {
  int16_t batch_mode;         // a command-line batch run: boxes print and end the program
  char handover_name[9];      // problem named on the command line, used once by the first prompt
  char input_extension[5];    // batch input file extension
  char output_extension[5];   // batch output file extension
  int16_t quit_requested;     // "Quit this program" was chosen
  int16_t sample_case_count;  // sample cases of the problem
  const char* prompt_key_line;  // key line shown when the name prompt last started
};
extern ShellState shell;

// Starts or ends a batch run: the shell's flag, and the toolkit's
// no-screen setting under which boxes print their lines and end the program.
void set_batch_mode(int on);

void reset_shell_state();  // the shell's record back to its start values

// Every program-wide record back to its start values: the modules below
// the programs (reset_program_modules), then the shell's record. The
// program calls it first; the tests call it before each test.
void reset_program();
