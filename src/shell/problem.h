// Problem selection and naming.
#pragma once
#include <cstddef>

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
// Takes the lock that tells other programs the problem `name` is open here
// (the hidden file .NAME.lock), releasing the one held before. Returns 1
// when this program may go on: it holds the lock, or no lock can be had
// there. Returns 0 when another program holds it; `holder` then names the
// problem and that program's process id, as the boxes show it.
int take_problem_lock(const char* name, char* holder, size_t size);
