// velnor_bench's main: the section registry, the per-section working
// directory, and the shared helpers of bench.h.
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"
#include "files/config.h"
#include "engine/learning.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "files/cases_file.h"
#include "problem/config.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"

namespace {

struct Entry {
  std::string name, title;
  BenchSection section;
};

// Sections register from static initialisers in several source files, whose order across files is
// not fixed. A static inside the function is built on the first call, so whichever file registers
// first finds a ready vector.
std::vector<Entry>& registry() {
  static std::vector<Entry> sections;
  return sections;
}

// The program state as at start-up.
void reset_state() {
  reset_program();
  kb_script_clear();
}

int run_section(const Entry& e, bool quick) {
  // mkdtemp replaces the X's in place, so dir then holds the real directory name. A section that
  // gets no directory returns 0 and counts as a missed goal.
  std::string dir = (std::filesystem::temp_directory_path() / "velnor-bench-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
    printf("%s: no temporary directory\n", e.name.c_str());
    return 0;
  }
  reset_state();
  build_activation_table();
  printf("== %s: %s\n", e.name.c_str(), e.title.c_str());
  fflush(stdout);
  BenchRun run{quick, dir};
  int met = e.section(run);
  reset_state();
  // Leave the directory before deleting it, so that the process does not stand in a removed one
  // when the next section starts.
  if (chdir("/") != 0) return 0;
  std::filesystem::remove_all(dir);
  printf("\n");
  return met;
}

}  // namespace

int register_bench_section(const char* name, const char* title, BenchSection section) {
  registry().push_back({name, title, section});
  return 1;
}

double bench_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int bench_ratio_row(const char* label, double ours, double theirs, double goal) {
  // A reference rate of 0, as a failed run returns, gives ratio 0 and so misses any positive goal
  // instead of dividing by zero.
  const double ratio = theirs > 0 ? ours / theirs : 0;
  const int met = ratio >= goal;
  printf("  %-18s %14.0f %14.0f %8.2fx  (goal %gx: %s)\n", label, ours, theirs, ratio, goal, met ? "met" : "BELOW");
  fflush(stdout);
  return met;
}

int bench_problem(const char* name, int inputs, int outputs, int max_cases) {
  reset_model();  // releases the arrays of a problem set up before
  reset_config();
  config.max_cases = (int16_t)max_cases;
  config.max_definitions = (int16_t)(inputs + outputs + 8);
  config.learning_rate = 0.6f;
  config.momentum = 0.9f;
  config.learning_threshold = 0.0001f;
  config.presentation = 0;
  config.factor_table[FACTOR_HIDDEN_NODES] = 0;
  if (!allocate_model(0)) return 0;
  config.definition_lines = (int16_t)(inputs + 1 + outputs);
  for (int i = 0; i < config.definition_lines; i++) {
    config.minimums[i] = i == inputs ? NO_VALUE : 0.0f;
    config.maximums[i] = i == inputs ? NO_VALUE : 1.0f;
  }
  // Layer sizes are one more than the node counts (4 inputs give 5), so code needing the nodes
  // subtracts 1. They are set before groups 1 and 2 are allocated.
  model.layer_units[0] = (int16_t)(inputs + 1);
  model.layer_units[2] = (int16_t)(outputs + 1);
  compute_hidden_units();
  if (!allocate_model(1) || !allocate_model(2)) return 0;
  model.cases.case_count = 0;
  model.cases.contents = CONTENTS_SAMPLE;
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  snprintf(config.problem_name, sizeof config.problem_name, "%s", name);
  return 1;
}

// Call bench_problem first: the hidden count comes from model.layer_units[1]. The spare 8
// definitions and the learning factors repeat the values set there, so change both together.
void bench_write_configuration(const char* name, int inputs, int outputs, int max_cases) {
  const std::string file = std::string(name) + ".fig";
  FILE* f = fopen(file.c_str(), "w");
  if (!f) return;
  fprintf(f, "analog\n%d %d %d \n%d %d 4 2 0.500000 0.600000 0.900000 0.000100 0\n", inputs,
          model.layer_units[1] - 1, outputs, inputs + outputs + 8, max_cases);
  for (int i = 0; i < inputs; i++) fprintf(f, "0 1\nIn%d\n", i + 1);
  fprintf(f, "0 0\n%s\n", std::string(60, '-').c_str());
  for (int k = 0; k < outputs; k++) fprintf(f, "0 1\nOut%d\n", k + 1);
  fclose(f);
}

int main(int argc, char** argv) {
  bool quick = false, list = false;
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--quick") == 0) quick = true;
    else if (strcmp(argv[i], "--list") == 0) list = true;
    else wanted.push_back(argv[i]);
  }
  std::vector<Entry> sections = registry();
  // The sort is stable, so sections sharing a name keep their registration order; naming one on
  // the command line runs them all.
  std::stable_sort(sections.begin(), sections.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  if (list) {
    for (const Entry& e : sections) printf("%-12s %s\n", e.name.c_str(), e.title.c_str());
    return 0;
  }
  console_open_headless();
  int all_met = 1, ran = 0;
  for (const Entry& e : sections) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), e.name) == wanted.end()) continue;
    // The &= does not short-circuit: a missed goal is remembered while the remaining sections
    // still run.
    all_met &= run_section(e, quick);
    ran++;
  }
  console_close();
  if (!ran) {
    printf("no such section; --list lists them\n");
    return 1;
  }
  printf("%s\n", all_met ? "every goal met" : "SOME GOALS NOT MET");
  return all_met ? 0 : 2;
}

double bench_strtod_floor(const char* file, long lines, double* sum) {
  FILE* f = fopen(file, "rb");
  // The space beyond the 1 MB read size leaves room for the newline appended to an unterminated
  // last line.
  static char buffer[(1 << 20) + 2];
  const double start = bench_now();
  size_t keep = 0;
  long seen = 0;
  double total = 0;
  for (;;) {
    size_t n = fread(buffer + keep, 1, (1 << 20) - keep, f);
    size_t len = keep + n;
    if (len == 0) break;
    // Only whole lines are parsed. If a block stops at "0.12" of "0.1234", everything after the
    // last newline waits for the next read, so strtod never sees half a number.
    size_t end = len;
    if (n > 0) {
      while (end > 0 && buffer[end - 1] != '\n') end--;
      if (end == 0) end = len;  // a line longer than the buffer: not in these files
    } else if (buffer[len - 1] != '\n') {
      // At end of file the kept tail has no newline. Adding one gets the line counted and gives
      // strtod a character to stop at.
      buffer[len++] = '\n';
      end = len;
    }
    char* p = buffer;
    char* stop = buffer + end;
    while (p < stop) {
      if (*p == '\n') {
        seen++;
        p++;
      } else if (*p == ' ' || *p == '\t' || *p == '\r' || *p == ',') {
        p++;
      } else {
        char* q;
        total += strtod(p, &q);
        // Where nothing converts, strtod leaves q at p, and stepping one character keeps the loop
        // moving: "c1" skips the c, then converts 1.
        p = q > p ? q : p + 1;
      }
    }
    keep = len - end;
    memmove(buffer, buffer + end, keep);
    if (n == 0) break;
  }
  const double elapsed = bench_now() - start;
  fclose(f);
  *sum = total;
  return (seen == lines ? seen : 0) / elapsed;
}

// A status line's figure in KB ("VmHWM:  3920 kB"), -1 when absent.
static long status_kb(const char* status, const char* key) {
  const char* at = strstr(status, key);
  return at ? strtol(at + strlen(key), nullptr, 10) : -1;
}

BenchPeak bench_peak(const char* path, const char* const argv[]) {
  BenchPeak peak{-1, -1};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    // The same addresses in every run: the kernel maps the neighbours of a
    // faulting library page in aligned windows, so where a library lands
    // changes how many of its pages count.
    personality(ADDR_NO_RANDOMIZE);
    // Makes the child stop with SIGTRAP once execv succeeds, which is the first stop the parent
    // waits for. If execv fails, the child exits with 127 instead and the peak stays -1.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(path, const_cast<char* const*>(argv));
    // _exit rather than exit, so that the child does not flush its copy of the parent's stdio
    // buffers.
    _exit(127);
  }
  if (pid < 0) return peak;
  int status = 0;
  // Stopped at the exec: ask for a stop at the exit, where /proc still
  // shows the process's memory.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return peak;
  // Options can be set only while the child is stopped. PTRACE_O_EXITKILL ends the child should
  // the bench itself die.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long own = -1;
  for (;;) {
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return peak;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      // ru_maxrss is in KB on Linux. The own figure was read earlier, at the exit stop, and stays
      // -1 if that reading failed.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) peak = {usage.ru_maxrss, own};
      return peak;
    }
    int signal = 0;
    // An event stop carries its number above the signal: SIGTRAP 5 and exit event 6 make status >>
    // 8 equal 0x605.
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      char file[64], text[4096];
      snprintf(file, sizeof file, "/proc/%d/status", (int)pid);
      const int fd = open(file, O_RDONLY);
      const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
      if (fd >= 0) close(fd);
      text[n > 0 ? n : 0] = '\0';
      const long high = status_kb(text, "VmHWM:"), mapped_files = status_kb(text, "RssFile:");
      // With a VmHWM of 3920 and an RssFile of 2900, own is 1020 KB.
      if (high >= 0 && mapped_files >= 0) own = high - mapped_files;
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);  // passed on as it would have arrived
    }
    // Each stop must be continued or the child hangs and wait4 blocks. Signal 0 delivers nothing,
    // so tracing SIGTRAPs do not reach the program.
    ptrace(PTRACE_CONT, pid, nullptr, (void*)(long)signal);
  }
}

long bench_peak_kb(const char* path, const char* const argv[]) { return bench_peak(path, argv).total_kb; }
