// Problem selection and naming.
#pragma once

// Returns 1 when a problem is loaded (a new one without files included);
// 0 when the user gave up, with the previous problem back in memory.
// `release_current` clears the current problem before the first load.
int change_problem(int release_current);
// Returns 1 with a name in `name` (at most 8 characters), from the command
// line once, typed, or picked from the menu; 0 when Esc was pressed at the prompt.
int ask_problem_name(char* name);
// The chosen name, or null.
const char* choose_problem_file();
void clear_problem();
