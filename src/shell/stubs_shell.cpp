// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "shell/state.h"
#include "shell/entry.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

ShellState shell;

void reset_shell_state() {}
int velnor_main(int argc, char** argv) { return 0; }
int load_problem() { return 0; }
int reload_problem(int keep_limits, int hidden_nodes) { return 0; }
int safe_file_stem(const char* name) { return 0; }
