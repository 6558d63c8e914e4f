// The utility's CSV reader and import: the input is a CSV file. Every
// record is read and checked against the reader's own layout (fields in
// order, each ended by its terminator); then the file is imported as a
// problem with a holdout, as `utility import DATA fuzz --holdout 30
// --skip-bad-rows --force` would (but with writing passes of 4 KB of cases,
// so that larger inputs take several), which must end with the problem made
// or refused, never with a fault.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "utility/common.h"
#include "utility/csv.h"
#include "utility/import.h"

static void read_every_record() {
  CsvReader r;
  if (!csv_open(&r, "data.csv", 0)) __builtin_trap();
  long last_line = 0;
  while (csv_read(&r) == CSV_RECORD) {
    if (r.field_count < 1 || r.line <= last_line || r.next_line < r.line) __builtin_trap();
    last_line = r.line;
    for (int i = 0; i < r.field_count; i++) {
      if (r.starts[i + 1] <= r.starts[i] || r.starts[i + 1] > r.text_size) __builtin_trap();
      if (std::strlen(csv_field(&r, i)) > csv_field_length(&r, i)) __builtin_trap();
      size_t n;
      const char* p = csv_trimmed(&r, i, &n);
      if (p < csv_field(&r, i) || p + n > csv_field(&r, i) + csv_field_length(&r, i)) __builtin_trap();
    }
  }
  csv_close(&r);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_utility();  // the utility's own records as at its start: messages go nowhere
  fuzz_begin_input();
  fuzz_write("data.csv", std::string(reinterpret_cast<const char*>(data), size));
  read_every_record();
  ImportOptions options{"data.csv", FUZZ_PROBLEM, {}, 30.0, 1, 0, 1, 1, 0};
  options.pass_text = 4096;  // a larger input is written in several passes
  run_import(options);
  fuzz_end_input();
  return 0;
}
