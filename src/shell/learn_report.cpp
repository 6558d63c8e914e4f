// The report texts of the learning runs.
#include "shell/learn_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/jobs.h"
#include "platform/text.h"
#include "shell/command_output.h"
#include "shell/learn_options.h"
#include "shell/test_command.h"

// Turns run records into report text; every function returns a string and prints nothing. Counts
// and error sums become one line per evaluation part, the watch report sets its heading before
// those same lines, and the try line condenses them to a single one. A run's samples are averaged
// into at most 60 cells and drawn by level. Measures take their names from the output traits of
// the loaded problem, so the problem the record belongs to must still be the loaded one.
static constexpr int TRACE_CELLS = 60;

static std::string percent_of(uint32_t part, uint32_t whole) {
  double p;
  // When percentage() returns 0, p is never read and a dash is shown.
  return percentage(part, whole, &p) ? format_text("%.2f %%", p) : "-";
}

std::string ending_text(const RunRecord& r, const LearnSetup& setup) {
  switch (r.ending) {
    case ENDED_LEARNED:
      return r.has_validation ? "Learning finished: every case learned from is learned.\n"
                              : "Learning finished: every sample case is learned.\n";
    case ENDED_WATCH:
      // The first number counts the passes since the best one: with 80 passes and the best at pass
      // 40 it reads 40 of 80.
      return format_text(
          "Learning finished by the validation watch: no better network in the last %ld of %ld passes.\n",
          (long)(r.passes - r.best_pass), (long)r.passes);
    default: break;
  }
  // Stays for an abandoned run and for any ending without a text of its own below.
  std::string why = "the learning was ended early";
  if (r.ending == ENDED_SIGNAL) why = "a signal ended the learning";
  else if (r.ending == ENDED_SECONDS) why = "the time limit (--seconds) was reached";
  else if (r.ending == ENDED_EVENTS) why = "the event limit (--events) was reached";
  (void)setup;
  return "Learning ended before every case was learned: " + why + ".\n";
}

std::string figures_text(const ValidationFigures& f) {
  const std::vector<OutputTraits> traits = problem_output_traits();
  std::string text;
  for (const EvaluationPart& part : f.parts) {
    if (part.kind == EVAL_MEASURE) {
      text += format_text("%s: mean absolute error %f, root mean square error %f\n",
                          traits[(size_t)part.outputs[0]].name.c_str(), mean_absolute_error(part),
                          root_mean_square_error(part));
    } else {
      const uint32_t right = right_cases(part);
      text += format_text("Accuracy: %u of %u (%s)\n", right, part.cases, percent_of(right, part.cases).c_str());
    }
  }
  return text;
}

std::string watch_text(const RunRecord& r) {
  if (!r.has_validation) return "";
  std::string text = format_text("Validation: %u sample cases set aside, %ld learned from; %ld passes\n",
                                 r.best.cases, (long)r.learning_cases, (long)r.passes);
  // A positive best_pass names a completed pass and 0 the network judged before the first event.
  // Negative (-1) marks the network judged at the end because it had learned on since the last
  // pass.
  if (r.best_pass > 0)
    text += format_text("Network kept: the one after pass %ld (learning event %ld), on the cases set aside:\n",
                        (long)r.best_pass, (long)r.best_events);
  else if (r.best_pass == 0)
    text += "Network kept: the one the run began with, on the cases set aside:\n";
  else
    text += format_text("Network kept: the one at the end of the run (learning event %ld), on the cases set aside:\n",
                        (long)r.best_events);
  return text + figures_text(r.best);
}

static std::string accuracy_summary(const ValidationFigures& f) {
  // With class parts, one total of right answers stands for the whole network and measures are
  // left out; otherwise each measure is listed, separated by commas.
  if (f.has_classes)
    return format_text("%u of %u right (%s)", f.right, f.judged, percent_of(f.right, f.judged).c_str());
  std::string text;
  const std::vector<OutputTraits> traits = problem_output_traits();
  for (const EvaluationPart& part : f.parts)
    if (part.kind == EVAL_MEASURE)
      text += format_text("%s%s mean absolute error %f", text.empty() ? "" : ", ",
                          traits[(size_t)part.outputs[0]].name.c_str(), mean_absolute_error(part));
  return text;
}

std::string try_text(int number, const RunRecord* r, uint32_t seed, int state, int status, int factors) {
  std::string text = format_text("Try %d: seed %lu", number, (unsigned long)seed);
  // The layer size is one more than the hidden nodes, so a layer of 18 prints as 17. The factors
  // come from the record, hence the test for one.
  if (r && factors)
    text += format_text(", hidden nodes %d, rate %s, momentum %s", (int)r->network.layer_units[1] - 1,
                        factor_number(r->rate).c_str(), factor_number(r->momentum).c_str());
  if (state == JOB_NOT_STARTED) return text + ": not started\n";
  // A missing record counts as a failure whatever the state, so the lines after this block can use
  // r freely.
  if (state == JOB_FAILED || !r) {
    // A negative status carries the signal number: -9 prints as signal 9.
    if (status < 0) return text + format_text(": failed (ended by signal %d)\n", -status);
    return text + format_text(": failed (exit status %d)\n", status);
  }
  text += format_text(": %ld events", (long)r->events_run);
  if (r->has_validation)
    return text + format_text(", pass %ld of %ld kept: ", (long)r->best_pass, (long)r->passes) +
           accuracy_summary(r->best) + "\n";
  return text + format_text(", %u of %ld learned, mean error %.6f\n", r->learned_cases, (long)r->learning_cases,
                            r->mean_case_error);
}

std::string sparkline(const std::vector<float>& values, int width, int unicode) {
  static const char* const blocks[8] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
  static const char ramp[] = ".:-=+*#@";
  if (values.empty()) return "";
  const size_t n = values.size();
  // Never more cells than values, so no cell is empty. The width must be at least 1, since the
  // least and greatest are read from the cells below.
  const size_t cells = std::min(n, (size_t)width);
  std::vector<float> cell(cells);
  for (size_t i = 0; i < cells; i++) {  // each cell the mean of its share of the values
    // Integer division spreads the remainder: 5 values in 2 cells give values 0 to 1 and 2 to 4,
    // with no gap or overlap.
    const size_t from = i * n / cells, to = std::max(from + 1, (i + 1) * n / cells);
    double sum = 0;
    for (size_t j = from; j < to; j++) sum += values[j];
    cell[i] = (float)(sum / (double)(to - from));
  }
  const float low = *std::min_element(cell.begin(), cell.end());
  const float high = *std::max_element(cell.begin(), cell.end());
  std::string text;
  for (float v : cell) {
    // Rounds to the nearest of 8 levels: between 0 and 1, 0.25 gives 1.75 + 0.5, so level 2. Equal
    // cells would divide by zero and take the top level instead.
    int level = high > low ? (int)((v - low) / (high - low) * 7.0f + 0.5f) : 7;
    level = std::clamp(level, 0, 7);
    text += unicode ? blocks[level] : std::string(1, ramp[level]);
  }
  return text;
}

std::string trace_line(const RunRecord& r) {
  if (r.trace.empty()) return "";
  // The range comes from the samples themselves, so it can be wider than that of the averaged
  // cells drawn.
  const float low = *std::min_element(r.trace.begin(), r.trace.end());
  const float high = *std::max_element(r.trace.begin(), r.trace.end());
  const std::string line = sparkline(r.trace, TRACE_CELLS, locale_is_utf8());
  if (r.trace_is_accuracy == 1)
    return format_text("Validation accuracy over the run: %s (%.2f %% to %.2f %%)\n", line.c_str(), low * 100.0,
                       high * 100.0);
  if (r.trace_is_accuracy == 0)
    return format_text("Validation mean absolute error over the run: %s (%f to %f)\n", line.c_str(), low, high);
  // Reached with -1, a run without a watch, whose samples are learned shares from 0 to 1.
  return format_text("Cases learned over the run: %s (%.2f %% to %.2f %%)\n", line.c_str(), low * 100.0, high * 100.0);
}
