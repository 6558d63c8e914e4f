// Operating-system services: a command shell, the working directory, other programs.
#pragma once

enum RunMode { RUN_STAY = 0, RUN_REPLACE = 1 };

void run_shell();
int change_directory();
int run_program(int mode, const char* program, const char* argument);
