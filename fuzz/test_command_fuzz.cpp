// TEST's reader: the input is a bundle of the problem's .fig, .net and .tst.
// The problem is loaded as `analog fuzz TEST` loads it (an empty sample
// file beside it) and the test file is read, in segments when it is
// oversize, and judged through the same path as the command, whose report
// is made without printing it. A report must count exactly the cases the
// count line of the file says: a file cut short or holding more cases than
// that is refused at its box, never judged as if it were whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "problem/model.h"
#include "shell/entry.h"
#include "shell/test_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBundle bundle = fuzz_begin_problem(data, size, {".fig", ".net", ".tst"});
  fuzz_write("fuzz.chr", "0\n");
  if (load_problem() && model.learned) {
    std::string report;
    uint32_t cases = 0;
    if (make_test_report(".tst", &report, &cases)) {
      const std::string first = "Test cases: " + std::to_string(cases) + " (fuzz.tst)\n";
      if ((long long)cases != fuzz_count_line(bundle.file[2]) || report.compare(0, first.size(), first) != 0) {
        std::fprintf(stderr, "velnor fuzz: %u test cases judged of a file that counts %lld\n", cases,
                     fuzz_count_line(bundle.file[2]));
        std::abort();
      }
    }
  }
  fuzz_end_input();
  return 0;
}
