// Learning runs side by side: each run of LEARN --tries (and of a listed
// factor) and each fold of VALIDATE in a process of its own
// (platform/jobs.h), at most one per core at once, each handing its record
// back to this process, which alone writes files.
#pragma once
#include <string>
#include <vector>

#include "shell/learn_run.h"

struct ParallelRuns {
  std::vector<LearnJob> jobs;
  std::vector<int> state;          // JobState of each job
  std::vector<int> exit_status;    // its child's exit status (-N: signal N)
  std::vector<RunRecord> records;  // the records of the jobs done
};

// The jobs of the options: every factor choice with every seed S, S+1,
// ..., for each fold when `folds` > 1 (fold-major).
std::vector<LearnJob> learning_jobs(const LearnOptions& options, int folds);

// Runs the jobs from the problem loaded with its sample cases, stopping
// them all when a stop signal comes. With a `log` (open_log of `log_path`)
// each run's CSV lines go to a scratch file of its own beside it, and are
// written to the log at the end in the order of the jobs. A progress line
// on standard error when it is a terminal.
void run_in_parallel(const LearnSetup& setup, ParallelRuns* runs, LogSink* log, const char* log_path);

// A log named after one of the problem's own files would replace it (a
// slip of the hand: --log iris.chr, or IRIS.CHR, which the file layer finds
// as iris.chr): that ends the program at its box, before anything is read.
void check_log_path(const char* path);

// The log file of a run, opened at once (its box ends the program when it
// cannot be made); lines are written as they come. Null without a path.
LogSink* open_log(const char* path);
// Flushes and closes it; a failed write ends the program at its box.
void close_log(LogSink* sink);
