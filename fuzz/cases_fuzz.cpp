// The characteristics files: the input is a bundle of the problem's .fig
// and .chr. After the problem load, the file is read on as the learning
// run and the case editor read it: further segments of an oversize file
// and locate_case over the whole file. The same text is then read as the
// classification file. Last, the sample cases are saved and read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/cases_file.h"
#include "problem/config.h"
#include "problem/model.h"
#include "fuzz_support.h"
#include "shell/entry.h"

// A located case lies in memory.
static void locate(uint32_t number) {
  long index = locate_case(number);
  if (index < -1 || index >= model.cases.case_count) std::abort();
}

static void read_on(const char* extension) {
  for (int segment = 0; segment < 3; segment++)
    if (!read_cases(extension)) return;
  const uint32_t count = model.cases.file_case_count;
  const uint32_t numbers[] = {0, 1, (uint32_t)config.max_cases, count / 2, count - 1, count, UINT32_MAX, 0};
  for (uint32_t n : numbers) locate(n);
}

// Sample cases that were read whole are saved, as the main menu saves them
// after the case editor, and the file written must read again.
static void save_and_read_again() {
  if (!read_cases(".chr") || model.cases.oversize) return;
  const int count = model.cases.case_count;
  if (!write_cases(".chr")) return;  // its box was shown; the old file stays
  if (!read_cases(".chr") || model.cases.case_count != count) {
    std::fprintf(stderr, "velnor fuzz: the characteristics file just saved does not read again\n");
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBundle bundle = fuzz_begin_problem(data, size, {".fig", ".chr"});
  fuzz_write_problem_file(bundle, 1, ".cls");
  if (load_problem()) {
    read_on(".chr");
    if (read_cases(".cls")) read_on(".cls");
    save_and_read_again();
  }
  fuzz_end_input();
  return 0;
}
