// Processes, the working directory, standard output and leaving the program.
#pragma once
#include <cstddef>

// Writes text to standard output (the batch run's failure report, the
// reports of the commands). Returns 1 when all of it was written, 0 when a
// write failed (output_failure_text and output_reader_gone tell why).
int write_stdout(const char* text);
// Writes text to standard error (usage errors of the command line); returns
// as write_stdout does.
int write_stderr(const char* text);
// After a failed write_stdout or write_stderr: 1 when the stream was a pipe
// whose reader went away (seen only while SIGPIPE is ignored: by default
// that signal ends the program first), and the system's words for the
// failure ("No space left on device").
int output_reader_gone();
const char* output_failure_text();

// For a command-line tool whose results go to standard output: from now on
// everything the program writes to standard output (the four lines of a
// message box among them) goes to standard error instead, and the original
// standard output is kept for the results. Returns its descriptor (see
// pf_open_descriptor), or -1 when it could not be kept.
int divert_standard_output();

// Registers a function that runs before the program ends or is replaced by
// another one (the console restores the terminal this way). At most 8; a
// function registered twice runs once. They run in the reverse order of
// registration. A failed replace_program returns to the program after its
// cleanups ran, so a cleanup must leave its subsystem able to start again
// (the console's, console_close, lets console_open_terminal reopen it).
void at_leave(void (*cleanup)());
// Runs the cleanups, closes every stream still open (pf_close_all: the
// lines written to a direct-mode file such as the batch output reach it),
// flushes standard output and ends the program with `status`.
[[noreturn]] void leave_program(int status);
// Forgets the cleanups registered so far: a child process made to compute
// a result (platform/jobs.h) leaves without them, since what they give
// back (the terminal) belongs to its parent.
void drop_leave_cleanups();

// Replaces the running program by the program file `path` with arguments
// `argv` (null-terminated, argv[0] the program name); the environment is
// passed on; `path` is used as given (no search). The cleanups run first
// and the direct-mode writers are flushed. Returns only when that failed
// (0); a file that is not an executable regular file is refused before the
// cleanups run. When the exec itself fails the cleanups have run: the
// terminal was given back by console_close, and the caller takes it again
// with console_open_terminal (a full repaint follows) and goes on.
int replace_program(const char* path, char* const argv[]);

// Runs `path` (used as given, no search) with `argv` and waits for it; the
// environment is passed on. The console is suspended before and resumed
// after by the caller. While it runs, Ctrl-C and Ctrl-\ reach only the
// child. Returns 1 when it ran (whatever its exit status), 0 when it could
// not be started (missing file, not executable, no memory).
int run_program_and_wait(const char* path, char* const argv[]);

// Runs the program file `path` with `argv` and waits for it, for a result
// rather than a dialogue: with `output` set its standard output and
// standard error go to that file (created or emptied; a symbolic link
// under its name is replaced by the file, never followed) and its standard
// input is /dev/null; otherwise it shares this program's. *exit_status gets
// its exit status (-1 when a signal ended it). Returns 1 when it ran, 0 when
// it could not be started.
int run_program_for_result(const char* path, char* const argv[], const char* output, int* exit_status);

// Starts `path` (used as given) with `argv` without waiting for it: its
// standard input reads from a new pipe, its standard output and error go to
// /dev/null (away from the screen). *input gets the pipe's write end
// (close-on-exec, blocking), *child the process id, which the caller waits
// for. Returns 1 when it started, 0 when it could not be.
int start_program_fed(const char* path, char* const argv[], int* input, int* child);

// Finds a program: a name holding '/' is taken as a path; any other name is
// looked for along PATH only, and only in its absolute directories: an empty
// or relative entry would mean the current directory, where a problem folder
// from elsewhere could plant a program. PATH unset: the system's default.
// Writes the path of the executable regular file to `out`; returns 0 when
// not found.
int find_program(const char* name, char* out, size_t out_size);

// The command interpreter: COMSPEC when set, else SHELL, else /bin/sh.
const char* command_interpreter();

// The directory holding the running program file (no trailing '/'; empty
// when the program file cannot be found, or it lies in "/").
const char* program_directory();

int get_working_directory(char* out, size_t out_size);
int set_working_directory(const char* path);

// Floating-point exceptions (invalid, division by zero, overflow) raised
// since the last clear; underflow and inexact results are not errors.
void math_errors_clear();
int math_errors_raised();
