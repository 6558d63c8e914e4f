// Cross-validation from the command line: PROBLEM VALIDATE [--folds K] [OPTIONS].
#pragma once

// Deals the sample cases of problem_name into K folds (drawn by --seed
// within each class), learns K networks side by side, each from the other
// folds with the options of LEARN, judges each on its own fold as TEST
// judges, and prints a line per fold, the means with their standard
// deviations and the confusion matrix summed over the folds. No file of the
// problem is written. `argc` and `argv` are the arguments after the
// keyword. Returns the exit status: 0, or 3 when a signal ended the runs
// early (the report is made from what they had learned). A usage error
// ends the program with status 2 before any file is read; every other
// failure ends it at its box with status 1.
int run_validate_command(int argc, char** argv);
