// What the utility's commands share: where their messages go, the checks of
// problem names and the numbers of a CSV field, and the writing of CSV.
#pragma once
#include <cstddef>
#include <string>

struct PFile;

// Messages of a command. On the command line the report goes to standard
// output and errors to standard error; the menu collects both and shows
// them in a window. Each call is one line (no newline in the text).
struct UtilityOutput {
  void (*line)(int error, const char* text);  // where a finished line goes
};
extern UtilityOutput utility_output;

// Every program-wide record of the utility back to its start values: the
// modules below the programs (reset_program_modules), then the utility's
// own records (the problem worked on, where messages go). The utility
// calls it first; its tests call it before each test.
void reset_utility();

// A line of the command's report.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error: returns 0, so that a command can end with `return fail(...)`.
int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1 when `name` can be a problem name: 1 to 8 characters, no '/', no
// control character, not "." or "..", not starting with '-'.
int valid_problem_name(const char* name);

// A number field of a CSV file, blanks around it removed: [+-]digits[.digits]
// or [+-].digits, with an optional exponent. Returns 1 with *value set to
// what the characteristics reader makes of the same text, 0 for anything
// else.
int parse_number(const char* text, size_t length, double* value);
// 1 when [text, text + length) has the syntax of such a number (no
// conversion: the cheap test of a value already converted once).
int decimal_number(const char* text, size_t length);
// 1 for a field that stands for a missing value: empty, "NA" or "?".
int missing_value(const char* text, size_t length);

// Appends `text` to `out` as one CSV field, quoted when it holds the
// delimiter, a quote or a line break.
void append_csv_field(std::string& out, const char* text, size_t length, char delimiter);
// Appends the shortest text that reads back as the 32-bit real `value`.
void append_float(std::string& out, float value);
// Writes out; returns 1 when every byte was written.
int write_text(PFile* f, const std::string& text);
// 1 when a command's output goes to `standard_output`: no file named, or
// "-" (which names a file where there is no standard output, in the menu).
int to_standard_output(const char* out_name, const PFile* standard_output);
