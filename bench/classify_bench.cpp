// The utility's classify against the batch run, side by side in one run:
// the real programs on the same values of the same learned network,
//   - `analog NAME BATCH`, reading NAME.in (blank-separated values) into NAME.prn,
//   - `utility classify NAME NAME.csv out.csv`, reading the same values as
//     CSV rows (a header naming the characteristics) and writing the rows
//     with the outputs and the class picked,
// on 1,000,000 rows of 4 values (a 4-5-3 network, a class group) and of 30
// values (30-11-1), each writing a new file. Five rounds, the two programs
// alternately; each round
// gives a ratio of rows per second, and the median of the five is held
// against the goal: classify at least 0.8x the batch run.
//
// Then the peak memory of the real `utility classify` on 10,000 and on
// 1,000,000 rows: classify streams, so its own memory must not grow with
// the file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "engine/learning.h"
#include "files/network_file.h"
#include "problem/model.h"

namespace {

// `rows` cases of `width` values in [0, 1] with 4 decimals, written twice:
// NAME.in for the batch run and NAME.csv (with a header) for classify.
void write_inputs(const char* name, long rows, int width, uint32_t seed) {
  const std::string in = std::string(name) + ".in", csv = std::string(name) + ".csv";
  FILE* batch = fopen(in.c_str(), "wb");
  FILE* table = fopen(csv.c_str(), "wb");
  for (int j = 0; j < width; j++) fprintf(table, j ? ",In%d" : "In%d", j + 1);
  fputc('\n', table);
  static char line[1024], row[1024];
  BenchRandom r(seed);
  for (long n = 0; n < rows; n++) {
    size_t used = 0;
    for (int j = 0; j < width; j++) {
      const int v = (int)(r.next() >> 8) % 10001;  // 0 .. 10000
      used += (size_t)snprintf(line + used, 16, "%d.%04d ", v / 10000, v % 10000);
    }
    line[used - 1] = '\n';
    fwrite(line, 1, used, batch);
    for (size_t i = 0; i < used; i++) row[i] = line[i] == ' ' ? ',' : line[i];
    fwrite(row, 1, used, table);
  }
  fclose(batch);
  fclose(table);
}

// The time a run took: wall clock, and processor time (user and system).
struct RunTime {
  double wall, cpu;
};

// Runs the program file `path` with `argv`, standard output to /dev/null;
// gives its times, or -1s when it did not end with status 0.
RunTime timed_run(const char* path, const char* const argv[]) {
  const double start = bench_now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(path, const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {-1, -1};
  const double wall = bench_now() - start;
  const double cpu = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, -1};
  return {wall, cpu};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A learned network of random weights for `name`, with its .fig and .net.
int learned_problem(const char* name, int inputs, int outputs) {
  if (!bench_problem(name, inputs, outputs, 100)) return 0;
  init_network();
  model.learned = 1;
  bench_write_configuration(name, inputs, outputs, 100);
  return save_network();
}

int classify_speed(BenchRun& run) {
  const long rows = run.quick ? 100000 : 1000000;
  const int rounds = run.quick ? 3 : 5;
  struct Shape {
    int inputs, outputs;
    const char* label;
  } shapes[] = {{4, 3, "4 values (4-5-3)"}, {30, 1, "30 values (30-11-1)"}};
  int met = 1;
  printf("  %ld rows; rows per second by the wall clock (median of %d rounds, alternately),\n", rows, rounds);
  printf("  and the ratio of the processor times (user and system) of the same runs\n");
  printf("  %-20s %11s %11s %7s %13s %9s\n", "rows", "classify", "BATCH", "ratio", "range", "cpu ratio");
  for (const Shape& s : shapes) {
    if (!learned_problem("cls", s.inputs, s.outputs)) return 0;
    write_inputs("cls", rows, s.inputs, 5);
    const char* const batch[] = {"analog", "cls", "BATCH", nullptr};
    const char* const classify[] = {"utility", "classify", "cls", "cls.csv", "out.csv", nullptr};
    std::vector<double> ours, theirs, ratios, cpu_ratios;
    for (int r = 0; r < rounds; r++) {
      // Each run makes its output file anew (replacing the last round's
      // would add the release of its pages to the run).
      unlink("cls.prn");
      const RunTime b = timed_run(VELNOR_ANALOG_PROGRAM, batch);
      unlink("out.csv");
      const RunTime c = timed_run(VELNOR_UTILITY_PROGRAM, classify);
      if (b.wall <= 0 || c.wall <= 0) {
        printf("  %s: a run failed\n", s.label);
        return 0;
      }
      ours.push_back(rows / c.wall);
      theirs.push_back(rows / b.wall);
      ratios.push_back(b.wall / c.wall);
      cpu_ratios.push_back(c.cpu > 0 ? b.cpu / c.cpu : 0);
    }
    const double ratio = median(ratios);
    const int ok = ratio >= 0.8;
    met &= ok;
    printf("  %-20s %11.0f %11.0f %6.2fx %5.2f-%.2fx %8.2fx  (goal 0.8x: %s)\n", s.label, median(ours),
           median(theirs), ratio, *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), median(cpu_ratios), ok ? "met" : "BELOW");
    fflush(stdout);
  }
  return met;
}

VELNOR_BENCH_SECTION(classify_speed, "classify", "utility classify against the batch run (real programs)");

int classify_memory(BenchRun& run) {
  if (!learned_problem("mem", 4, 3)) return 0;
  const long sizes[] = {10000, run.quick ? 100000L : 1000000L};
  BenchPeak peak[2];
  printf("  %-18s %14s %14s\n", "rows", "peak KB", "own KB");
  for (int i = 0; i < 2; i++) {
    write_inputs("mem", sizes[i], 4, 7);
    const char* const argv[] = {"utility", "classify", "mem", "mem.csv", "-", nullptr};
    peak[i] = bench_peak(VELNOR_UTILITY_PROGRAM, argv);
    printf("  %-18ld %14ld %14ld\n", sizes[i], peak[i].total_kb, peak[i].own_kb);
  }
  const long own = peak[1].own_kb - peak[0].own_kb, total = peak[1].total_kb - peak[0].total_kb;
  const int met = peak[0].own_kb > 0 && peak[1].own_kb > 0 && own <= 64 && total <= 256;
  printf("  growth %+ld KB own, %+ld KB in all for %ldx the rows (goal: none beyond 64 KB own, 256 KB in all: %s)\n",
         own, total, sizes[1] / sizes[0], met ? "met" : "BELOW");
  return met;
}

VELNOR_BENCH_SECTION(classify_memory, "classify-memory", "peak memory of the utility's classify");

}  // namespace
