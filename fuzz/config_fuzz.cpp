// The configuration file: the input is the problem's .fig. The problem is
// loaded as the program loads it (an empty sample file beside it), then
// read again keeping the sizes in force, as the network factor editor does
// when new sizes do not fit. A configuration that loaded is saved, as the
// main menu saves it after the definitions editor, and the file written
// must load again with the same definitions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/config.h"
#include "files/file_services.h"
#include "fuzz_support.h"
#include "problem/config.h"
#include "shell/entry.h"
#include "shell/problem.h"

// Every definition line has its name, as the editors take for granted.
static void check_names() {
  for (int i = 0; i < config.definition_lines; i++)
    if (!config.names[i] || std::strlen(config.names[i]) >= sizeof files.line_buffer) std::abort();
}

// The ranges of the definition lines (analog; empty in binary).
static std::vector<float> ranges() {
  std::vector<float> r;
  if constexpr (is_analog)
    for (int i = 0; i < config.definition_lines; i++) {
      r.push_back(config.minimums[i]);
      r.push_back(config.maximums[i]);
    }
  return r;
}

// binary: an empty first name (a file from elsewhere with a NUL byte in
// front of it) cannot be saved: the white space after the factor line,
// which the format skips, swallows its empty line. The definitions editor
// refuses to leave without a first name, so the program never writes one.
static int savable() {
  return is_analog || config.definition_lines == 0 || config.names[0][0] != '\0';
}

static void save_and_load_again() {
  if (!savable()) return;
  const int lines = config.definition_lines;
  const std::vector<float> before = ranges();
  if (!write_configuration()) return;  // its box was shown; the old file stays
  clear_problem();
  if (!load_problem() || config.definition_lines != lines || ranges() != before) {
    std::fprintf(stderr, "velnor fuzz: the configuration file just saved does not load the same again\n");
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_problem(data, size, {".fig"});
  fuzz_write("fuzz.chr", "0\n");
  if (load_problem()) {
    check_names();
    save_and_load_again();
    int hidden = (int)config.factor_table[FACTOR_HIDDEN_NODES];
    clear_problem();
    if (reload_problem(1, hidden)) check_names();
  }
  fuzz_end_input();
  return 0;
}
