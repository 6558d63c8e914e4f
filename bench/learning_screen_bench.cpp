// The learning run screen against the bare learning core, side by side in
// one run: learning events per second of learn_cases (headless console,
// status line and histogram kept up to date, keys tested, clock read) and of
// learning_event() alone, on the same problems from the same weights. Then
// an oversize file of 1,000,000 cases learned in segments read from disk:
// events per second and peak memory, which must not grow with the file.
//
// Goal: the screen reaches at least 0.9 of the core's events per second.
//
//   learning_screen_bench [--quick]      (exit status 2 when the goal is missed)
//
// A program of its own (it has main), so that its peak-memory figures are
// not those of other measurements; built with the benchmarks
// (scripts/bench.sh, docs/benchmarks.md).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"
#include "files/file_services.h"
#include "engine/learning.h"
#include "screens/learning_screen.h"
#include "problem/model.h"
#include "files/cases_file.h"
#include "problem/config.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/ticks.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- Problems ----------------------------------------------------------------------

using Topology = BenchTopology;
constexpr const auto& topologies = bench_topologies;

// Random inputs in [0, 1], targets 0 or 1 (0.1 and 0.9 to the network),
// rotation, learning rate 0.6, momentum 0.9, learning threshold 0.0001,
// the default hidden nodes.
void write_problem(const char* name, int inputs, int outputs, long cases, int max_cases) {
  std::string fig = std::string(name) + ".fig";
  FILE* f = fopen(fig.c_str(), "w");
  fprintf(f, "analog\n%d 0 %d \n%d %d 4 2 0.500000 0.600000 0.900000 0.000100 0\n", inputs, outputs,
          inputs + outputs + 8, max_cases);
  for (int i = 0; i < inputs; i++) fprintf(f, "0 1\nIn%d\n", i + 1);
  fprintf(f, "0 0\n%s\n", std::string(60, '-').c_str());
  for (int k = 0; k < outputs; k++) fprintf(f, "0 1\nOut%d\n", k + 1);
  fclose(f);

  std::string chr = std::string(name) + ".chr";
  f = fopen(chr.c_str(), "w");
  static char buffer[1 << 16];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);
  uint32_t state = 12345;
  auto next = [&state]() { return (state = state * 1664525u + 1013904223u) >> 8; };
  fprintf(f, "%ld\n", cases);
  for (long c = 0; c < cases; c++) {
    for (int i = 0; i < inputs; i++) fprintf(f, "%g ", (next() % 1000) / 999.0);
    fputc('\n', f);
    for (int k = 0; k < outputs; k++) fprintf(f, "%d ", (int)(next() & 1));
    fputc('\n', f);
  }
  fclose(f);
}

int load(const char* name) {
  files.show_warnings = 0;  // no boxes for the missing network file or the oversize notice
  snprintf(config.problem_name, sizeof config.problem_name, "%s", name);
  int ok = load_problem();
  files.show_warnings = 1;
  return ok;
}

// --- The two loops ----------------------------------------------------------------------

// The bare core: new weights, then `events` learning events.
// The analog cases in memory become fixed point during a run: each run
// starts from the file again, as the main menu does before learning.
void fresh_cases() {
  if (!model.cases.oversize) read_cases(".chr");
}

double core_rate(long events) {
  fresh_cases();
  random_reset();
  init_network();
  begin_learning();
  auto start = Clock::now();
  for (long i = 0; i < events; i++) learning_event();
  double s = seconds_since(start);
  end_learning();
  return events / s;
}

// The clock the screen reads: the real monotonic clock in BIOS ticks, and an
// Esc typed once the run has done its events (seen at the next refresh). It
// is read when the run starts presenting cases and at every refresh, so it
// also times the event loop, without the preparation and the final save
// (an fsync of the network file, milliseconds on some disks).
int32_t stop_after;
Clock::time_point loop_start, loop_end;
int32_t loop_events;
uint32_t bench_clock() {
  static const auto origin = Clock::now();
  auto now = Clock::now();
  if (model.net.learning_events == 0) loop_start = now;
  if (model.net.learning_events >= stop_after && kb_script_left() == 0) {
    kb_script_text("\x1b");
    loop_end = now;
    loop_events = model.net.learning_events;
  }
  double s = std::chrono::duration<double>(now - origin).count();
  return (uint32_t)(s * 18.2) % 1573040u;
}

// learn_cases from new weights until `events` events; returns the events per
// second of its event loop (*whole: of the whole call).
double screen_rate(long events, double* whole = nullptr) {
  fresh_cases();
  random_reset();
  model.learned = 0;
  model.net.learning_events = 0;
  stop_after = (int32_t)events;
  kb_script_clear();
  push_key(K_ESC);  // closes the box should the weights leave their range
  set_tick_source(bench_clock);
  auto start = Clock::now();
  learn_cases(&summary_panel);
  double s = seconds_since(start);
  set_tick_source(nullptr);
  pop_key();
  if (whole) *whole = model.net.learning_events / s;
  double loop = std::chrono::duration<double>(loop_end - loop_start).count();
  return loop_events == (int32_t)events && loop > 0 ? loop_events / loop : model.net.learning_events / s;
}

// --- Sections --------------------------------------------------------------------------

int compare_screen_with_core(bool quick) {
  printf("Learning screen against the bare learning core (events per second, best of %d)\n", quick ? 3 : 11);
  printf("%-16s %12s %12s %8s %12s %8s\n", "topology", "core", "screen", "ratio", "whole run", "ratio");
  int all_met = 1;
  for (const Topology& t : topologies) {
    write_problem("bench", t.inputs, t.outputs, t.cases, t.cases);
    if (!load("bench")) {
      printf("%-16s could not be loaded\n", t.label);
      return 0;
    }
    // About 50 ms per measurement, a multiple of 50 events, and short of the
    // point where these random problems drive weights out of range.
    double probe = core_rate(20000);
    long events = ((long)(probe * 0.05) / 50 + 1) * 50;
    if (events > 250000) events = 250000;
    double core = 0, screen = 0, whole = 0;
    for (int rep = 0; rep < (quick ? 3 : 11); rep++) {
      double w = 0, s = screen_rate(events, &w), c = core_rate(events);
      if (c > core) core = c;
      if (s > screen) screen = s;
      if (w > whole) whole = w;
    }
    double ratio = screen / core;
    all_met &= ratio >= 0.9;
    printf("%-16s %12.0f %12.0f %8.3f %12.0f %8.3f\n", t.label, core, screen, ratio, whole, whole / core);
  }
  printf("screen: the event loop of learn_cases; whole run: the call, with its preparation and final save\n");
  printf("goal: screen ratio >= 0.9 on every topology: %s\n\n", all_met ? "met" : "NOT MET");
  return all_met;
}

// One pass over an oversize file (max cases 100): events per second and peak
// memory; a small file first, so that growth with the file shows.
void learn_oversize_files(bool quick) {
  printf("Oversize files read in segments of 100 cases (4-5-3, one pass)\n");
  printf("%-12s %14s %14s %14s\n", "cases", "events/s", "with save", "peak KB");
  const long sizes[] = {1000, quick ? 100000L : 1000000L};
  for (long cases : sizes) {
    write_problem("big", 4, 3, cases, 100);
    if (!load("big") || !model.cases.oversize) {
      printf("%-12ld could not be loaded as an oversize file\n", cases);
      return;
    }
    double whole = 0, rate = screen_rate(cases, &whole);
    printf("%-12ld %14.0f %14.0f %14ld\n", cases, rate, whole, bench_own_peak_kb());
    std::filesystem::remove("big.chr");
  }
  printf("(peak memory is the process's high-water mark: equal figures mean no growth with the file)\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  std::string dir = (std::filesystem::temp_directory_path() / "velnor-screen-bench-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) return 1;
  console_open_headless();
  reset_screen_state();
  build_activation_table();
  int met = compare_screen_with_core(quick);
  learn_oversize_files(quick);
  console_close();
  if (chdir("/") != 0) return 1;
  std::filesystem::remove_all(dir);
  return met ? 0 : 2;
}
