// The cross-validation from the command line:
//   analog PROBLEM VALIDATE [--folds K] [OPTIONS]
// The problem is loaded with its sample cases but without its network file
// and without its lock: nothing of it is written. Every fold's runs go side
// by side in processes of their own (shell/learn_jobs.h); each leaves its
// fold out of the learning and is judged on it with the network in real
// form, as TEST judges. With --tries or several values of a factor, each
// fold keeps its best run, chosen as LEARN chooses (never by the fold).
//
// Sections: loading; the report; run_validate_command.
#include "shell/validate_command.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "platform/jobs.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/learning_loop.h"
#include "shell/command_output.h"
#include "shell/entry.h"
#include "shell/learn_jobs.h"
#include "shell/learn_options.h"
#include "shell/learn_report.h"
#include "shell/learn_run.h"
#include "shell/state.h"
#include "shell/test_command.h"
#include "tui/boxes.h"

// --- Loading -----------------------------------------------------------------

// The configuration and the sample cases, the factors of the options
// applied; a Network of the sizes but no network file. Every failure ends
// the run at its box.
static void load_for_validation(const LearnOptions& options) {
  set_default_factors();
  if (!load_definitions(0, 0)) leave_program(1);
  apply_learn_factors(options, factor_choices(options)[0]);
  files.show_warnings = 0;
  if (!read_cases(".chr")) {
    if (config.load_status == LOAD_MISSING)
      error_box("No characteristics file was found:", files.file_name, "", "");
    leave_program(1);
  }
  files.show_warnings = 1;
  shell.sample_case_count = model.cases.case_count;
  if (!allocate_model(2)) {
    model_memory_box();
    leave_program(1);
  }
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  model.learned = 0;
}

static void check_cases(const LearnOptions& options) {
  char count[24];
  std::snprintf(count, sizeof count, "%d", options.folds);
  if (model.cases.oversize)
    error_box("Cross-validation needs every sample case in memory:", problem_file_name(".chr"),
              "Raise \"Maximum cases in memory\" to the number", " of sample cases.");
  if (model.cases.case_count < options.folds)
    error_box("There are fewer sample cases than folds:", problem_file_name(".chr"), "Folds asked for:", count);
}

// --- The report -----------------------------------------------------------------

// Mean and standard deviation (n - 1) of the values.
static void mean_and_deviation(const std::vector<double>& v, double* mean, double* deviation) {
  double sum = 0, squares = 0;
  for (double x : v) sum += x;
  *mean = v.empty() ? 0 : sum / (double)v.size();
  for (double x : v) squares += (x - *mean) * (x - *mean);
  *deviation = v.size() > 1 ? std::sqrt(squares / (double)(v.size() - 1)) : 0.0;
}

static std::string fold_part_text(const EvaluationPart& part, const std::vector<OutputTraits>& traits) {
  if (part.kind == EVAL_MEASURE)
    return format_text("%s: mean absolute error %f, root mean square error %f",
                       traits[(size_t)part.outputs[0]].name.c_str(), mean_absolute_error(part),
                       root_mean_square_error(part));
  double p = 0;
  const uint32_t right = right_cases(part);
  const int known = percentage(right, part.cases, &p);
  return format_text("Accuracy: %u of %u (%s)", right, part.cases, known ? format_text("%.2f %%", p).c_str() : "-");
}

// The means over the folds of part `i`, and the part summed over them.
static std::string means_text(const std::vector<const RunRecord*>& folds, size_t i,
                              const std::vector<OutputTraits>& traits, EvaluationPart* summed) {
  std::vector<double> first, second;
  for (const RunRecord* r : folds) {
    const EvaluationPart& part = r->judged.parts[i];
    if (part.kind == EVAL_MEASURE) {
      first.push_back(mean_absolute_error(part));
      second.push_back(root_mean_square_error(part));
      summed->absolute_sum += part.absolute_sum;
      summed->square_sum += part.square_sum;
    } else {
      double p = 0;
      percentage(right_cases(part), part.cases, &p);
      first.push_back(p);
      for (size_t c = 0; c < part.confusion.size(); c++) summed->confusion[c] += part.confusion[c];
    }
    summed->cases += part.cases;
  }
  double m1, d1, m2, d2;
  mean_and_deviation(first, &m1, &d1);
  mean_and_deviation(second, &m2, &d2);
  if (summed->kind != EVAL_MEASURE) return format_text("Mean accuracy: %.2f %% (standard deviation %.2f)\n", m1, d1);
  return format_text("Mean errors of %s: mean absolute error %f (standard deviation %f), root mean square error %f "
                     "(standard deviation %f)\n",
                     traits[(size_t)summed->outputs[0]].name.c_str(), m1, d1, m2, d2);
}

static void report(const LearnOptions& options, const LearnSetup& setup, const ParallelRuns& runs,
                   const std::vector<const RunRecord*>& folds) {
  const std::vector<OutputTraits> traits = problem_output_traits();
  const int several = runs.jobs.size() > (size_t)options.folds;
  std::string out = format_text("Cross-validation of %s.chr: %d folds of %d sample cases, drawn from the seed %lu%s\n",
                                config.problem_name, options.folds, shell.sample_case_count,
                                (unsigned long)options.seed,
                                setup.plan.empty() || setup.plan[0].kind == EVAL_MEASURE ? "" : " within each class");
  out += "Factors: " + factors_text() + "\n";
  if (stop_signal_received()) out += "A signal ended the learning runs early: the folds are judged as they were.\n";
  for (size_t f = 0; f < folds.size(); f++) {
    std::string parts;
    for (const EvaluationPart& part : folds[f]->judged.parts)
      parts += (parts.empty() ? "" : "; ") + fold_part_text(part, traits);
    out += format_text("Fold %d: %s", (int)f + 1, parts.c_str());
    if (several) out += format_text(" (seed %lu, hidden nodes %d)", (unsigned long)folds[f]->job.seed,
                                    folds[f]->network.layer_units[1] - 1);
    out += format_text(" [%ld events]\n", (long)folds[f]->events_run);
  }
  std::string summed_text;
  for (size_t i = 0; i < setup.plan.size(); i++) {
    EvaluationPart summed = setup.plan[i];
    out += means_text(folds, i, traits, &summed);
    summed_text += "\n" + part_text(summed, traits);
  }
  report_text((out + "\nSummed over the folds: " + std::to_string(shell.sample_case_count) + " cases\n" +
               summed_text).c_str());
}

// --- run_validate_command ------------------------------------------------------------

int run_validate_command(int argc, char** argv) {
  const LearnOptions options = parse_learn_options(argc, argv, 1);
  check_log_path(options.log.c_str());
  catch_stop_signals();
  load_for_validation(options);
  build_activation_table();
  if (!learnable_definitions()) leave_program(1);
  if (model.cases.case_count < 1)
    error_box("No characteristics for sample cases have been entered", " yet: there is nothing to learn.",
              problem_file_name(".chr"), "");  // ends the run
  check_cases(options);
  const LearnSetup setup = make_learn_setup(options, options.folds, 0);
  ParallelRuns runs;
  runs.jobs = learning_jobs(options, options.folds);
  check_learning_split(setup, runs.jobs[0]);
  LogSink* log = open_log(options.log.c_str());
  run_in_parallel(setup, &runs, log, options.log.c_str());
  release_stop_signals();
  close_log(log);
  std::vector<const RunRecord*> folds((size_t)options.folds, nullptr);
  for (size_t i = 0; i < runs.jobs.size(); i++) {
    const RunRecord* r = &runs.records[i];
    if (runs.state[i] != JOB_DONE || r->ending == ENDED_ABANDONED) continue;
    const RunRecord*& kept = folds[(size_t)runs.jobs[i].fold];
    if (!kept || better_record(*r, *kept)) kept = r;
  }
  for (int f = 0; f < options.folds; f++) {
    if (folds[(size_t)f]) continue;
    char number[24];
    std::snprintf(number, sizeof number, "Fold %d", f + 1);
    error_box("A fold of the cross-validation could not be learned:", number, "", "");  // ends the run
  }
  report(options, setup, runs, folds);
  return stop_signal_received() ? 3 : 0;
}
