// One learning run of the command line, as LEARN makes it alone and as
// each try of LEARN --tries and each fold of VALIDATE makes it in a process
// of its own: the factors and the seed of the run, the cases set aside
// (the validation watch, a fold), the learning loop with the watch's hooks
// and the log, and a record of the outcome that can cross a pipe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/evaluation.h"
#include "engine/validation.h"
#include "shell/learn_options.h"

// What every run of one command shares, made once from the problem loaded
// with its sample cases (real values) in memory.
struct LearnSetup {
  LearnOptions options;
  std::vector<EvaluationPart> plan;   // the evaluation plan of the outputs (empty tallies)
  std::vector<int> strata;            // the stratum of each sample case (its class)
  std::vector<int> fold_of;           // VALIDATE: the fold of each sample case; empty otherwise
  int saves;                          // the run saves PROBLEM.net itself (LEARN alone)
  int progress;                       // it shows the progress line (LEARN alone, on a terminal)
};

// The setup for the loaded problem; `folds` > 1 draws the folds.
LearnSetup make_learn_setup(const LearnOptions& options, int folds, int saves);

// One run: its factors, its seed and the fold it leaves out.
struct LearnJob {
  FactorChoice choice;
  uint32_t seed;
  int fold;  // the fold judged (not learned); -1: none
};

// Why a run ended.
enum RunEnding : int16_t {
  ENDED_LEARNED,    // every learning case learned
  ENDED_WATCH,      // the validation watch: no better network for long enough
  ENDED_EVENTS,     // --events
  ENDED_SECONDS,    // --seconds
  ENDED_SIGNAL,     // a stop signal
  ENDED_OTHER,      // the next segment of an oversize file could not be read
  ENDED_ABANDONED,  // a math error: nothing learned is kept
};

// The network as its file holds it (real form).
struct NetworkImage {
  int16_t layer_units[3];
  std::vector<float> activation[2];  // of the input and hidden layers
  std::vector<float> weight[2], weight_change[2], case_error;
  int32_t learning_events, learning_seconds;
};

// The outcome of a run.
struct RunRecord {
  LearnJob job;
  int16_t ending;                 // RunEnding
  int16_t hidden_factor;          // the hidden-nodes factor the run had
  float rate, momentum;           // the factors it had
  int32_t events_run;             // learning events of this run
  double seconds;                 // its wall time
  int32_t learning_cases;         // sample cases learned from
  int32_t passes;                 // passes completed
  int32_t best_pass;              // pass of the network kept (0: as the run began, -1: its end)
  int32_t best_events;            // learning_events of that network
  int has_validation;             // cases were set aside
  ValidationFigures best;         // the figures of the network kept
  uint32_t learned_cases;         // learning cases below the threshold (the network kept)
  double mean_case_error;         // their mean error
  std::vector<float> trace;       // the figures over the run, for the report's line (sampled)
  int trace_is_accuracy;          // 1: accuracies (0 to 1); 0: errors; -1: shares of cases learned
  NetworkImage network;           // what the network file gets (not for VALIDATE)
  ValidationFigures judged;       // VALIDATE: the fold judged with the real-form network
  int16_t continued;              // the run went on from the network file's learning
  int64_t log_bytes;              // bytes of CSV lines the run wrote
  int16_t saved_case_count;       // cases in memory at its end: the case errors its network file holds
};

// Where a run's CSV lines go: gathered in `lines`, handed to `flush` (which
// empties it) whenever they pass 64 KB and at the end of the run.
struct LogSink {
  std::string lines;
  void (*flush)(LogSink* sink);
  void* context;
};

// Runs `job` in this process from the problem as loaded (the sample cases
// in memory as characteristic values; they are left converted and without
// the cases set aside). `log` (null: none) gets the run's CSV lines, without
// the header. Returns the record; a failure that has a box ends the program.
RunRecord run_learning_job(const LearnSetup& setup, const LearnJob& job, LogSink* log);

// Ends the program at its box when the job's cases would leave none to
// learn from, or none set aside with --validate (before runs are made in
// other processes, which would each end at that box).
void check_learning_split(const LearnSetup& setup, const LearnJob& job);

// The CSV header of the log.
std::string log_header();

// The record as bytes, and back. read_record returns 0 for bytes that are
// not a whole record.
std::string record_bytes(const RunRecord& record);
int read_record(const std::string& bytes, const LearnSetup& setup, RunRecord* record);

// 1 when run `a` did better than run `b`: by the validation figures when
// cases were set aside, else by more learning cases learned and then a
// lower mean case error.
int better_record(const RunRecord& a, const RunRecord& b);

// Puts the network of the record into the loaded problem (real form,
// learned), its hidden-node factor included (the Network is allocated anew
// when the sizes differ). Returns 1, or 0 after the out-of-memory box.
int install_network(const RunRecord& record);
