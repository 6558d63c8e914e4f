// The utility's import of a large CSV file, side by side in one run:
//   - run_import (the import of `utility import`, in this process) of a file
//     of 1,000,000 rows of 30 numeric columns (29 defining, a 0/1 target),
//   - a floor that only reads the file and converts every field with strtod
//     (bench_strtod_floor; the header row's names convert to nothing).
// Goal: at least half the floor's rows per second.
//
// Then the peak memory of the real `utility import` on 10,000 and on
// 1,000,000 rows (its maximum resident set, read with wait4): the import
// reads the file as a stream but holds the cases of a writing pass to put
// them in their mixed order, at most about 128 MB of case text (a larger
// file takes more passes; the 1,000,000 rows take two), so the peak may
// grow by that and by the order and index of the cases (16 MB), no more.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "utility/common.h"
#include "utility/import.h"

namespace {

constexpr int COLUMNS = 30;

// `rows` rows of 29 values in [0, 10) with 4 decimals and a 0/1 target.
void write_csv(const char* file, long rows) {
  FILE* f = fopen(file, "wb");
  static char buffer[1 << 20];
  size_t used = 0;
  for (int c = 0; c < COLUMNS; c++) used += (size_t)snprintf(buffer + used, 16, c ? ",c%d" : "c%d", c);
  buffer[used++] = '\n';
  BenchRandom r(11);
  for (long n = 0; n < rows; n++) {
    for (int c = 0; c < COLUMNS - 1; c++) {
      const int v = (int)(r.next() >> 8) % 100000;
      used += (size_t)snprintf(buffer + used, 16, "%d.%04d,", v / 10000, v % 10000);
    }
    buffer[used++] = (r.next() >> 31) ? '1' : '0';
    buffer[used++] = '\n';
    if (used > sizeof buffer - 1024) {
      fwrite(buffer, 1, used, f);
      used = 0;
    }
  }
  fwrite(buffer, 1, used, f);
  fclose(f);
}

double import_rate(long rows) {
  ImportOptions o{"big.csv", "big", {}, 0.0, 1, 0, 1, 0, 0};
  const double start = bench_now();
  const int ok = run_import(o);
  const double seconds = bench_now() - start;
  return ok ? (double)rows / seconds : 0.0;
}

int import_speed(BenchRun& run) {
  const long rows = run.quick ? 100000L : 1000000L;
  write_csv("big.csv", rows);
  utility_output.line = nullptr;  // the report is not printed
  double sum = 0, ours = 0, floor = 0;
  for (int round = 0; round < (run.quick ? 1 : 3); round++) {  // alternately, the best of each
    double f = bench_strtod_floor("big.csv", rows + 1, &sum), o = import_rate(rows);  // the header is a line
    if (f > floor) floor = f;
    if (o > ours) ours = o;
  }
  printf("  %ld rows of %d columns (checksum %.0f)\n", rows, COLUMNS, sum);
  printf("  %-24s %14s %14s %10s\n", "rows/s", "import", "reference", "ratio");
  return bench_ratio_row("  vs read+strtod", ours, floor, 0.5);
}

VELNOR_BENCH_SECTION(import_speed, "import", "utility import against a read-and-strtod floor");

// Runs `utility import big.csv big --force` and gives its maximum resident
// set in KB (-1 when it could not run or failed).
long import_peak_kb() {
  const char* const argv[] = {"utility", "import", "big.csv", "big", "--force", nullptr};
  return bench_peak_kb(VELNOR_UTILITY_PROGRAM, argv);
}

int import_memory(BenchRun& run) {
  const long sizes[] = {10000, run.quick ? 100000L : 1000000L};
  long peak[2];
  printf("  %-18s %14s\n", "rows", "peak KB");
  for (int i = 0; i < 2; i++) {
    write_csv("big.csv", sizes[i]);
    peak[i] = import_peak_kb();
    printf("  %-18ld %14ld\n", sizes[i], peak[i]);
  }
  const long bound = (128 + 16) * 1024;  // the case text of a pass, the order and the index
  const int met = peak[0] > 0 && peak[1] > 0 && peak[1] <= peak[0] + bound;
  printf("  growth %+ld KB for %ldx the rows (goal: at most %ld KB, what a writing pass holds: %s)\n",
         peak[1] - peak[0], sizes[1] / sizes[0], bound, met ? "met" : "BELOW");
  return met;
}

VELNOR_BENCH_SECTION(import_memory, "import-memory", "peak memory of the utility's import");

}  // namespace
