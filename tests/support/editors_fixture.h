// A loaded problem built in memory for the editor tests, without files:
// definitions, ranges (analog) and cases put straight into the ProblemConfig
// and the CaseStore through allocate_model.
#pragma once
#include <string>
#include <vector>

struct ProblemSpec {
  std::vector<std::string> defining;     // names above the separator line
  std::vector<std::string> classifying;  // names below it
  int max_definitions = 80;
  int max_cases = 100;
  float minimum = 0.0f;    // analog: range of every characteristic
  float maximum = 100.0f;
};

// reset_program_state(), then the problem of `shape` with no cases. An
// empty `defining` and `classifying` give a problem without definitions.
void editors_problem(const ProblemSpec& shape);
// Releases the names the fixture or the editor left (call at the end of a test).
void editors_release();
// Appends a case; `slots` in row order (defining values, then classifying).
// binary takes 0/1 from the floats.
void editors_add_case(const std::vector<float>& slots);
// Case row r, its used slots as floats.
std::vector<float> editors_case(int r);
// The definition list as text (the separator line as "---").
std::vector<std::string> editors_names();
// The range of definition line i (analog).
void editors_set_range(int line, float minimum, float maximum);
// The Network with every weight 0, so that every output activation is 0.5.
void editors_zero_network();
// Text of list line i of the editors' Panel as the screen shows it (from the
// first interior column, trailing blanks removed); "" when scrolled away.
std::string editors_list_text(int line);
// Foreground colour of list line i at screen column 4, where the binary
// name and the analog value field begin.
int editors_list_foreground(int line);
