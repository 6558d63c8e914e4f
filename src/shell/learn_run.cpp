// One learning run of the command line and its record.
//
// A run takes its factors and seed, splits the sample cases in memory into
// the cases it learns, the cases the validation watch sets aside and (for a
// fold of VALIDATE) the cases it is judged on, then runs the learning loop
// with hooks of its own: the progress line, the --seconds limit, the log,
// and after every pass over the learning cases the watch, which judges the
// network in fixed point and keeps a copy of the best one. At the end of
// the run the copy is put back before the network leaves fixed point, so
// that what the loop (or the parent process) saves is the best network.
//
// Sections: the setup; splitting the cases; the watch and the log; the
// hooks; the run; the record as bytes; installing a network.
#include "shell/learn_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "platform/random.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "shell/entry.h"
#include "shell/test_command.h"
#include "tui/boxes.h"
#include "variant/variant.h"

static constexpr uint64_t PROGRESS_INTERVAL_MS = 100;  // at most ten progress lines a second
static constexpr int BAR_CELLS = 20;
static constexpr size_t TRACE_MOST = 128;      // samples kept of a run's figures
static constexpr size_t LOG_FLUSH_BYTES = 65536;

static int defining_count() { return model.layer_units[0] - 1; }
static int classifying_count() { return model.layer_units[2] - 1; }

// --- The setup -------------------------------------------------------------------

// The true classifying values of case row `r` (real, binary 0 or 1).
static std::vector<float> row_truths(const CaseValue* row) {
  std::vector<float> truths((size_t)classifying_count());
  for (int k = 0; k < classifying_count(); k++) truths[(size_t)k] = (float)row[defining_count() + k];
  return truths;
}

LearnSetup make_learn_setup(const LearnOptions& options, int folds, int saves) {
  LearnSetup setup;
  setup.options = options;
  setup.plan = plan_evaluation(problem_output_traits());
  for (int r = 0; r < model.cases.case_count; r++) {
    const std::vector<float> truths = row_truths(case_row(r));
    setup.strata.push_back(case_stratum(setup.plan, truths.data(), config.output_threshold));
  }
  if (folds > 1) setup.fold_of = draw_folds(setup.strata, folds, options.seed);
  setup.saves = saves;
  setup.progress = saves && stderr_is_terminal();
  return setup;
}

// --- Splitting the cases ------------------------------------------------------------

// The cases of one run besides those it learns.
struct RunCases {
  ValidationCases watch;          // set aside for the validation watch
  std::vector<CaseValue> judged;  // the fold judged (VALIDATE): rows of max_definitions values
  int judged_count = 0;
};

// Keeps in the CaseStore only the cases the run learns, in their order;
// the others go to `cases`. Returns the count learned from.
static int split_cases(const LearnSetup& setup, const LearnJob& job, RunCases* cases) {
  CaseStore& cs = model.cases;
  const int n = cs.case_count;
  std::vector<int> learned, strata;
  for (int r = 0; r < n; r++) {
    if (job.fold >= 0 && setup.fold_of[(size_t)r] == job.fold) continue;
    learned.push_back(r);
    strata.push_back(setup.strata[(size_t)r]);
  }
  std::vector<uint8_t> aside(learned.size(), 0);
  if (setup.options.validate) aside = set_aside_cases(strata, setup.options.validate, job.seed);
  cases->watch = no_validation_cases();
  const size_t width = (size_t)config.max_definitions;
  int kept = 0;
  size_t next_learned = 0;
  for (int r = 0; r < n; r++) {
    const CaseValue* row = case_row(r);
    if (next_learned < learned.size() && learned[next_learned] == r) {
      if (aside[next_learned++]) {
        add_validation_case(&cases->watch, row);
        continue;
      }
      if (kept != r) std::memmove(case_row(kept), row, sizeof(CaseValue) * width);
      kept++;
      continue;
    }
    cases->judged.insert(cases->judged.end(), row, row + width);
    cases->judged_count++;
  }
  cs.case_count = (int16_t)kept;
  return kept;
}

// An oversize file is not in memory: its cases set aside are every
// `step`-th one of the file (by their index in it), kept in memory, and
// each segment read leaves them out.
static int held_step(int percent) {
  const int step = (int)(100.0 / percent + 0.5);
  return step < 2 ? 2 : step;
}

static int held_at(uint32_t index, int step) { return index % (uint32_t)step == (uint32_t)step - 1; }

// Reads the whole file once, from the segment in memory to the last one,
// and keeps its cases set aside; the first segment is read again at the
// end. Returns the number of cases learned from (the file's other cases).
static int32_t take_oversize_watch(int step, ValidationCases* watch) {
  CaseStore& cs = model.cases;
  segments.keep_cases_file_open = 1;
  files.show_warnings = 0;
  uint32_t cases = 0;
  for (;;) {
    for (int r = 0; r < cs.case_count; r++)
      if (held_at(cs.segment_first + (uint32_t)r, step)) add_validation_case(watch, case_row(r));
    cases = cs.segment_first + (uint32_t)cs.case_count;
    if (segments.last_segment_count >= 0 || cs.case_count == 0) break;
    if (!read_cases(".chr")) leave_program(1);  // after its box
  }
  if (!read_cases(".chr")) leave_program(1);  // the first segment again
  segments.keep_cases_file_open = 0;
  close_cases_file();
  files.show_warnings = 1;
  return (int32_t)(cases - (uint32_t)watch->count);
}

// Leaves the cases set aside out of the segment in memory (and out of its
// fixed-point copy when that was made for it). Positions the segment no
// longer fills count as learned, so that they never hold up the all-learned
// test.
static void leave_out_held(int step) {
  CaseStore& cs = model.cases;
  FixedNetwork& fx = model.net.fx;
  const int copy = is_analog && fx.segment && fx.segment_reads == cs.reads;
  const size_t values = (size_t)(defining_count() + classifying_count());
  const size_t width = (size_t)config.max_definitions;
  int kept = 0;
  for (int r = 0; r < cs.case_count; r++) {
    if (held_at(cs.segment_first + (uint32_t)r, step)) continue;
    if (kept != r) {
      std::memmove(case_row(kept), case_row(r), sizeof(CaseValue) * width);
      if (copy)
        std::memmove(fx.segment + (size_t)kept * values, fx.segment + (size_t)r * values, sizeof(fixed) * values);
    }
    kept++;
  }
  for (int p = kept; p < cs.case_count; p++) {
    if (fx.active) fx.case_error[p] = 0;
    else model.net.case_error[p] = 0.0f;
  }
  cs.case_count = (int16_t)kept;
}

// --- The watch and the log -------------------------------------------------------------

// Samples of a run's figures, at most TRACE_MOST: every `stride`-th one
// offered, the stride doubling whenever the samples fill up.
struct Trace {
  std::vector<float> kept;
  uint32_t stride = 1;
  uint32_t seen = 0;
};

static void trace_add(Trace* t, float value) {
  if (t->seen++ % t->stride != 0) return;
  t->kept.push_back(value);
  if (t->kept.size() < TRACE_MOST) return;
  for (size_t i = 0; i < t->kept.size() / 2; i++) t->kept[i] = t->kept[2 * i];
  t->kept.resize(t->kept.size() / 2);
  t->stride *= 2;
}

// The state of a run besides the loop's own.
struct Watcher {
  const LearnSetup* setup;
  const LearnJob* job;
  RunCases* cases;            // those set aside, and the fold judged
  int held_step;              // oversize: every held_step-th case of the file is set aside; 0: not oversize
  LogSink* log;
  uint64_t start_ms;          // monotonic_ms when the events began
  int32_t start_events;       // learning_events then
  int16_t out_of_time;        // --seconds ended the run
  int16_t watch_ended;        // the validation watch ended the run
  uint64_t shown_ms;          // the last progress line
  int16_t shown;              // a progress line stands on the terminal
  int32_t passes;             // passes completed
  int32_t best_pass;          // of the network kept
  int32_t judged_events;      // learning_events when the watch last judged
  int32_t end_events;         // learning_events when the run ended (before the best was put back)
  ValidationFigures best;     // its figures
  NetworkSnapshot snapshot;   // the network kept
  Trace trace;
};

static double run_seconds(const Watcher& w) { return (double)(monotonic_ms() - w.start_ms) / 1000.0; }

std::string log_header() {
  std::string text = "fold,seed,hidden,rate,momentum,events,seconds,learned";
  for (int b = 1; b <= ERROR_RANGES; b++) text += ",range" + std::to_string(b);
  return text + ",pass,validation_right,validation_answers,validation_mae,validation_case_error\n";
}

static void flush_log(LogSink* log, int always) {
  if (log && log->flush && (always || log->lines.size() >= LOG_FLUSH_BYTES)) log->flush(log);
}

static int64_t logged_bytes;  // CSV bytes of the run so far

// One CSV line: the state of the run now, and the watch's figures when
// `figures` is given (a pass).
static void log_line(Watcher* w, const ValidationFigures* figures) {
  if (!w->log) return;
  char text[512];
  int32_t positions = 0;
  const int32_t learned = cases_learned_now(&positions);
  int n = std::snprintf(text, sizeof text, "%s,%lu,%d,%s,%s,%ld,%.3f,%ld",
                        w->job->fold >= 0 ? std::to_string(w->job->fold + 1).c_str() : "",
                        (unsigned long)w->job->seed, model.layer_units[1] - 1,
                        factor_number(config.learning_rate).c_str(), factor_number(config.momentum).c_str(),
                        (long)model.net.learning_events, run_seconds(*w), (long)learned);
  uint16_t counts[ERROR_RANGES];
  count_error_ranges(counts, 1);
  for (int b = 0; b < ERROR_RANGES; b++) n += std::snprintf(text + n, sizeof text - (size_t)n, ",%u", counts[b]);
  if (figures) {
    std::string mae;
    double sum = 0;
    int measures = 0;
    for (const EvaluationPart& part : figures->parts)
      if (part.kind == EVAL_MEASURE) sum += mean_absolute_error(part), measures++;
    if (measures) mae = std::to_string(sum);
    std::string right = figures->has_classes ? std::to_string(figures->right) : "";
    std::string answers = figures->has_classes ? std::to_string(figures->judged) : "";
    std::snprintf(text + n, sizeof text - (size_t)n, ",%ld,%s,%s,%s,%.6f\n", (long)w->passes, right.c_str(),
                  answers.c_str(), mae.c_str(), figures->mean_error);
  } else {
    std::snprintf(text + n, sizeof text - (size_t)n, ",,,,,\n");
  }
  w->log->lines += text;
  logged_bytes += (int64_t)std::strlen(text);
  flush_log(w->log, 0);
}

// The figure the report's line draws.
static float trace_value(const ValidationFigures& f) {
  if (f.has_classes) return f.judged ? (float)f.right / (float)f.judged : 0.0f;
  double sum = 0;
  for (const EvaluationPart& part : f.parts)
    if (part.kind == EVAL_MEASURE) sum += mean_absolute_error(part);
  return (float)sum;
}

// Judges the network as it stands; a better one is kept. `pass` names it.
static void judge_now(Watcher* w, int32_t pass) {
  ValidationFigures f = judge_validation(w->cases->watch, w->setup->plan);
  w->judged_events = model.net.learning_events;
  if (pass > 0) {
    log_line(w, &f);
    trace_add(&w->trace, trace_value(f));
  }
  if (w->snapshot.taken && !better_figures(f, w->best)) return;
  w->best = f;
  w->best_pass = pass;
  take_snapshot(&w->snapshot);
}

// The watch's rule: no better network in the last half of the passes made
// and in at least --patience passes.
static int watch_rule_met(const Watcher& w) {
  const int32_t since = w.passes - w.best_pass;
  return since >= w.setup->options.patience && (int64_t)since * 2 >= w.passes;
}

// --- The hooks ------------------------------------------------------------------------

static void show_progress(Watcher* w, uint64_t now) {
  int32_t positions = 0;
  const int32_t learned = cases_learned_now(&positions);
  const double seconds = (double)(now - w->start_ms) / 1000.0;
  const long events = (long)model.net.learning_events;
  const double rate = seconds > 0 ? (double)(events - w->start_events) / seconds : 0.0;
  const long whole = (long)seconds;
  char bar[BAR_CELLS + 1];
  const int cells = positions > 0 ? (int)((int64_t)learned * BAR_CELLS / positions) : 0;
  for (int i = 0; i < BAR_CELLS; i++) bar[i] = i < cells ? '#' : '.';
  bar[BAR_CELLS] = '\0';
  char text[200];
  int n = std::snprintf(text, sizeof text, "\r%ld events  %.0f/s  %03ld:%02ld:%02ld  %ld of %ld learned [%s]", events,
                        rate, whole / 3600, whole % 3600 / 60, whole % 60, (long)learned, (long)positions, bar);
  if (w->cases->watch.count > 0 && w->passes > 0)
    n += std::snprintf(text + n, sizeof text - (size_t)n, "  pass %ld, best %ld", (long)w->passes, (long)w->best_pass);
  std::snprintf(text + n, sizeof text - (size_t)n, "\x1b[K");
  write_stderr(text);
  w->shown_ms = now;
  w->shown = 1;
}

static int refreshed(void* context, int finished) {
  Watcher* w = (Watcher*)context;
  const uint64_t now = monotonic_ms();
  if (w->setup->progress && now - w->shown_ms >= PROGRESS_INTERVAL_MS) show_progress(w, now);
  log_line(w, nullptr);
  if (w->cases->watch.count == 0) {
    int32_t positions = 0;
    const int32_t learned = cases_learned_now(&positions);
    trace_add(&w->trace, positions ? (float)learned / (float)positions : 0.0f);
  }
  if (finished || w->setup->options.seconds < 0) return 0;
  w->out_of_time = (double)(now - w->start_ms) >= w->setup->options.seconds * 1000.0;
  return w->out_of_time;
}

static int pass_done(void* context) {
  Watcher* w = (Watcher*)context;
  w->passes++;
  judge_now(w, w->passes);
  w->watch_ended = (int16_t)watch_rule_met(*w);
  return w->watch_ended;
}

static void segment_read(void* context) {
  Watcher* w = (Watcher*)context;
  if (w->held_step) leave_out_held(w->held_step);
}

// At the normal end: the network as it stands is a candidate too (when it
// learned since the last pass), then the best one is put back. The
// progress line makes way for the report.
static void pause(void* context, LearningPause why) {
  Watcher* w = (Watcher*)context;
  if (why == PAUSE_END) w->end_events = model.net.learning_events;
  if (why == PAUSE_END && w->cases->watch.count > 0) {
    if (model.net.learning_events != w->judged_events) judge_now(w, -1);
    if (w->best_pass != -1) restore_snapshot(w->snapshot);
  }
  if ((why == PAUSE_END || why == PAUSE_ABANDON) && w->shown) {
    write_stderr("\r\x1b[K");
    w->shown = 0;
  }
}

// --- The run ------------------------------------------------------------------------------

static RunEnding ending_of(LearningEnd end, const Watcher& w) {
  if (end == LEARNING_ABANDONED) return ENDED_ABANDONED;
  if (end == LEARNING_FINISHED) return ENDED_LEARNED;
  if (w.watch_ended) return ENDED_WATCH;
  if (stop_signal_received()) return ENDED_SIGNAL;
  if (w.out_of_time) return ENDED_SECONDS;
  if (w.end_events >= w.setup->options.last_event) return ENDED_EVENTS;
  return ENDED_OTHER;
}

static NetworkImage network_image() {
  NetworkImage image;
  const Network& net = model.net;
  for (int l = 0; l < 3; l++) image.layer_units[l] = model.layer_units[l];
  for (int l = 0; l < 2; l++) {
    const size_t size = (size_t)model.layer_units[l] * (size_t)model.layer_units[l + 1];
    image.activation[l].assign(net.activation[l], net.activation[l] + model.layer_units[l]);
    image.weight[l].assign(net.weight[l], net.weight[l] + size);
    image.weight_change[l].assign(net.weight_change[l], net.weight_change[l] + size);
  }
  image.case_error.assign(net.case_error, net.case_error + config.max_cases);
  image.learning_events = net.learning_events;
  image.learning_seconds = net.learning_seconds;
  return image;
}

// The fold's cases classified with the network in real form, as TEST does.
static ValidationFigures judge_fold(const LearnSetup& setup, const RunCases& cases) {
  ValidationFigures f;
  f.parts = setup.plan;
  const size_t width = (size_t)config.max_definitions;
  for (int c = 0; c < cases.judged_count; c++) {
    const CaseValue* row = &cases.judged[(size_t)c * width];
    for (int j = 0; j < defining_count(); j++) {
      if constexpr (is_binary) config.line_marks[j] = row[j] != 0;
      else config.line_values[j] = row[j];
    }
    classify_case(config.line_marks);
    const std::vector<float> truths = row_truths(row);
    tally_case(f.parts, config.line_values + defining_count() + 1, truths.data(), config.output_threshold);
  }
  f.cases = (uint32_t)cases.judged_count;
  for (const EvaluationPart& part : f.parts)
    if (part.kind != EVAL_MEASURE) f.has_classes = 1, f.right += right_cases(part), f.judged += part.cases;
  return f;
}

// Learning cases below the threshold and their mean error (network in real form).
static void learned_figures(RunRecord* record) {
  double sum = 0;
  uint32_t learned = 0;
  for (int i = 0; i < model.cases.case_count; i++) {
    const float e = model.net.case_error[i];
    learned += e < config.learning_threshold;
    sum += e;
  }
  record->learned_cases = learned;
  record->mean_case_error = model.cases.case_count ? sum / model.cases.case_count : 0.0;
}

static void refuse_split(const LearnSetup& setup, int learning, int aside) {
  if (learning > 0 && (!setup.options.validate || aside > 0)) return;
  error_box("Too few sample cases to set some aside and learn", " from the others.", problem_file_name(".chr"),
            "");  // ends the run
}

void check_learning_split(const LearnSetup& setup, const LearnJob& job) {
  if (model.cases.oversize) return;  // every (100/P)-th case of a file longer than max cases
  std::vector<int> strata;
  for (size_t r = 0; r < setup.strata.size(); r++)
    if (job.fold < 0 || setup.fold_of[r] != job.fold) strata.push_back(setup.strata[r]);
  int aside = 0;
  if (setup.options.validate)
    for (uint8_t a : set_aside_cases(strata, setup.options.validate, job.seed)) aside += a;
  refuse_split(setup, (int)strata.size() - aside, aside);
}

RunRecord run_learning_job(const LearnSetup& setup, const LearnJob& job, LogSink* log) {
  RunRecord record = {};
  record.job = job;
  apply_learn_factors(setup.options, job.choice);
  random_seed(job.seed);
  RunCases cases;
  int step = 0;
  if (model.cases.oversize && setup.options.validate) {
    step = held_step(setup.options.validate);
    cases.watch = no_validation_cases();
    record.learning_cases = take_oversize_watch(step, &cases.watch);
  } else {
    record.learning_cases = split_cases(setup, job, &cases);
  }
  refuse_split(setup, record.learning_cases, cases.watch.count);
  record.has_validation = cases.watch.count > 0;
  if (learns_from_new_weights(setup.options) || job.fold >= 0) model.learned = 0;
  record.continued = model.learned;
  if (!prepare_learning_network()) leave_program(1);
  if (step) leave_out_held(step);

  Watcher w = {};
  w.setup = &setup;
  w.held_step = step;
  w.job = &job;
  w.cases = &cases;
  w.log = log;
  w.start_ms = monotonic_ms();
  w.start_events = model.net.learning_events;
  logged_bytes = 0;
  LearningHooks hooks = {&w, refreshed, nullptr, nullptr, pause, nullptr, 0, segment_read};
  if (record.has_validation) {
    hooks.pass_done = pass_done;
    hooks.pass_events = record.learning_cases;
  }
  LearningLimits limits = {setup.options.last_event, stop_signal_flag(), (int16_t)!setup.saves};
  // The watch judges the network the run starts from before the first event.
  if (record.has_validation) {
    begin_learning();
    judge_now(&w, 0);
  }
  const LearningEnd end = run_learning(hooks, limits);
  flush_log(log, 1);

  record.ending = ending_of(end, w);
  record.hidden_factor = (int16_t)config.factor_table[FACTOR_HIDDEN_NODES];
  record.rate = config.learning_rate;
  record.momentum = config.momentum;
  record.events_run = w.end_events - w.start_events;
  record.seconds = run_seconds(w);
  record.passes = w.passes;
  record.best_pass = w.best_pass;
  record.best_events = model.net.learning_events;
  record.best = w.best;
  record.trace = w.trace.kept;
  record.trace_is_accuracy = record.has_validation ? (w.best.has_classes ? 1 : 0) : -1;
  learned_figures(&record);
  record.network = network_image();
  if (job.fold >= 0) record.judged = judge_fold(setup, cases);
  record.log_bytes = logged_bytes;
  record.saved_case_count = model.cases.case_count;
  return record;
}

int better_record(const RunRecord& a, const RunRecord& b) {
  if (a.has_validation) return better_figures(a.best, b.best);
  if (a.learned_cases != b.learned_cases) return a.learned_cases > b.learned_cases;
  return a.mean_case_error < b.mean_case_error;
}

// --- The record as bytes ---------------------------------------------------------------

namespace {

// Plain values and arrays one after the other, in this machine's byte
// order (the bytes never leave the machine: they go from a child process to
// its parent).
struct Bytes {
  std::string out;
  template <class T>
  void put(const T& v) {
    out.append((const char*)&v, sizeof v);
  }
  template <class T>
  void put_all(const std::vector<T>& v) {
    put((uint32_t)v.size());
    if (!v.empty()) out.append((const char*)v.data(), sizeof(T) * v.size());
  }
};

struct Reader {
  const std::string& in;
  size_t at;
  int ok;
  template <class T>
  void get(T* v) {
    if (!ok || in.size() - at < sizeof *v) {
      ok = 0;
      return;
    }
    std::memcpy(v, in.data() + at, sizeof *v);
    at += sizeof *v;
  }
  template <class T>
  void get_all(std::vector<T>* v) {
    uint32_t n = 0;
    get(&n);
    if (!ok || (in.size() - at) / sizeof(T) < n) {
      ok = 0;
      return;
    }
    v->resize(n);
    if (n) std::memcpy(v->data(), in.data() + at, sizeof(T) * n);
    at += sizeof(T) * n;
  }
};

}  // namespace

static void put_figures(Bytes& b, const ValidationFigures& f) {
  b.put((uint32_t)f.parts.size());
  for (const EvaluationPart& part : f.parts) {
    b.put_all(part.confusion);
    b.put(part.cases);
    b.put(part.absolute_sum);
    b.put(part.square_sum);
  }
  b.put(f.cases);
  b.put(f.right);
  b.put(f.judged);
  b.put(f.mean_error);
  b.put(f.has_classes);
}

// The parts are those of the plan, with the tallies read.
static void get_figures(Reader& r, const std::vector<EvaluationPart>& plan, ValidationFigures* f) {
  uint32_t parts = 0;
  r.get(&parts);
  f->parts = parts ? plan : std::vector<EvaluationPart>();
  if (parts && parts != plan.size()) r.ok = 0;
  for (uint32_t i = 0; i < parts && r.ok; i++) {
    EvaluationPart& part = f->parts[i];
    const size_t cells = part.confusion.size();
    r.get_all(&part.confusion);
    if (part.confusion.size() != cells) r.ok = 0;
    r.get(&part.cases);
    r.get(&part.absolute_sum);
    r.get(&part.square_sum);
  }
  r.get(&f->cases);
  r.get(&f->right);
  r.get(&f->judged);
  r.get(&f->mean_error);
  r.get(&f->has_classes);
}

std::string record_bytes(const RunRecord& record) {
  Bytes b;
  b.put(record.job);
  b.put(record.ending);
  b.put(record.hidden_factor);
  b.put(record.rate);
  b.put(record.momentum);
  b.put(record.events_run);
  b.put(record.seconds);
  b.put(record.learning_cases);
  b.put(record.passes);
  b.put(record.best_pass);
  b.put(record.best_events);
  b.put(record.has_validation);
  put_figures(b, record.best);
  b.put(record.learned_cases);
  b.put(record.mean_case_error);
  b.put_all(record.trace);
  b.put(record.trace_is_accuracy);
  const NetworkImage& n = record.network;
  for (int l = 0; l < 3; l++) b.put(n.layer_units[l]);
  for (int l = 0; l < 2; l++) {
    b.put_all(n.activation[l]);
    b.put_all(n.weight[l]);
    b.put_all(n.weight_change[l]);
  }
  b.put_all(n.case_error);
  b.put(n.learning_events);
  b.put(n.learning_seconds);
  put_figures(b, record.judged);
  b.put(record.continued);
  b.put(record.log_bytes);
  b.put(record.saved_case_count);
  return b.out;
}

int read_record(const std::string& bytes, const LearnSetup& setup, RunRecord* record) {
  Reader r = {bytes, 0, 1};
  *record = RunRecord{};
  r.get(&record->job);
  r.get(&record->ending);
  r.get(&record->hidden_factor);
  r.get(&record->rate);
  r.get(&record->momentum);
  r.get(&record->events_run);
  r.get(&record->seconds);
  r.get(&record->learning_cases);
  r.get(&record->passes);
  r.get(&record->best_pass);
  r.get(&record->best_events);
  r.get(&record->has_validation);
  get_figures(r, setup.plan, &record->best);
  r.get(&record->learned_cases);
  r.get(&record->mean_case_error);
  r.get_all(&record->trace);
  r.get(&record->trace_is_accuracy);
  NetworkImage& n = record->network;
  for (int l = 0; l < 3; l++) r.get(&n.layer_units[l]);
  for (int l = 0; l < 2; l++) {
    r.get_all(&n.activation[l]);
    r.get_all(&n.weight[l]);
    r.get_all(&n.weight_change[l]);
  }
  r.get_all(&n.case_error);
  r.get(&n.learning_events);
  r.get(&n.learning_seconds);
  get_figures(r, setup.plan, &record->judged);
  r.get(&record->continued);
  r.get(&record->log_bytes);
  r.get(&record->saved_case_count);
  return r.ok && r.at == bytes.size();
}

// --- Installing a network ----------------------------------------------------------------

int install_network(const RunRecord& record) {
  const NetworkImage& n = record.network;
  config.factor_table[FACTOR_HIDDEN_NODES] = record.hidden_factor;
  compute_hidden_units();
  config.factor_table[FACTOR_LEARNING_RATE] = config.learning_rate = record.rate;
  config.factor_table[FACTOR_MOMENTUM] = config.momentum = record.momentum;
  int fits = model.network_allocated;
  for (int l = 0; l < 3; l++)
    fits &= model.layer_units[l] == n.layer_units[l] && model.allocated_units[l] == n.layer_units[l];
  if (!fits) {
    if (model.network_allocated) free_model(2);
    for (int l = 0; l < 3; l++) model.layer_units[l] = n.layer_units[l];
    if (!allocate_model(2)) {
      model_memory_box();
      free_model(2);
      return 0;
    }
    for (int l = 0; l < 3; l++) model.allocated_units[l] = n.layer_units[l];
  }
  Network& net = model.net;
  for (int l = 0; l < 2; l++) {
    std::copy(n.activation[l].begin(), n.activation[l].end(), net.activation[l]);
    std::copy(n.weight[l].begin(), n.weight[l].end(), net.weight[l]);
    std::copy(n.weight_change[l].begin(), n.weight_change[l].end(), net.weight_change[l]);
  }
  std::copy(n.case_error.begin(), n.case_error.end(), net.case_error);
  net.learning_events = n.learning_events;
  net.learning_seconds = n.learning_seconds;
  model.cases.case_count = record.saved_case_count;  // the case errors the file holds
  model.learned = 1;
  return 1;
}
