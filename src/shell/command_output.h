// What the commands without a screen that make a report (LEARN, TEST) share
// on the command line: their options, their reports on standard output and
// their errors on standard error, each line after the program's name
// ("analog: "), as the utility prefixes its own.
#pragma once
#include <string>

// From now on a box ends the run with its lines on standard error, after
// the program's name, instead of the batch run's lines and "Abnormal exit."
// on standard output. Still status 1.
void errors_to_standard_error();

// Writes a piece of a report on standard output. When that fails the run
// ends with status 1 after a message on standard error; a reader that went
// away (a pipe closed while SIGPIPE is ignored: by default the signal ends
// the program quietly first) is no error: the run goes on and writes
// nothing more on standard output.
void report_text(const char* text);

// Writes text that is all a run does (the usage, the version) on standard
// output. Returns the exit status: 0 when written (or the reader went
// away), 1 after a message on standard error.
int print_for_exit(const char* text);

// An option of a command: `--name VALUE`, `--name=VALUE`, or a flag
// without a value.
struct CommandOption {
  const char* name;  // "--events"
  const char* rule;  // what the value must be ("a whole number from 1 to 2147483647"); null for a flag
  // Takes the value (null for a flag) into the command's options; returns
  // 1 when the value is one the option takes.
  int (*take)(const char* value, void* into);
};

// A command's arguments after its keyword.
struct CommandSyntax {
  const char* keyword;            // "LEARN", in the messages
  const char* usage;              // the command's usage lines, each ending in a new line
  const CommandOption* options;
  int option_count;
  int most_positional;            // plain arguments it takes (0 ..)
};

// Parses argv[0 .. argc-1]: an argument beginning with '-' is an option,
// any other a plain argument, stored in `positional` in their order.
// -h and --help print the usage on standard output and end the program
// (status 0). An unknown option, a missing or bad value and too many
// plain arguments end it with status 2 after the reason and the usage on
// standard error, before the command has read or written a file. Returns
// the number of plain arguments.
int parse_command_line(const CommandSyntax& syntax, int argc, char** argv, void* into, const char** positional);

// Ends the program with status 2 after "NAME: KEYWORD: reason" and the
// usage on standard error.
[[noreturn]] void usage_failure(const CommandSyntax& syntax, const char* reason);

// printf into a string (of at most 511 bytes), for the lines of the reports.
std::string format_text(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
