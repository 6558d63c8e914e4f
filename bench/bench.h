// velnor_bench: one program that measures Velnor side by side with the
// references it must beat, in the same run, and prints the ratios.
//
// Adding a section. A file bench/NAME_bench.cpp (built into velnor_bench by
// bench/CMakeLists.txt) defines a function and registers it:
//
//     #include "bench.h"
//
//     static int my_section(BenchRun& run) {
//       double ours = ..., theirs = ...;          // measured here, side by side
//       bench_ratio_row("4-5-3/120", ours, theirs, 2.0);
//       return 1;                                 // 1: every goal of the section met
//     }
//     VELNOR_BENCH_SECTION(my_section, "screen", "Learning screen against the core");
//
// Sections run in the order of their names; `velnor_bench NAME...` runs only
// the sections named, `--quick` shortens every measurement (for a smoke
// test), `--list` lists the sections. The exit status is 0 when every goal
// of the sections run was met, 2 otherwise.
//
// Every section starts in a fresh temporary working directory (removed
// afterwards), with the headless console open, the program state reset and
// the activation table built. A file of bench/ that defines its own main()
// is built as a program of its own instead.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct BenchRun {
  bool quick;             // --quick: shorter measurements
  std::string directory;  // the section's working directory
};

using BenchSection = int (*)(BenchRun& run);

// Registers a section; returns a dummy value so that it can run at static
// initialisation (use the macro).
int register_bench_section(const char* name, const char* title, BenchSection section);

#define VELNOR_BENCH_SECTION(function, name, title) \
  static const int velnor_bench_registered_##function = register_bench_section(name, title, function)

// The topologies both learning benchmarks measure (inputs-hidden-outputs, the
// hidden count being the default for them, with their numbers of cases).
struct BenchTopology {
  int inputs, outputs, cases;
  const char* label;
};
inline constexpr BenchTopology bench_topologies[] = {
    {4, 3, 120, "4-5-3/120"},        {13, 3, 150, "13-8-3/150"},     {30, 1, 455, "30-11-1/455"},
    {64, 10, 1400, "64-17-10/1400"}, {100, 5, 1000, "100-20-5/1000"},
};

// --- Helpers for the sections -------------------------------------------------------

// Seconds on a monotonic clock.
double bench_now();

// The floor of reading and converting: `file` read in large blocks, every
// number on its lines (between blanks, tabs or commas) converted with
// strtod. Returns lines per second (0 unless the file held `lines` lines);
// *sum keeps the conversions alive.
double bench_strtod_floor(const char* file, long lines, double* sum);

// Runs the program file `path` with `argv` (null-terminated), its standard
// output sent to /dev/null, and gives its maximum resident set in KB (-1
// when it could not run or did not end with status 0).
long bench_peak_kb(const char* path, const char* const argv[]);
// The same run's peak in two figures: the whole resident set, and the
// program's own memory (its heap, stack and data: the peak less the code
// and read-only data of the program and its libraries mapped at its exit).
// The second is what grows when a run keeps more as its file grows; the
// first also counts the library pages the kernel maps around each page
// fault, which a longer run reaching a rare path (the C library's exp on
// the odd case) adds once. -1 for both when the run failed.
struct BenchPeak {
  long total_kb, own_kb;
};
BenchPeak bench_peak(const char* path, const char* const argv[]);

// A table row: label, our figure, the reference's figure, their ratio and
// whether the ratio reached `goal` ("met" / "BELOW"). Returns 1 when met.
int bench_ratio_row(const char* label, double ours, double theirs, double goal);

// Runs `measure` (returning a rate, higher is better) `rounds` times and
// gives the best: on a shared machine the best of a few runs is the
// steadiest figure. Used alternately for the two sides of a comparison.
template <class F>
double best_of(int rounds, F measure) {
  double best = 0;
  for (int i = 0; i < rounds; i++) {
    double r = measure();
    if (r > best) best = r;
  }
  return best;
}

// An analog problem in memory (no files): `inputs` defining and `outputs`
// classifying characteristics with the range 0..1, the default hidden
// nodes, max cases `max_cases`, learning rate 0.6, momentum 0.9, learning
// threshold 0.0001, rotation; memory groups 0, 1 and 2 allocated, problem
// name `name`. Returns 0 when the memory could not be had.
int bench_problem(const char* name, int inputs, int outputs, int max_cases);
// The configuration file of that problem in the working directory (as
// write_configuration would write it), so that the real program can load it.
void bench_write_configuration(const char* name, int inputs, int outputs, int max_cases);

// This process's own peak resident memory in KB (VmHWM), -1 where unknown.
inline long bench_own_peak_kb() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  while (f && fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
  if (f) fclose(f);
  return kb;
}

// Uniform values in [0, 1) from a generator of the bench's own.
struct BenchRandom {
  uint32_t state;
  explicit BenchRandom(uint32_t seed) : state(seed) {}
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
  float unit() { return (float)(next() >> 8) / 16777216.0f; }
};
