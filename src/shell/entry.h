// Program entry, start-up, the batch run and the problem load sequence.
#pragma once
#include <cstddef>

// The whole program; returns the exit status.
int velnor_main(int argc, char** argv);

// Loads the files of the current problem with the default factors. Returns
// 1 when loaded; 0 after the box that told why (load_status).
int load_problem();
// Loads the files of the current problem with the factors as they stand
// (keep_limits: the sizes and hidden nodes set are kept). Returns 1 when
// loaded (a missing network file leaves it not learned); 0 after the box of
// the file that failed, or after the hand-over to the other program was
// declined or failed.
int reload_problem(int keep_limits, int hidden_nodes);
// The steps of reload_problem before the sample cases: the configuration
// read and the layers sized. Returns 1, or 0 after the box that told why.
int load_definitions(int keep_limits, int hidden_nodes);

// The interactive run: the setup file, the title screen, the first problem,
// the main menu, and the screen given back at the end. Returns the exit status.
int run_interactive(int argc, char** argv);

// 1 when `name` may be used as a problem name: not empty, no path
// separator, not "." or "..", no control character, not beginning with '-'
// (the length is the caller's to check).
int safe_file_stem(const char* name);

// 1 when `extension` may be added to a problem name as typed: at most 4
// characters, no '/', not "." or "..", no control character; "" is one.
int usable_extension(const char* extension);

// The first 60 characters of `text` in `buffer` (`size` of at least 61),
// each control character shown as '?'; returns `buffer`.
const char* printable_name(const char* text, char* buffer, size_t size);

// The error box that refuses `name` as a problem name (in a batch run it
// ends the program). Shows the name as printable_name does.
void problem_name_box(const char* name);
