// Runs a program of the build from a shell as a person would, for the
// end-to-end tests of the runs without a screen: standard output and
// standard error captured, standard error optionally a terminal, and a
// signal sent once standard error shows a given text.
#pragma once
#include <string>
#include <vector>

struct CommandOutcome {
  int status;       // exit status; -1 when the program did not end by itself (or was killed)
  std::string out;  // standard output
  std::string err;  // standard error (what the terminal received when it was one)
  int signal = 0;   // the signal that ended it (0 when it ended by itself)
};

struct CommandOptions {
  bool stderr_terminal = false;  // standard error is a pseudo terminal instead of a pipe
  int signal = 0;                // sent once standard error holds `signal_after`
  std::string signal_after;      // (empty: sent after `signal_after_ms`)
  int signal_after_ms = 0;
  int timeout_ms = 30000;        // the program is killed after this
  std::string stdout_file;       // standard output goes to this file (not captured), e.g. /dev/full
  bool stdout_reader_gone = false;  // standard output is a pipe whose reader has gone away
  bool ignore_sigpipe = false;   // the program starts with SIGPIPE ignored
};

// Runs VELNOR_BIN_DIR/`program` (or `program` itself when it holds a '/')
// with `args` in the working directory, standard input /dev/null.
CommandOutcome run_command(const std::string& program, const std::vector<std::string>& args,
                           const CommandOptions& options = CommandOptions());

// Runs `command` through /bin/sh -c in the working directory, as typed at a
// shell, with `environment` changed first ("NAME=value" sets NAME, "NAME"
// alone removes it); standard input /dev/null. The command starts in a new
// session, without a controlling terminal, so that a program that looks
// for one (/dev/tty) finds none even when the tests run in a terminal.
CommandOutcome run_shell_command(const std::string& command, const std::vector<std::string>& environment = {},
                                 const CommandOptions& options = CommandOptions());

// What a box prints in a run without a screen: its four lines and "Abnormal exit.".
std::string abnormal_exit_text(const std::string& line1, const std::string& line2, const std::string& line3,
                               const std::string& line4);

// What a box prints in LEARN or TEST: on standard error, each line that is
// not blank after "PROGRAM: ".
std::string command_error_text(const std::string& program, const std::string& line1, const std::string& line2,
                               const std::string& line3, const std::string& line4);
