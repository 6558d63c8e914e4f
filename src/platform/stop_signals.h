// What a learning run from the command line needs from the system: Ctrl-C,
// SIGTERM and SIGHUP turned into a request to stop, and a progress line on
// standard error when that is a terminal.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP: each only sets the stop flag, which
// the program reads when it is ready to stop (a signal ignored when the
// program started stays ignored). Returns 1 when every handler was set.
int catch_stop_signals();
// Puts back what the three signals did before catch_stop_signals.
void release_stop_signals();

// The stop flag: nonzero once one of the three signals arrived (the
// signal's number). The learning loop reads it after every event.
const volatile int* stop_signal_flag();
// The flag's value: the number of the stop signal that arrived, or 0.
int stop_signal_received();

// 1 when standard error is a terminal (write_stderr in platform/system.h
// writes there).
int stderr_is_terminal();
