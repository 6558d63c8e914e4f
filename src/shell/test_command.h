// The evaluation run from the command line: PROBLEM TEST [EXT].
#pragma once

// Classifies every case of problem_name + `extension` (a file of test cases
// with their true classifying values, in the format of the sample cases)
// with the learned network, as a batch run classifies, and prints the
// report on standard output. `extra_arguments`: arguments after EXT (a
// usage error when above 0). Returns 0 when the report was made; every
// failure ends the program at its box with status 1.
int run_test_command(const char* extension, int extra_arguments);
