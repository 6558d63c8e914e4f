// The problem the utility works on: a problem of either variant, read with
// the program's own file readers in the layout its version word names.
#pragma once
#include <string>
#include <vector>

#include "problem/config.h"

struct UtilityProblem {
  char name[9];   // the problem name ("" when none is open)
  int binary;     // 1 for a binary problem
  int inputs;     // defining characteristics (I)
  int outputs;    // classifying characteristics (O)
  int open;       // the configuration has been read
  int locked;     // open_locked_problem took the problem's lock: close_problem releases it
};
extern UtilityProblem problem;

void reset_utility_problem();  // no problem named or open; memory released by the modules' reset

// On the command line (on set) a message box of the file readers prints its
// four lines and ends the program with status 1, as in a batch run; in the
// menu (off) it is shown on the screen.
void boxes_end_the_program(int on);

// Makes `name` the problem whose files are read and written (no file is
// read). Returns 1, or 0 after a message when the name cannot be one.
int name_problem(const char* name, int binary);

// Reads PROBLEM.fig of either variant, once a change of the problem's files
// that a kill cut short is finished or undone. Returns 1, or 0 after a
// message (a missing file, another version word, a malformed file).
int open_problem(const char* name);
// open_problem with the problem's lock held for reading (lock_problem,
// shared), for the commands that only read the problem (export,
// classify): taken before anything is read, so that no program or import
// changes the problem meanwhile, while several readers (classify runs
// spread over processes) share it. Returns 1 with the lock held until
// close_problem; 0 after a message, the lock released.
int open_locked_problem(const char* name);
// Releases what open_problem read (and the lock of open_locked_problem);
// the layout is the program's own again.
void close_problem();

// The lock of a problem that a command reads or writes: the hidden
// ".NAME.lock" that the programs hold while they have the problem open
// (created when missing); `shared`, for a command that only reads, shares
// it with other readers (platform/plock.h). Returns 1 when taken (or when
// none can be had there), 0 after the message naming the program that
// holds it.
int lock_problem(const char* name, int shared = 0);
// Releases that lock, and removes the lock file when the command made it
// (a command leaves no file it was not asked for). Also runs when the
// program ends in the middle of a command.
void unlock_problem();

// The path of the table (CSV file) the problem `name` was imported from, as
// its import recorded it in the hidden ".NAME.source"; "" when none is
// recorded.
std::string source_record_name(const char* name);
std::string problem_source(const char* name);
// 1 when `path` may be written by a command on the open problem: it is not
// the table the problem was imported from, or `force` says to replace even
// that; 0 after the message.
int may_replace_output(const char* path, int force);

// Characteristic k in definition order, the separator line left out:
// 0 .. inputs-1 the defining ones, inputs .. inputs+outputs-1 the classifying ones.
const char* characteristic_name(int k);
float characteristic_minimum(int k);  // analog: the range; binary: 0
float characteristic_maximum(int k);  // analog: the range; binary: 1

// The program of the problem's variant beside the utility ("analog" or
// "binary"): its path, or "" when the utility's directory is unknown.
std::string variant_program(int binary);

// Reads PROBLEM.net into the network of the open problem. Returns 1, or 0
// after a message (no network file: nothing learned yet; one that does
// not fit the problem: the box of the file reader).
int load_learned_network();

// A column of predictions that the classifying values give: the class of
// a group of classifying characteristics (the one with the largest value),
// or, for a single 0-to-1 characteristic, 1 or 0 by the output threshold.
// The groups are those the test run judges (engine/evaluation.h):
// characteristics named COLUMN=VALUE that share their COLUMN, and the
// other 0-to-1 characteristics together (alone: a threshold).
struct Prediction {
  std::string name;                 // "predicted"; "predicted COLUMN" when there are several
  int threshold;                    // 1: one output judged by the output threshold
  std::vector<int> outputs;         // its classifying characteristics, from 0
  std::vector<std::string> labels;  // what it can say: a group's classes, or "0" and "1"
};
// The predictions of the open problem's classifying characteristics, the
// thresholds only when `with_thresholds` is set.
std::vector<Prediction> predictions(int with_thresholds);
// What prediction `p` says for the classifying values `values` (indexed by
// classifying characteristic): an index into p.labels (a group: the class
// of the largest value, the first of equal ones; a threshold: 1 when the
// value reached the output threshold), or -1 when every value of a group
// is the same.
// Inline: classify asks it for every row.
inline int predicted_label(const Prediction& p, const float* values);

// --- Inline definitions -----------------------------------------------------

inline int predicted_label(const Prediction& p, const float* values) {
  const int* outputs = p.outputs.data();
  const size_t count = p.outputs.size();
  if (p.threshold) return values[outputs[0]] >= config.output_threshold;
  int best = 0, all_equal = 1;
  const float first = values[outputs[0]];
  for (size_t i = 1; i < count; i++) {
    const float v = values[outputs[i]];
    if (v != first) all_equal = 0;
    if (v > values[outputs[best]]) best = (int)i;
  }
  return count > 1 && all_equal ? -1 : best;
}
