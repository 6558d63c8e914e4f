// Program entry, start-up, the batch run and the problem load sequence.
#pragma once

// The whole program; returns the exit status.
int velnor_main(int argc, char** argv);

int load_problem();
int reload_problem(int keep_limits, int hidden_nodes);

// The interactive run (start-up steps 5 to 11 and the exit steps).
int run_interactive(int argc, char** argv);

// 1 when `name` may be used as a problem name or extension: no path
// separator, not "." or "..", not empty.
int safe_file_stem(const char* name);
