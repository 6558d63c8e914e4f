// The evaluation run from the command line: PROBLEM TEST [EXT] [--json].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/evaluation.h"

// Classifies every case of problem_name + EXT (".tst" unless the first
// plain argument gives it; a file of test cases with their true
// classifying values, in the format of the sample cases) with the learned
// network, as a batch run classifies, and prints the report on standard
// output: text, or one JSON object with --json. `argc` and `argv` are the
// arguments after the keyword. Returns 0 when the report was made; a usage
// error ends the program with status 2, every other failure at its box
// with status 1.
int run_test_command(int argc, char** argv);

// The judging of TEST on the network in memory (learned, in real form):
// every case of problem_name + `extension` classified as a batch run
// classifies it, read in segments when the file is larger than the cases
// in memory, and the report in TEST's words under the line
// "`heading`: N (FILE)". Leaves the last cases read in the CaseStore.
// Returns 1 with *report set; 0 for a missing file when `missing_allowed`
// (a missing file is otherwise an error). A file that cannot be read ends
// the run at its box.
int judged_report(const char* extension, const char* heading, int missing_allowed, std::string* report);

// The classifying characteristics of the loaded problem as the evaluation
// sees them (their names, and whether their range is 0 to 1).
std::vector<OutputTraits> problem_output_traits();

// The report of one tallied part in TEST's words: for a class group or a
// threshold part its classes, "Accuracy: R of N (P %)", the confusion
// matrix and the precision and recall of each class; for a measure its
// mean absolute and root mean square errors.
std::string part_text(const EvaluationPart& part, const std::vector<OutputTraits>& traits);

// Appends `text` to `out` as a JSON string: quotes, backslashes and
// control characters escaped, UTF-8 kept as it is, and each byte that is
// not part of a well-formed UTF-8 sequence written as U+FFFD.
void append_json_string(std::string& out, const std::string& text);

// The text report of run_test_command for the problem loaded, made without
// printing it (the fuzz target's way in): 1 with *text and *cases (the
// cases judged) set; 0 without a learned network that has inputs and
// outputs, or after the box of a test file that cannot be read.
int make_test_report(const char* extension, std::string* text, uint32_t* cases);
