// The utility's export: the input is a bundle of a problem's .fig and a
// characteristics file, which stands as its .tst, .chr and .cls. Each is
// exported as `utility export fuzz KIND out.csv` exports it, for a problem
// of either program. An export that succeeds writes the header and one
// line per case the count line says, every record with the header's
// fields; one that fails leaves no output file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/csv.h"
#include "velnor_test.h"

static void check_export(const char* kind, const std::string& cases_text) {
  std::remove("out.csv");
  const int ok = run_export(FUZZ_PROBLEM, kind, "out.csv", 0, nullptr);
  const std::string out = read_file("out.csv");
  if (!ok) {
    if (file_exists("out.csv")) {
      std::fprintf(stderr, "velnor fuzz: a failed export of %s left its output file\n", kind);
      std::abort();
    }
    return;
  }
  long long lines = 0;
  for (char c : out) lines += c == '\n';
  if (lines != 1 + fuzz_count_line(cases_text)) {
    std::fprintf(stderr, "velnor fuzz: export of %s wrote %lld lines for a count line of %lld\n", kind, lines,
                 fuzz_count_line(cases_text));
    std::abort();
  }
  CsvReader r;
  if (!csv_open(&r, "out.csv", ',')) std::abort();
  int fields = -1;
  while (csv_read(&r) == CSV_RECORD) {
    if (fields < 0) fields = r.field_count;
    if (r.field_count != fields) {
      std::fprintf(stderr, "velnor fuzz: export of %s: a record of %d fields where the first has %d\n", kind,
                   r.field_count, fields);
      std::abort();
    }
  }
  csv_close(&r);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_utility();  // the utility's own records as at its start: messages go nowhere
  FuzzBundle bundle = fuzz_begin_problem(data, size, {".fig", ".tst"});
  fuzz_write_problem_file(bundle, 1, ".chr");
  fuzz_write_problem_file(bundle, 1, ".cls");
  for (const char* kind : {"tst", "chr", "cls"}) check_export(kind, bundle.file[1]);
  fuzz_end_input();
  return 0;
}
