// The configuration file: the input is the problem's .fig. The problem is
// loaded as the program loads it (an empty sample file beside it), then
// read again keeping the sizes in force, as the network factor editor does
// when new sizes do not fit.
#include <cstdlib>
#include <cstring>

#include "files/file_services.h"
#include "fuzz_support.h"
#include "shell/entry.h"
#include "problem/config.h"
#include "shell/problem.h"

// Every definition line has its name, as the editors take for granted.
static void check_names() {
  for (int i = 0; i < config.definition_lines; i++)
    if (!config.names[i] || std::strlen(config.names[i]) >= sizeof files.line_buffer) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_problem(data, size, {".fig"});
  fuzz_write("fuzz.chr", "0\n");
  if (load_problem()) {
    check_names();
    int hidden = (int)config.factor_table[FACTOR_HIDDEN_NODES];
    clear_problem();
    if (reload_problem(1, hidden)) check_names();
  }
  fuzz_end_input();
  return 0;
}
