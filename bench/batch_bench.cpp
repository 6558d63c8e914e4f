// The batch classification of a file, side by side in one run:
//   - run_batch_classification (the program's batch run, in this process),
//   - a floor that only reads the file and converts every token with strtod,
//   - FANN's fann_run reading the same file (fgets, strtod) and writing the
//     same output lines ("%f " per output) with fprintf,
// on files of 1,000,000 lines of 4 values (a 4-5-3 network) and of 30
// values (30-11-1). Goals: 1.5x the floor's cases per second on 4 values and
// 2.5x on 30 (where the network takes more of a case), and 2x FANN.
//
// Then the peak memory of the real `analog` program doing a batch run on
// 10,000 and on 1,000,000 lines (its maximum resident set, and its own
// memory without the pages of program and library code; see bench_peak):
// the run streams, so its memory must not grow with the file.
#include <fann.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "files/config.h"
#include "engine/learning.h"
#include "problem/model.h"
#include "files/network_file.h"
#include "files/batch.h"
#include "problem/config.h"
#include "shell/state.h"

namespace {

// `lines` lines of `width` values in [0, 1] with 4 decimals.
void write_input(const char* file, long lines, int width, uint32_t seed) {
  FILE* f = fopen(file, "wb");
  static char buffer[1 << 20];
  BenchRandom r(seed);
  size_t used = 0;
  for (long n = 0; n < lines; n++) {
    for (int j = 0; j < width; j++) {
      const int v = (int)(r.next() >> 8) % 10001;  // 0 .. 10000
      used += (size_t)snprintf(buffer + used, 16, "%d.%04d ", v / 10000, v % 10000);
    }
    buffer[used - 1] = '\n';
    if (used > sizeof buffer - 1024) {
      fwrite(buffer, 1, used, f);
      used = 0;
    }
  }
  fwrite(buffer, 1, used, f);
  fclose(f);
}


// FANN with the same topology, reading and writing as a plain C program does.
double fann_rate(const char* file, long lines, int inputs, int hidden, int outputs) {
  struct fann* ann = fann_create_standard(3, inputs, hidden, outputs);
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  fann_randomize_weights(ann, -0.3f, 0.3f);
  FILE* in = fopen(file, "rb");
  FILE* out = fopen("fann.prn", "wb");
  std::vector<fann_type> values(inputs);
  char line[4096];
  long seen = 0;
  const double start = bench_now();
  while (fgets(line, sizeof line, in)) {
    char* p = line;
    for (int j = 0; j < inputs; j++) values[j] = (fann_type)strtod(p, &p);
    const fann_type* result = fann_run(ann, values.data());
    for (int k = 0; k < outputs; k++) fprintf(out, "%f ", (double)result[k]);
    fputc('\n', out);
    seen++;
  }
  fclose(out);
  const double elapsed = bench_now() - start;
  fclose(in);
  fann_destroy(ann);
  return (seen == lines ? seen : 0) / elapsed;
}

// A learned network of random weights for the problem `name`.
int learned_problem(const char* name, int inputs, int outputs) {
  if (!bench_problem(name, inputs, outputs, 100)) return 0;
  init_network();
  model.learned = 1;
  return 1;
}

double velnor_rate(const char* name, long lines) {
  set_batch_mode(1);  // a failure prints its box and ends the bench
  const double start = bench_now();
  const int ok = run_batch_classification(".in", ".prn");
  const double elapsed = bench_now() - start;
  set_batch_mode(0);
  (void)name;
  return ok ? lines / elapsed : 0;
}

int batch_classification(BenchRun& run) {
  const long lines = run.quick ? 100000 : 1000000;
  const int rounds = run.quick ? 1 : 3;
  int met = 1;
  struct Shape {
    int inputs, outputs;
    const char* label;
    double floor_goal;  // ratio to the read-and-convert floor
  } shapes[] = {{4, 3, "4 values (4-5-3)", 1.5}, {30, 1, "30 values (30-11-1)", 2.5}};
  printf("  %ld lines; cases per second, best of %d\n", lines, rounds);
  printf("  %-18s %14s %14s %9s\n", "file", "velnor", "reference", "ratio");
  for (const Shape& s : shapes) {
    if (!learned_problem("batch", s.inputs, s.outputs)) return 0;
    write_input("batch.in", lines, s.inputs, 99);
    double ours = 0, floor = 0, fann = 0, sum = 0;
    for (int r = 0; r < rounds; r++) {
      const double f = bench_strtod_floor("batch.in", lines, &sum);
      const double v = velnor_rate("batch", lines);
      const double n = fann_rate("batch.in", lines, s.inputs, model.layer_units[1] - 1, s.outputs);
      if (f > floor) floor = f;
      if (v > ours) ours = v;
      if (n > fann) fann = n;
    }
    printf("  %s (strtod floor; checksum %.0f)\n", s.label, sum);
    met &= bench_ratio_row("  vs read+strtod", ours, floor, s.floor_goal);
    met &= bench_ratio_row("  vs FANN fann_run", ours, fann, 2.0);
  }
  return met;
}

VELNOR_BENCH_SECTION(batch_classification, "batch", "batch classification against a strtod floor and FANN");

// --- Peak memory of the real program ----------------------------------------------

// Runs `analog PROBLEM BATCH` and gives its peak (-1s when it could not
// run or failed).
BenchPeak program_peak(const char* problem) {
  const char* const argv[] = {"analog", problem, "BATCH", nullptr};
  return bench_peak(VELNOR_ANALOG_PROGRAM, argv);
}

// The small file is 10,000 lines (280 KB), so that the run's buffers (the
// input's, the output lines', the output file's: 64 KB each) are full in
// both runs; a file of 1,000 lines (28 KB) leaves most of their pages
// untouched, and the longer run seemed to grow by them.
int batch_memory(BenchRun& run) {
  if (!learned_problem("mem", 4, 3)) return 0;
  bench_write_configuration("mem", 4, 3, 100);
  if (!save_network()) return 0;
  const long sizes[] = {10000, run.quick ? 100000L : 1000000L};
  BenchPeak peak[2];
  printf("  %-18s %14s %14s\n", "lines", "peak KB", "own KB");
  for (int i = 0; i < 2; i++) {
    write_input("mem.in", sizes[i], 4, 7);
    peak[i] = program_peak("mem");
    printf("  %-18ld %14ld %14ld\n", sizes[i], peak[i].total_kb, peak[i].own_kb);
  }
  // Streaming: the program's own memory is the same for both files; the
  // whole peak may differ by the few library pages a rare path maps.
  const long own = peak[1].own_kb - peak[0].own_kb, total = peak[1].total_kb - peak[0].total_kb;
  const int ran = peak[0].own_kb > 0 && peak[1].own_kb > 0;
  const int met = ran && own <= 64 && total <= 256;
  printf("  growth %+ld KB own, %+ld KB in all for %ldx the lines (goal: none beyond 64 KB own, 256 KB in all: %s)\n",
         own, total, sizes[1] / sizes[0], met ? "met" : "BELOW");
  return met;
}

VELNOR_BENCH_SECTION(batch_memory, "memory", "peak memory of the analog program's batch run");

}  // namespace
