// The learning run from the command line: PROBLEM LEARN [--events N] [--seconds S].
#pragma once

// Learns the sample cases of problem_name (set, with batch_mode, by the
// caller) as the learning screen does, without a screen, then reports the
// learning and what the network saved makes of the sample cases (and of
// PROBLEM.tst). `argc` and `argv` are the arguments after the keyword.
// Returns the exit status: 0 when every case was learned, 3 when the run
// was ended early (a limit or a signal; the network was saved). A usage
// error ends the program with status 2 before any file is read; every
// other failure ends it at its box with status 1.
int run_learn_command(int argc, char** argv);
