// What every fuzz target shares: a private working directory, the input
// split into the files of a problem, a fresh program state for each input,
// and the checks made after each one.
//
// A target's input is one file, or several files of one problem separated
// by the line FUZZ_SEPARATOR (the bundle). The files are written into a
// temporary directory that is the working directory of the whole run,
// named after the problem "fuzz"; the target then calls the reader as the
// program does. Message boxes are answered with Esc from the headless key
// script: a retry box gives up, every other box closes.
//
// After the reader returned, fuzz_end_input checks that it left no file
// open and that it showed fewer than FUZZ_BOX_BUDGET boxes (a box more
// aborts the headless key script: a reader caught in a loop of boxes), and
// puts every program-wide record back to its start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

inline constexpr const char* FUZZ_PROBLEM = "fuzz";
inline constexpr const char* FUZZ_SEPARATOR = "\n--8<--\n";
inline constexpr int FUZZ_BOX_BUDGET = 64;

// The files of one input, split at the first separators; a file the input
// does not reach is empty and `present` tells it is missing.
struct FuzzBundle {
  static constexpr int MOST = 4;
  std::string file[MOST];
  bool present[MOST];
};
FuzzBundle fuzz_split(const uint8_t* data, size_t size, int files);

// Starts an input: empties the working directory (made at the first call),
// resets the program state, names the problem and scripts the Esc keys.
void fuzz_begin_input();
// Writes `content` to the file `name` of the working directory.
void fuzz_write(const char* name, const std::string& content);
// The problem's file with `extension` (".fig" ...), from the bundle's file
// `index` when it is present.
void fuzz_write_problem_file(const FuzzBundle& bundle, int index, const char* extension);
// Starts an input that is a bundle of the problem's files with these
// extensions, in this order, and writes them; returns the bundle.
FuzzBundle fuzz_begin_problem(const uint8_t* data, size_t size, std::initializer_list<const char*> extensions);
// Ends an input: the checks above, then the program state reset again.
void fuzz_end_input();

// The count on the first line of a characteristics file as its reader
// takes it (white space, an optional '+', digits, at most 2^32 - 1); -1
// when the file starts with no such count.
long long fuzz_count_line(const std::string& text);
