// The problem the utility works on: a problem of either variant, read with
// the program's own file readers in the layout its version word names.
#pragma once
#include <string>
#include <vector>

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
// open_problem with the problem's lock held, as the programs hold it while
// a problem is open: taken before anything is read. Returns 1 with the lock
// held until close_problem; 0 after a message, the lock released.
int open_locked_problem(const char* name);
// Releases what open_problem read (and the lock of open_locked_problem);
// the layout is the program's own again.
void close_problem();

// The lock of a problem that a command reads or writes: the hidden
// ".NAME.lock" that the programs hold while they have the problem open
// (created when missing). Returns 1 when taken (or when none can be had
// there), 0 after the message naming the program that holds it.
int lock_problem(const char* name);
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

// How the classifying characteristics answer: as a class group (one class
// per characteristic: named COLUMN=VALUE with one COLUMN, or two or more
// with the range 0 to 1), as one 0-to-1 characteristic, or as numbers.
enum AnswerKind { ANSWER_CLASSES, ANSWER_YES_NO, ANSWER_NUMBERS };
struct Answers {
  int kind;                          // AnswerKind
  std::vector<std::string> classes;  // class names, one per classifying characteristic
};
Answers classifying_answers();
// The class of the largest of `outputs` values (the first of equal ones),
// or -1 when they are all equal.
int predicted_class(const float* values, int count);
