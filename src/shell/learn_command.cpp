// The learning run from the command line:
//   analog PROBLEM LEARN [--events N] [--seconds S]
// The problem is loaded as a batch run loads it, with its sample cases and
// its network file (when the sizes fit), and learned by the loop of the
// learning screen, so that a run that ends by itself leaves the network file
// the screen would leave. While it runs, a progress line on standard error
// (when that is a terminal); at the end, the summary on standard output,
// then the network saved judged on the sample cases (and on PROBLEM.tst) by
// TEST's own code. The run holds the problem's lock, as an interactive
// program does; its errors go to standard error.
//
// Sections: options; loading; the hooks of the loop (limits, progress);
// the report; run_learn_command.
#include "shell/learn_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "shell/command_output.h"
#include "shell/entry.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "shell/test_command.h"
#include "tui/boxes.h"
#include "variant/variant.h"

static constexpr uint64_t PROGRESS_INTERVAL_MS = 100;  // at most ten progress lines a second
static constexpr int BAR_CELLS = 20;

// --- Options -----------------------------------------------------------------

struct LearnOptions {
  int32_t last_event;  // --events N: the run ends right after event N
  double seconds;      // --seconds S: the run ends at the first refresh after S; < 0: no limit
};

static int take_events(const char* text, void* into) {
  char* end;
  errno = 0;
  long long n = std::strtoll(text, &end, 10);
  if (end == text || *end || errno || n < 1 || n > 2147483647LL) return 0;
  ((LearnOptions*)into)->last_event = (int32_t)n;
  return 1;
}

static int take_seconds(const char* text, void* into) {
  char* end;
  double s = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(s) || s < 0) return 0;
  ((LearnOptions*)into)->seconds = s;
  return 1;
}

// The options of LEARN; each takes its value into LearnOptions.
static const CommandOption learn_options[] = {
    {"--events", "a whole number from 1 to 2147483647", take_events},
    {"--seconds", "a number of seconds from 0 on", take_seconds},
};

static std::string learn_usage() {
  char text[512];
  std::snprintf(text, sizeof text,
                "Usage: %1$s PROBLEM LEARN [--events N] [--seconds S]\n"
                "  learns the sample cases of PROBLEM and saves PROBLEM.net; --events N ends\n"
                "  the run right after learning event N, --seconds S at the first refresh\n"
                "  after S seconds.\n",
                version_word);
  return text;
}

// Usage errors end the program (status 2) before any file is read.
static LearnOptions parse_options(int argc, char** argv) {
  static const std::string usage = learn_usage();
  const CommandSyntax syntax = {"LEARN", usage.c_str(), learn_options,
                                (int)(sizeof learn_options / sizeof learn_options[0]), 0};
  LearnOptions options = {no_learning_limits().last_event, -1.0};
  parse_command_line(syntax, argc, argv, &options, nullptr);
  return options;
}

// --- Loading -----------------------------------------------------------------

// A learning run writes the network file, so it holds the problem's lock as
// an interactive program does; it never learns a problem that another
// program has open (that program would save its own network over this one,
// or this one over the other's). Taken once the configuration file has been
// read, so that a name without a problem leaves no lock file behind, and
// before the cases and the network are. Ends the run at its box when held.
static void claim_problem_for_learning() {
  char holder[48];
  if (take_problem_lock(config.problem_name, holder, sizeof holder)) return;
  error_box("This problem is open in another program:", holder, "Learn it again when that program has",
            " closed the problem.");
  leave_program(1);  // the box has ended the run already
}

// The load sequence of reload_problem, with the sample cases read in a
// batch run too. An oversize sample file is what this run is for, not a
// warning; a network file of other sizes gives way to new weights, as the
// screen does after its warning. Every failure ends the run at its box.
static void load_for_learning() {
  set_default_factors();
  if (!load_definitions(0, 0)) leave_program(1);
  claim_problem_for_learning();
  files.show_warnings = 0;
  if (!read_cases(".chr")) {
    if (config.load_status == LOAD_MISSING)
      warning_box("No characteristics file was found:", files.file_name, "One will be created when you enter",
                  " some characteristics.");
    leave_program(1);
  }
  shell.sample_case_count = model.cases.case_count;
  if (!allocate_model(2)) {
    model_memory_box();
    leave_program(1);
  }
  if (network_file_sizes_differ()) {
    report_text("The number of definitions or hidden nodes has changed since the network\n"
                "file was written: learning starts from new weights.\n");
    model.learned = 0;
  } else {
    config.load_status = LOAD_OK;
    if (!load_network()) model.learned = 0;
    if (config.load_status == LOAD_FAILED) leave_program(1);  // never replace a file that could not be read
  }
  files.show_warnings = 1;
}

// --- The hooks of the loop -------------------------------------------------------

struct LearnRun {
  LearnOptions options;
  uint64_t start_ms;       // monotonic_ms when the events began
  int32_t start_events;    // learning_events then
  int16_t progress;        // standard error is a terminal: the progress line is shown
  uint64_t shown_ms;       // monotonic_ms of the last progress line
  int16_t shown;           // a progress line stands on the terminal
  int16_t out_of_time;     // the --seconds limit ended the run
};

static void show_progress(LearnRun* run, uint64_t now) {
  int32_t positions = 0;
  const int32_t learned = cases_learned_now(&positions);
  const double seconds = (double)(now - run->start_ms) / 1000.0;
  const long events = (long)model.net.learning_events;
  const double rate = seconds > 0 ? (double)(events - run->start_events) / seconds : 0.0;
  const long whole = (long)seconds;
  char bar[BAR_CELLS + 1];
  const int cells = positions > 0 ? (int)((int64_t)learned * BAR_CELLS / positions) : 0;
  for (int i = 0; i < BAR_CELLS; i++) bar[i] = i < cells ? '#' : '.';
  bar[BAR_CELLS] = '\0';
  char text[160];
  std::snprintf(text, sizeof text, "\r%ld events  %.0f/s  %03ld:%02ld:%02ld  %ld of %ld learned [%s]\x1b[K", events,
                rate, whole / 3600, whole % 3600 / 60, whole % 60, (long)learned, (long)positions, bar);
  write_stderr(text);
  run->shown_ms = now;
  run->shown = 1;
}

static int refreshed(void* context, int finished) {
  LearnRun* run = (LearnRun*)context;
  const uint64_t now = monotonic_ms();
  if (run->progress && now - run->shown_ms >= PROGRESS_INTERVAL_MS) show_progress(run, now);
  if (finished || run->options.seconds < 0) return 0;
  run->out_of_time = (double)(now - run->start_ms) >= run->options.seconds * 1000.0;
  return run->out_of_time;
}

// The final save or the math-error box comes next: the progress line makes
// way for the report.
static void pause(void* context, LearningPause why) {
  LearnRun* run = (LearnRun*)context;
  if ((why == PAUSE_END || why == PAUSE_ABANDON) && run->shown) {
    write_stderr("\r\x1b[K");
    run->shown = 0;
  }
}

// --- The report ----------------------------------------------------------------

static std::string how_it_ended(LearningEnd end, const LearnRun& run) {
  if (end == LEARNING_FINISHED) return "Learning finished: every sample case is learned.\n";
  std::string why = "the learning was ended early";
  if (stop_signal_received()) why = "a signal ended the learning";
  else if (run.out_of_time) why = "the time limit (--seconds) was reached";
  else if (model.net.learning_events >= run.options.last_event) why = "the event limit (--events) was reached";
  return "Learning ended before every case was learned: " + why + ".\n";
}

static void report(LearningEnd end, const LearnRun& run) {
  char text[256];
  const long total = (long)model.net.learning_seconds;
  std::string out = how_it_ended(end, run);
  std::snprintf(text, sizeof text, "Learning events: %ld (%ld in this run)\n", (long)model.net.learning_events,
                (long)model.net.learning_events - (long)run.start_events);
  out += text;
  std::snprintf(text, sizeof text, "Elapsed time: %.2f seconds in this run; learning time in all %03ld:%02ld:%02ld\n",
                (double)(monotonic_ms() - run.start_ms) / 1000.0, total / 3600, total % 3600 / 60, total % 60);
  out += text;
  out += "\n" + error_summary_text() + "\n";
  std::snprintf(text, sizeof text, "Network file written: %s.net\n", config.problem_name);
  out += text;
  report_text(out.c_str());
}

// The summary counts each case's error as it went by during learning; this
// classifies every case again with the network as saved (real form, what
// TEST and BATCH read from the file), in TEST's words: the sample cases,
// then the test cases when PROBLEM.tst exists. Each part is written as soon
// as it is made, so that a malformed test file (its box ends the run) comes
// after the rest of the report.
static void report_saved_network() {
  std::string text;
  judged_report(".chr", "Sample cases", 0, &text);
  report_text(("\n" + text).c_str());
  if (judged_report(".tst", "Test cases", 1, &text)) report_text(("\n" + text).c_str());
}

// The network must be savable before anything is learned: a run in a
// directory it cannot write would otherwise learn for nothing.
static void check_network_can_be_saved() {
  if (network_file_can_be_saved()) return;
  error_box("Network file cannot be created to save network: ", files.file_name,
            "Nothing was learned: make the directory writable", " and learn again.");  // ends the run
}

// --- run_learn_command ------------------------------------------------------------

int run_learn_command(int argc, char** argv) {
  LearnRun run = {};
  run.options = parse_options(argc, argv);
  catch_stop_signals();
  load_for_learning();
  build_activation_table();
  if (!learnable_definitions()) leave_program(1);
  if (model.cases.case_count < 1)
    error_box("No characteristics for sample cases have been entered", " yet: there is nothing to learn.",
              problem_file_name(".chr"), "");  // ends the run
  check_network_can_be_saved();
  if (!prepare_learning_network()) leave_program(1);

  run.progress = (int16_t)stderr_is_terminal();
  run.start_ms = monotonic_ms();
  run.start_events = model.net.learning_events;
  LearningHooks hooks = {&run, refreshed, nullptr, nullptr, pause};
  LearningLimits limits = {run.options.last_event, stop_signal_flag()};
  LearningEnd end = run_learning(hooks, limits);
  release_stop_signals();
  if (end == LEARNING_ABANDONED) return 1;  // its box has ended the run already
  report(end, run);
  report_saved_network();
  return end == LEARNING_FINISHED ? 0 : 3;
}
