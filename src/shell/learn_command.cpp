// The learning run from the command line:
//   analog PROBLEM LEARN [OPTIONS]
// The problem is loaded as a batch run loads it, with its sample cases and
// its network file (when the sizes fit), the factors of the options are
// applied as the network factors screen applies them, and the sample cases
// are learned by the loop of the learning screen, so that a run that ends
// by itself leaves the network file the screen would leave. With
// --validate the run keeps the best network on the cases it sets aside;
// with --tries (or several values of a factor) the runs go side by side in
// processes of their own and the best is saved. While a run goes on, a
// progress line on standard error (when that is a terminal); at the end,
// the report on standard output: how it ended, the factors, the validation
// figures, the summary, then the network saved judged on the sample cases
// (and on PROBLEM.tst) by TEST's own code, and a line drawing the run. The
// command holds the problem's lock, as an interactive program does; its
// errors go to standard error.
//
// Sections: loading; the report; one run; several runs; run_learn_command.
#include "shell/learn_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "platform/jobs.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "shell/command_output.h"
#include "shell/entry.h"
#include "shell/learn_jobs.h"
#include "shell/learn_options.h"
#include "shell/learn_report.h"
#include "shell/learn_run.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "shell/test_command.h"
#include "tui/boxes.h"
#include "variant/variant.h"

// --- Loading -----------------------------------------------------------------

static float file_factors[10];  // the factor table as the configuration file gave it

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
// batch run too and the factors of the options applied once the
// configuration is read. An oversize sample file is what this run is for,
// not a warning; a network file of other sizes gives way to new weights, as
// the screen does after its warning. Every failure ends the run at its box.
static void load_for_learning(const LearnOptions& options, const FactorChoice& choice) {
  set_default_factors();
  if (!load_definitions(0, 0)) leave_program(1);
  claim_problem_for_learning();
  std::memcpy(file_factors, config.factor_table, sizeof file_factors);
  apply_learn_factors(options, choice);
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
    if (!learns_from_new_weights(options))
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

// The factors are saved as the network factors screen saves them: the
// configuration file is written when one of them changed. Its failure
// (after its box) ends the run.
static void save_changed_factors() {
  if (std::memcmp(file_factors, config.factor_table, sizeof file_factors) == 0) return;
  if (!write_configuration()) leave_program(1);
  std::memcpy(file_factors, config.factor_table, sizeof file_factors);
}

// The network must be savable before anything is learned: a run in a
// directory it cannot write would otherwise learn for nothing.
static void check_network_can_be_saved() {
  if (network_file_can_be_saved()) return;
  error_box("Network file cannot be created to save network: ", files.file_name,
            "Nothing was learned: make the directory writable", " and learn again.");  // ends the run
}

// --- The report ----------------------------------------------------------------

static std::string format_text(const char* pattern, long a, long b) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

static std::string start_text(const RunRecord& r) {
  char text[96];
  if (r.continued) return "; continued from the network file";
  std::snprintf(text, sizeof text, "; new weights from the seed %lu", (unsigned long)r.job.seed);
  return text;
}

// The report of the run whose network was saved (it is in memory).
static void report(const RunRecord& r, const LearnSetup& setup) {
  char text[256];
  const long total = (long)model.net.learning_seconds;
  std::string out = ending_text(r, setup);
  if (r.has_validation)
    out += format_text("Learning events: %ld in this run; the network kept has %ld\n", (long)r.events_run,
                       (long)model.net.learning_events);
  else
    out += format_text("Learning events: %ld (%ld in this run)\n", (long)model.net.learning_events, (long)r.events_run);
  std::snprintf(text, sizeof text, "Elapsed time: %.2f seconds in this run; learning time in all %03ld:%02ld:%02ld\n",
                r.seconds, total / 3600, total % 3600 / 60, total % 60);
  out += text;
  out += "Factors: " + factors_text() + start_text(r) + "\n";
  out += watch_text(r);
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
// after the rest of the report. The line drawing the run comes last.
static void report_saved_network(const RunRecord& r) {
  std::string text;
  judged_report(".chr", "Sample cases", 0, &text);
  report_text(("\n" + text).c_str());
  if (judged_report(".tst", "Test cases", 1, &text)) report_text(("\n" + text).c_str());
  const std::string line = trace_line(r);
  if (!line.empty()) report_text(("\n" + line).c_str());
}

static int exit_status_of(const RunRecord& r) {
  return r.ending == ENDED_LEARNED || r.ending == ENDED_WATCH ? 0 : 3;
}

// --- One run ------------------------------------------------------------------------

// The run in this process; the loop saves the network itself (periodically
// too).
static int learn_alone(const LearnOptions& options, const FactorChoice& choice) {
  save_changed_factors();
  const LearnSetup setup = make_learn_setup(options, 0, 1);
  LogSink* log = open_log(options.log.c_str());
  const RunRecord record = run_learning_job(setup, LearnJob{choice, options.seed, -1}, log);
  release_stop_signals();
  close_log(log);
  report(record, setup);
  report_saved_network(record);
  return exit_status_of(record);
}

// --- Several runs ---------------------------------------------------------------------

// The runs side by side; the best one's network and factors are saved.
static int learn_several(const LearnOptions& options) {
  const LearnSetup setup = make_learn_setup(options, 0, 0);
  ParallelRuns runs;
  runs.jobs = learning_jobs(options, 0);
  check_learning_split(setup, runs.jobs[0]);
  LogSink* log = open_log(options.log.c_str());
  run_in_parallel(setup, &runs, log, options.log.c_str());
  release_stop_signals();
  const int factors = factor_choices(options).size() > 1;
  std::string lines;
  int best = -1;
  for (size_t i = 0; i < runs.jobs.size(); i++) {
    const int done = runs.state[i] == JOB_DONE && runs.records[i].ending != ENDED_ABANDONED;
    lines += try_text((int)i + 1, done ? &runs.records[i] : nullptr, runs.jobs[i].seed, runs.state[i],
                      runs.exit_status[i], factors);
    if (done && (best < 0 || better_record(runs.records[i], runs.records[(size_t)best]))) best = (int)i;
  }
  report_text(lines.c_str());
  if (best < 0)
    error_box("No learning run ended with a network to save.", "The network file was left as it was.", "",
              "");  // ends the run
  const RunRecord& r = runs.records[(size_t)best];
  if (!install_network(r)) leave_program(1);
  save_changed_factors();
  if (!save_network())
    warning_box("The learning was not properly written on the", " network file. To rewrite, learn again for a",
                " few seconds.", "");
  close_log(log);
  char text[160];
  if (factors)
    std::snprintf(text, sizeof text, "Best try: seed %lu (hidden nodes %d, rate %s, momentum %s)\n\n",
                  (unsigned long)r.job.seed, model.layer_units[1] - 1, factor_number(r.rate).c_str(),
                  factor_number(r.momentum).c_str());
  else
    std::snprintf(text, sizeof text, "Best try: seed %lu\n\n", (unsigned long)r.job.seed);
  report_text(text);
  report(r, setup);
  report_saved_network(r);
  return stop_signal_received() ? 3 : exit_status_of(r);
}

// --- run_learn_command ------------------------------------------------------------

int run_learn_command(int argc, char** argv) {
  const LearnOptions options = parse_learn_options(argc, argv, 0);
  check_log_path(options.log.c_str());
  const std::vector<FactorChoice> choices = factor_choices(options);
  catch_stop_signals();
  load_for_learning(options, choices[0]);
  build_activation_table();
  if (!learnable_definitions()) leave_program(1);
  if (model.cases.case_count < 1)
    error_box("No characteristics for sample cases have been entered", " yet: there is nothing to learn.",
              problem_file_name(".chr"), "");  // ends the run
  check_network_can_be_saved();
  if (choices.size() == 1 && options.tries == 1) return learn_alone(options, choices[0]);
  return learn_several(options);
}
