// The characteristics files: the input is a bundle of the problem's .fig
// and .chr. After the problem load, the file is read on as the learning
// run and the case editor read it: further segments of an oversize file
// and locate_case over the whole file. The same text is then read as the
// classification file.
#include <cstdint>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBundle bundle = fuzz_begin_problem(data, size, {".fig", ".chr"});
  fuzz_write_problem_file(bundle, 1, ".cls");
  if (load_problem()) {
    read_on(".chr");
    if (read_cases(".cls")) read_on(".cls");
  }
  fuzz_end_input();
  return 0;
}
