// Learning from an oversize file against learning the same kind of cases
// in memory, side by side in one run: learning events per second of the
// learning core presenting a 100,000-case file read in segments of 100 (the
// next segment read whenever one has been presented, as the learning loop
// does, segment spill included) and presenting 1,000 cases of the same file
// held in memory, from the same new weights, on 4-5-3 and 30-11-1. A run
// makes three passes over the file: the first reads the text (and keeps
// each segment in the spill), the second and third take the segments back
// from the spill. Both are reported; the goal, the oversize file at 0.75x
// the speed in memory or better, is for the later passes (the steady state
// of a run, which is made of many passes), each side timed over the same
// events.
//
// Then the peak memory of oversize learning (the process's high-water mark,
// reset before each run) on files of 1,000 and 1,000,000 cases, two passes
// each: segments are read into the same memory and spilled to disk, so the
// peak must not grow with the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench.h"
#include "engine/learning.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "files/segment_spill.h"
#include "platform/random.h"
#include "platform/scratch.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"

namespace {

// A problem of random inputs in [0, 1] written as "%g " writes them (six
// significant digits, as the program saves cases) and targets 0 or 1, with
// the default hidden nodes (0 in the configuration file).
void write_problem(const char* name, int inputs, int outputs, long cases, int max_cases) {
  model.layer_units[1] = 1;  // the hidden count bench_write_configuration writes: 0
  bench_write_configuration(name, inputs, outputs, max_cases);
  const std::string chr = std::string(name) + ".chr";
  FILE* f = fopen(chr.c_str(), "w");
  static char buffer[1 << 16];
  setvbuf(f, buffer, _IOFBF, sizeof buffer);
  BenchRandom r(12345);
  fprintf(f, "%ld\n", cases);
  for (long c = 0; c < cases; c++) {
    for (int i = 0; i < inputs; i++) fprintf(f, "%g ", (r.next() >> 8) % 1000 / 999.0);
    fputc('\n', f);
    for (int k = 0; k < outputs; k++) fprintf(f, "%d ", (int)(r.next() >> 31));
    fputc('\n', f);
  }
  fclose(f);
}

// Loads the problem as the program does; 1 when it is in memory (or its
// first segment is).
int load(const char* name) {
  files.show_warnings = 0;  // no box for the missing network file or the oversize notice
  snprintf(config.problem_name, sizeof config.problem_name, "%s", name);
  const int ok = load_problem();
  files.show_warnings = 1;
  return ok;
}

// Events per second of `passes` passes of `events` learning events from new
// weights: rate[0] of the first pass, rate[1] of the later ones. An
// oversize file's next segment is read whenever one has been presented.
// The cases in memory are read again first (a run converts them).
struct Rates {
  double first, later;
};

Rates learning_rates(long events, int passes) {
  CaseStore& cs = model.cases;
  if (!cs.oversize) read_cases(".chr");
  random_reset();
  init_network();
  segments.keep_cases_file_open = 1;
  begin_learning();
  begin_segment_spill();
  Rates rates = {0, 0};
  double start = bench_now(), later_start = start;
  for (int p = 0; p < passes; p++) {
    for (long i = 0; i < events; i++) {
      if (cs.oversize && cs.segment_position >= cs.case_count && !read_learning_segment()) return Rates{0, 0};
      learning_event();
    }
    if (p == 0) {
      later_start = bench_now();
      rates.first = events / (later_start - start);
    }
  }
  if (passes > 1) rates.later = events * (passes - 1) / (bench_now() - later_start);
  end_segment_spill();
  end_learning();
  segments.keep_cases_file_open = 0;
  close_cases_file();
  return rates;
}

// Resets the high-water mark to the memory in use now (Linux's clear_refs);
// 0 when the system does not allow it (the figures are then the peak so far).
int reset_peak() {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (!f) return 0;
  const int ok = fputs("5", f) >= 0;
  return fclose(f) == 0 && ok;
}

int oversize_learning(BenchRun& run) {
  const long file_cases = run.quick ? 20000 : 100000;
  const int rounds = run.quick ? 1 : 3;
  struct Shape {
    int inputs, outputs;
    const char* label;
  } shapes[] = {{4, 3, "4-5-3"}, {30, 1, "30-11-1"}};
  printf("  learning events per second over a %ld-case file in segments of 100 (first pass: the\n", file_cases);
  printf("  text read and spilled; later: passes 2-3 from the spill) against 1,000 cases in memory\n");
  printf("  over the same events, best of %d alternating runs; \"no spill\": one pass reading the text\n", rounds);
  printf("  without a scratch file (every pass of a run then costs that)\n");
  printf("  %-18s %14s %14s %9s\n", "topology", "oversize", "in memory", "ratio");
  int met = 1;
  for (const Shape& s : shapes) {
    write_problem("big", s.inputs, s.outputs, file_cases, 100);
    write_problem("mem", s.inputs, s.outputs, 1000, 1000);
    Rates oversize = {0, 0}, memory = {0, 0};
    double text_only = 0;
    for (int r = 0; r < rounds; r++) {
      if (!load("mem") || model.cases.oversize) return 0;
      const Rates m = learning_rates(file_cases, 3);
      if (!load("big") || !model.cases.oversize) return 0;
      const Rates o = learning_rates(file_cases, 3);
      if (!load("big")) return 0;
      scratch_fault_at(1, 1);  // no scratch file: every pass reads the text
      const double t = learning_rates(file_cases, 1).first;
      scratch_fault_clear();
      if (t > text_only) text_only = t;
      memory = Rates{m.first > memory.first ? m.first : memory.first, m.later > memory.later ? m.later : memory.later};
      oversize = Rates{o.first > oversize.first ? o.first : oversize.first,
                       o.later > oversize.later ? o.later : oversize.later};
    }
    const std::string first = std::string(s.label) + " first pass";
    const std::string later = std::string(s.label) + " later";
    const std::string text = std::string(s.label) + " no spill";
    printf("  %-18s %14.0f %14.0f %8.2fx\n", text.c_str(), text_only, memory.first, text_only / memory.first);
    printf("  %-18s %14.0f %14.0f %8.2fx\n", first.c_str(), oversize.first, memory.first,
           oversize.first / memory.first);
    met &= bench_ratio_row(later.c_str(), oversize.later, memory.later, 0.75);
  }

  const long sizes[] = {1000, run.quick ? 100000L : 1000000L};
  const int resets = reset_peak();
  printf("  peak memory of two passes over an oversize file (4-5-3, segments of 100)%s\n",
         resets ? "" : " - peak of the process so far");
  printf("  %-18s %14s %14s\n", "cases", "events/s", "peak KB");
  long peak[2];
  for (int i = 0; i < 2; i++) {
    write_problem("big", 4, 3, sizes[i], 100);
    if (!load("big") || !model.cases.oversize) return 0;
    reset_peak();
    const double rate = learning_rates(sizes[i], 2).later;
    peak[i] = bench_own_peak_kb();
    printf("  %-18ld %14.0f %14ld\n", sizes[i], rate, peak[i]);
  }
  std::filesystem::remove("big.chr");
  const int flat = peak[0] > 0 && peak[1] <= peak[0] + 256;
  printf("  growth %+ld KB for %ldx the cases (goal: none beyond noise of 256 KB: %s)\n", peak[1] - peak[0],
         sizes[1] / sizes[0], flat ? "met" : "BELOW");
  return met && flat;
}

}  // namespace

VELNOR_BENCH_SECTION(oversize_learning, "oversize", "oversize learning in segments against learning in memory");
