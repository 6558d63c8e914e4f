// The evaluation run from the command line: PROBLEM TEST [EXT].
#pragma once
#include <cstdint>
#include <string>

// Classifies every case of problem_name + `extension` (a file of test cases
// with their true classifying values, in the format of the sample cases)
// with the learned network, as a batch run classifies, and prints the
// report on standard output. `extra_arguments`: arguments after EXT (a
// usage error when above 0). Returns 0 when the report was made; every
// failure ends the program at its box with status 1.
int run_test_command(const char* extension, int extra_arguments);

// The report of run_test_command for the problem loaded, made without
// printing it (the fuzz target's way in): 1 with *text and *cases (the
// cases judged) set; 0 without a learned network that has inputs and
// outputs, or after the box of a test file that cannot be read.
int make_test_report(const char* extension, std::string* text, uint32_t* cases);
