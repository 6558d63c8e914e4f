// Learning runs side by side in child processes, and the log file.
//
// Sections: the jobs; the log; running them.
#include "shell/learn_jobs.h"

#include <cstdio>
#include <cstring>

#include "files/file_services.h"
#include "platform/jobs.h"
#include "platform/pfile.h"
#include "platform/scratch.h"
#include "platform/stop_signals.h"
#include "platform/system.h"
#include "problem/config.h"
#include "tui/boxes.h"

// --- The jobs --------------------------------------------------------------------

std::vector<LearnJob> learning_jobs(const LearnOptions& options, int folds) {
  std::vector<LearnJob> jobs;
  const std::vector<FactorChoice> choices = factor_choices(options);
  for (int fold = folds > 1 ? 0 : -1; fold < (folds > 1 ? folds : 0); fold++)
    for (const FactorChoice& choice : choices)
      for (int t = 0; t < options.tries; t++) jobs.push_back(LearnJob{choice, options.seed + (uint32_t)t, fold});
  return jobs;
}

// --- The log ----------------------------------------------------------------------

namespace {
struct LogFile {
  LogSink sink;
  PFile* file;
  std::string path;
};
}  // namespace

static void log_box(const std::string& path) {
  error_box("The log file cannot be written:", path.c_str(), "Name a file in a directory you can write", "");
}

static void write_to_file(LogSink* sink) {
  LogFile* log = (LogFile*)sink->context;
  if (pf_write(log->file, sink->lines.data(), sink->lines.size()) != sink->lines.size()) log_box(log->path);
  sink->lines.clear();
}

void check_log_path(const char* path) {
  if (!path || !*path) return;
  static const char* const extensions[] = {".fig", ".chr", ".cls", ".net", ".tst", ".in", ".prn"};
  for (const char* extension : extensions) {
    const std::string name = std::string(config.problem_name) + extension;
    if (pf_same_file(path, name.c_str()))
      error_box("The log file would replace a file of the problem:", path, "Name another file for --log.", "");
  }
  const std::string lock = std::string(".") + config.problem_name + ".lock";
  if (pf_same_file(path, lock.c_str()))
    error_box("The log file would replace a file of the problem:", path, "Name another file for --log.", "");
}

LogSink* open_log(const char* path) {
  if (!path || !*path) return nullptr;
  static LogFile log;
  log.path = path;
  log.file = pf_open_typed(path, PF_WRITE_DIRECT);
  if (!log.file) log_box(log.path);  // ends the run
  log.sink.lines = log_header();
  log.sink.flush = write_to_file;
  log.sink.context = &log;
  return &log.sink;
}

void close_log(LogSink* sink) {
  if (!sink) return;
  LogFile* log = (LogFile*)sink->context;
  write_to_file(sink);
  if (!pf_close(log->file)) log_box(log->path);
  log->file = nullptr;
}

// --- Running them ---------------------------------------------------------------------

namespace {
// What every child gets (its copy of the parent's memory).
struct Work {
  const LearnSetup* setup;
  const ParallelRuns* runs;
  std::vector<ScratchFile*> logs;  // one per job when logging, else empty
  int progress;                    // standard error is a terminal
  int shown;                       // a progress line stands there
};

// A child's log: its lines go to its scratch file, one after the other.
struct ScratchLog {
  LogSink sink;
  ScratchFile* file;
  int64_t offset;
};
}  // namespace

static void write_to_scratch(LogSink* sink) {
  ScratchLog* log = (ScratchLog*)sink->context;
  ScratchPart part = {(void*)sink->lines.data(), sink->lines.size()};
  if (log->file && !sink->lines.empty() && scratch_write(log->file, log->offset, &part, 1))
    log->offset += (int64_t)sink->lines.size();
  else if (!sink->lines.empty())
    log->file = nullptr;  // what is lost is lost; the learning goes on
  sink->lines.clear();
}

// In the child: one run, its record handed back.
static int learn_in_child(int index, void* context) {
  Work* work = (Work*)context;
  ScratchLog log = {};
  LogSink* sink = nullptr;
  if (!work->logs.empty()) {
    log.file = work->logs[(size_t)index];
    log.sink.flush = write_to_scratch;
    log.sink.context = &log;
    sink = &log.sink;
  }
  RunRecord record = run_learning_job(*work->setup, work->runs->jobs[(size_t)index], sink);
  if (sink && !log.file) record.log_bytes = 0;
  else if (sink) record.log_bytes = log.offset;
  const std::string bytes = record_bytes(record);
  return job_reply(bytes.data(), bytes.size()) ? 0 : 1;
}

static void show_runs(void* context, int running, int ended) {
  Work* work = (Work*)context;
  if (!work->progress) return;
  char text[160];
  std::snprintf(text, sizeof text, "\r%d learning runs: %d running, %d ended\x1b[K", (int)work->runs->jobs.size(),
                running, ended);
  write_stderr(text);
  work->shown = 1;
}

// Each run's lines, in the order of the jobs.
static void write_log(LogSink* sink, const Work& work, const ParallelRuns& runs) {
  for (size_t i = 0; i < runs.jobs.size(); i++) {
    if (runs.state[i] != JOB_DONE || !work.logs[i]) continue;
    int64_t left = runs.records[i].log_bytes, at = 0;
    while (left > 0) {
      char buffer[65536];
      const size_t n = left < (int64_t)sizeof buffer ? (size_t)left : sizeof buffer;
      ScratchPart part = {buffer, n};
      if (!scratch_read(work.logs[i], at, &part, 1)) break;
      sink->lines.append(buffer, n);
      sink->flush(sink);
      at += (int64_t)n;
      left -= (int64_t)n;
    }
  }
}

void run_in_parallel(const LearnSetup& setup, ParallelRuns* runs, LogSink* log, const char* log_path) {
  const size_t count = runs->jobs.size();
  Work work = {&setup, runs, {}, stderr_is_terminal(), 0};
  if (log)
    for (size_t i = 0; i < count; i++) work.logs.push_back(scratch_open(log_path));
  std::vector<JobOutcome> outcomes(count);
  JobPlan plan = {(int)count, learn_in_child, &work, stop_signal_flag(), show_runs};
  run_jobs(plan, outcomes.data());
  if (work.shown) write_stderr("\r\x1b[K");
  runs->state.assign(count, JOB_NOT_STARTED);
  runs->exit_status.assign(count, 0);
  runs->records.assign(count, RunRecord{});
  for (size_t i = 0; i < count; i++) {
    runs->state[i] = outcomes[i].state;
    runs->exit_status[i] = outcomes[i].exit_status;
    if (outcomes[i].state == JOB_DONE && !read_record(outcomes[i].reply, setup, &runs->records[i]))
      runs->state[i] = JOB_FAILED;
  }
  if (log) write_log(log, work, *runs);
  for (ScratchFile* f : work.logs) scratch_close(f);
}
