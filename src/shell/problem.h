// Problem selection and naming.
#pragma once

int change_problem(int release_current);
int ask_problem_name(char* name);
// The chosen name, or null.
const char* choose_problem_file();
void clear_problem();
