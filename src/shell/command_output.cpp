// The command line of the commands that make a report: options, the report
// on standard output, the errors on standard error.
#include "shell/command_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system.h"
#include "shell/entry.h"
#include "tui/screen.h"
#include "variant/variant.h"

// "analog: " or "binary: ", before every error line.
static const char* error_prefix() {
  static char prefix[16];
  if (!prefix[0]) std::snprintf(prefix, sizeof prefix, "%s: ", version_word);
  return prefix;
}

void errors_to_standard_error() { video.box_prefix = error_prefix(); }

// The message of output that could not be written; its exit status.
static int output_failed() {
  std::string message =
      std::string(error_prefix()) + "standard output cannot be written: " + output_failure_text() + "\n";
  write_stderr(message.c_str());
  return 1;
}

void report_text(const char* text) {
  if (!write_stdout(text) && !output_reader_gone()) leave_program(output_failed());
}

int print_for_exit(const char* text) {
  return write_stdout(text) || output_reader_gone() ? 0 : output_failed();
}

// --- Options ------------------------------------------------------------------------

void usage_failure(const CommandSyntax& syntax, const char* reason) {
  std::string message = std::string(error_prefix()) + syntax.keyword + ": " + reason + "\n" + syntax.usage;
  write_stderr(message.c_str());
  leave_program(2);
}

// An argument as a message shows it: cut, control characters as '?'.
static std::string shown(const char* argument) {
  char buffer[64];
  return std::string("'") + printable_name(argument, buffer, sizeof buffer) + "'";
}

static const CommandOption* find_option(const CommandSyntax& syntax, const char* argument, size_t length) {
  for (int k = 0; k < syntax.option_count; k++) {
    const CommandOption& o = syntax.options[k];
    if (std::strlen(o.name) == length && std::strncmp(o.name, argument, length) == 0) return &o;
  }
  return nullptr;
}

// Takes the option at argv[*i] (and its value, which may be the next argument).
static void take_option(const CommandSyntax& syntax, int argc, char** argv, int* i, void* into) {
  const char* argument = argv[*i];
  const char* equals = std::strchr(argument, '=');
  const size_t length = equals ? (size_t)(equals - argument) : std::strlen(argument);
  const CommandOption* option = find_option(syntax, argument, length);
  if (!option) usage_failure(syntax, ("unknown option " + shown(std::string(argument, length).c_str())).c_str());
  const std::string name = option->name;
  if (!option->rule) {
    if (equals) usage_failure(syntax, (name + " takes no value").c_str());
    option->take(nullptr, into);
    return;
  }
  const char* value = equals ? equals + 1 : nullptr;
  if (!value) {
    if (*i + 1 >= argc) usage_failure(syntax, (name + " needs a value: " + option->rule).c_str());
    value = argv[++*i];
  }
  if (!option->take(value, into))
    usage_failure(syntax, (name + " takes " + option->rule + ", not " + shown(value)).c_str());
}

int parse_command_line(const CommandSyntax& syntax, int argc, char** argv, void* into, const char** positional) {
  for (int i = 0; i < argc; i++)
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) leave_program(print_for_exit(syntax.usage));
  int count = 0;
  for (int i = 0; i < argc; i++) {
    if (argv[i][0] == '-' && argv[i][1]) {
      take_option(syntax, argc, argv, &i, into);
    } else if (count < syntax.most_positional) {
      positional[count++] = argv[i];
    } else {
      usage_failure(syntax, ("too many arguments: " + shown(argv[i])).c_str());
    }
  }
  return count;
}

std::string format_text(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}
