// Learning runs side by side on the cores, against one run, with the real
// program and the same number of learning events in every run:
//   - `analog par LEARN --seed 1 --events N` (one try, in its own process),
//   - `analog par LEARN --tries 4 --events N` (four tries, four processes),
//   - `analog par VALIDATE --folds 5 --events N` (five folds, five processes),
// on a 64-17-10 problem of 1,400 cases (learning threshold 0: every run
// makes its N events). Rounds alternate the three; each round gives the
// ratios of the wall times, and the medians are held against the goals:
// four tries at most 1.8x one try, five folds at most 2.5x one run. The
// cores this process may use and the load average before and after are
// printed with them: the machine is shared, and the ratios mean little when
// other work takes the cores.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"

namespace {

// The cases of a 64-input, 10-class problem: values in [0, 1], the class
// that of the largest of the first ten, a rule the network learns (random
// classes would drive the weights to the edge of the range, where every
// run slows down at its own time).
void write_cases(const char* name, int cases) {
  const std::string file = std::string(name) + ".chr";
  FILE* f = fopen(file.c_str(), "w");
  fprintf(f, "%d\n", cases);
  BenchRandom r(3);
  for (int c = 0; c < cases; c++) {
    float values[64];
    int k = 0;
    for (int j = 0; j < 64; j++) {
      values[j] = r.unit();
      fprintf(f, "%.4f ", values[j]);
      if (j < 10 && values[j] > values[k]) k = j;
    }
    fprintf(f, "\n");
    for (int o = 0; o < 10; o++) fprintf(f, o == k ? "1 " : "0 ");
    fprintf(f, "\n");
  }
  fclose(f);
}

// The wall time of the program file `path` run with `argv`, standard output
// to /dev/null; -1 when it did not end with status 0 or 3 (ended by --events).
double wall_time(const char* path, const char* const argv[]) {
  const double start = bench_now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(path, const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double wall = bench_now() - start;
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return -1;
  return wall;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string load_average() {
  FILE* f = fopen("/proc/loadavg", "r");
  char text[64] = "unknown";
  if (f && fgets(text, sizeof text, f)) text[strcspn(text, " ")] = '\0';
  if (f) fclose(f);
  return text;
}

int cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

int parallel_learning(BenchRun& run) {
  const int rounds = run.quick ? 1 : 3;
  const std::string events = run.quick ? "200000" : "3000000";
  if (!bench_problem("par", 64, 10, 1400)) return 0;
  bench_write_configuration("par", 64, 10, 1400);
  write_cases("par", 1400);
  const char* const threshold[] = {"analog", "par", "LEARN", "--threshold", "0", "--events", "1", nullptr};
  wall_time(VELNOR_ANALOG_PROGRAM, threshold);  // saved in par.fig
  const char* const one[] = {"analog", "par", "LEARN", "--seed", "1", "--events", events.c_str(), nullptr};
  const char* const tries[] = {"analog", "par", "LEARN", "--tries", "4", "--events", events.c_str(), nullptr};
  const char* const folds[] = {"analog", "par", "VALIDATE", "--folds", "5", "--events", events.c_str(), nullptr};
  const std::string load_before = load_average();
  std::vector<double> try_ratios, fold_ratios, one_seconds;
  for (int r = 0; r < rounds; r++) {
    unlink("par.net");
    const double a = wall_time(VELNOR_ANALOG_PROGRAM, one);
    unlink("par.net");
    const double b = wall_time(VELNOR_ANALOG_PROGRAM, tries);
    const double c = wall_time(VELNOR_ANALOG_PROGRAM, folds);
    if (a <= 0 || b <= 0 || c <= 0) {
      printf("  a run failed\n");
      return 0;
    }
    one_seconds.push_back(a);
    try_ratios.push_back(b / a);
    fold_ratios.push_back(c / a);
  }
  printf("  64-17-10/1400, %s learning events per run; %d cores for this process; load average %s before,"
         " %s after\n",
         events.c_str(), cores(), load_before.c_str(), load_average().c_str());
  printf("  one try: %.2f s (median of %d rounds)\n", median_of(one_seconds), rounds);
  const double t = median_of(try_ratios), f = median_of(fold_ratios);
  const int tries_met = t <= 1.8, folds_met = f <= 2.5;
  auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  auto high = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  printf("  --tries 4 against one try:    %5.2fx (range %.2f-%.2fx; goal at most 1.8x: %s)\n", t, low(try_ratios),
         high(try_ratios), tries_met ? "met" : "BELOW");
  printf("  VALIDATE 5 folds against one: %5.2fx (range %.2f-%.2fx; goal at most 2.5x: %s)\n", f, low(fold_ratios),
         high(fold_ratios), folds_met ? "met" : "BELOW");
  return tries_met && folds_met;
}

VELNOR_BENCH_SECTION(parallel_learning, "parallel", "learning runs side by side on the cores (real program)");

}  // namespace
