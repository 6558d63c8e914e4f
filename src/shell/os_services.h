// Operating-system services: a command shell, the working directory, other programs.
#pragma once

enum RunMode { RUN_STAY = 0, RUN_REPLACE = 1 };

void run_shell();
// Asks for a new working directory. Returns 1 when the directory was
// changed or the prompt left with Esc; 0 when the path was refused (after
// its box).
int change_directory();
// Starts `program` (asked for when null) with `argument` (may be null).
// Returns 1 when it ran or its start failed (after the box); 0 when the user
// gave up at the prompt. In replace mode a successful start never returns.
int run_program(int mode, const char* program, const char* argument);
