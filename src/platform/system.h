// Processes, the working directory, standard output and leaving the program.
#pragma once
#include <cstddef>

// Writes text to standard output (the batch run's failure report).
void write_stdout(const char* text);

// Registers a function that runs before the program ends or is replaced by
// another one (the console restores the terminal this way). At most 8.
void at_leave(void (*cleanup)());
// Runs the cleanups and ends the program with `status`.
[[noreturn]] void leave_program(int status);

// Replaces the running program by the program file `path` with arguments
// `argv` (null-terminated, argv[0] the program name); the environment is
// passed on. The cleanups run first. Returns only when that failed (0).
int replace_program(const char* path, char* const argv[]);

// Runs `path` with `argv` and waits for it. The console is suspended before
// and resumed after by the caller. Returns 1 when it ran, 0 when it could not
// be started.
int run_program_and_wait(const char* path, char* const argv[]);

// Finds a program: a name holding '/' is taken as a path; any other name is
// looked for along PATH only (never implicitly in the current directory).
// Writes the full path to `out`; returns 0 when not found.
int find_program(const char* name, char* out, size_t out_size);

// The command interpreter: COMSPEC when set, else SHELL, else /bin/sh.
const char* command_interpreter();

// The directory holding the running program file (no trailing '/').
const char* program_directory();

int get_working_directory(char* out, size_t out_size);
int set_working_directory(const char* path);

// Floating-point exceptions (invalid, division by zero, overflow) raised
// since the last clear; underflow and inexact results are not errors.
void math_errors_clear();
int math_errors_raised();
