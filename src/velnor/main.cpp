// velnor: the one command in front of the programs. It starts the program
// a problem belongs to (analog or binary, named on the first line of the
// problem's .fig), or the utility for its commands, with the arguments it
// was given, by replacing itself with that program: the exit status and
// the streams are the program's own.
//
// The programs are taken from the directory velnor itself was started from,
// as the hand-over between the two programs takes its partner: never from
// the current directory or PATH, where a problem folder or another
// package's program of the same name (Debian has an `analog`) could stand.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pfile.h"
#include "platform/system.h"
#include "platform/text.h"

static const char* const usage_text =
    "Usage: velnor [PROBLEM [KEYWORD [ARGUMENTS]]]\n"
    "       velnor import|export|classify ARGUMENTS\n"
    "       velnor -h | --help | --version\n"
    "\n"
    "  velnor                choose a problem on the screen: the analog program,\n"
    "                        which hands a binary problem over to binary\n"
    "  velnor PROBLEM ...    the program PROBLEM belongs to, the one named on the\n"
    "                        first line of PROBLEM.fig (analog or binary), with the\n"
    "                        same arguments: PROBLEM alone opens it on the screen;\n"
    "                        the keywords BATCH, LEARN, TEST, VALIDATE and their\n"
    "                        arguments are the program's ('analog --help' tells\n"
    "                        them)\n"
    "  velnor import ...     the Velnor Utility's commands with the same arguments\n"
    "  velnor export ...     ('velnor import --help' and so on tell them)\n"
    "  velnor classify ...\n"
    "\n"
    "The programs are the ones in the directory velnor is in. A problem without\n"
    "a PROBLEM.fig yet is made on the screen: 'analog PROBLEM' or 'binary PROBLEM'.\n"
    "Exit status: the started program's; 1 when velnor cannot start it (no\n"
    "PROBLEM.fig, a file of no program of Velnor, a program missing); 2 for a\n"
    "usage error.\n";

// The utility's commands, which velnor hands over as they are.
static const char* const utility_commands[] = {"import", "export", "classify"};

static void say(const char* text) {
  char line[640];
  std::snprintf(line, sizeof line, "velnor: %s\n", text);
  write_stderr(line);
}

static int usage_error(const char* reason) {
  say(reason);
  write_stderr("\n");
  write_stderr(usage_text);
  return 2;
}

// `text` as it may be shown: at most 60 characters, no control character.
static const char* shown(const char* text, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%.60s", text);
  for (char* p = buffer; *p; p++)
    if ((unsigned char)*p < 0x20 || *p == 0x7F) *p = '?';
  return buffer;
}

// A name the programs take as a problem: at most 8 characters naming a
// file of the current directory (no '/', not "." or "..", no control
// character; the leading '-' of an option never gets here).
static int problem_name_usable(const char* name) {
  size_t length = std::strlen(name);
  if (length == 0 || length > 8 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  for (const char* p = name; *p; p++)
    if (*p == '/' || (unsigned char)*p < 0x20 || *p == 0x7F) return 0;
  return 1;
}

// The first line of NAME.fig into `word` (CR LF read as LF; the name found
// without regard to case, as the programs find it). Returns 1, or 0 after
// the message that tells why it could not be read.
static int read_version_word(const char* name, char* word, size_t size) {
  char file[16], message[256];
  std::snprintf(file, sizeof file, "%s.fig", name);
  PFile* fig = pf_open(file, PF_READ_TEXT);
  if (!fig) {
    switch (pf_open_failure()) {
      case PF_FAILURE_MISSING:
        std::snprintf(message, sizeof message,
                      "there is no problem %s here: %s is not in the current directory\n"
                      "velnor: a new problem is made on the screen: analog %s, or binary %s",
                      name, file, name, name);
        break;
      case PF_FAILURE_NOT_REGULAR:
        std::snprintf(message, sizeof message, "%s is not a regular file", file);
        break;
      default:
        std::snprintf(message, sizeof message, "%s cannot be read: %s", file, std::strerror(errno));
    }
    say(message);
    return 0;
  }
  size_t n = 0;
  int c;
  while ((c = pf_getc(fig)) >= 0 && c != '\n')
    if (n + 1 < size) word[n++] = (char)c;
  word[n] = '\0';
  int failed = pf_error(fig);
  pf_close(fig);
  if (failed) {
    std::snprintf(message, sizeof message, "%s cannot be read", file);
    say(message);
    return 0;
  }
  return 1;
}

// Replaces velnor by `program` from velnor's own directory, with argv[0]
// the program's name and the rest of `argv` after it. Returns 1 (the
// status) only when that failed, after the message.
static int start(const char* program, int argc, char** argv) {
  char message[4200];
  const char* directory = program_directory();
  if (!directory[0]) {
    std::snprintf(message, sizeof message, "cannot tell which directory velnor was started from, so %s is not found",
                  program);
    say(message);
    return 1;
  }
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", directory, program);
  char name[16];
  std::snprintf(name, sizeof name, "%s", program);
  std::vector<char*> arguments = {name};
  arguments.insert(arguments.end(), argv, argv + argc);
  arguments.push_back(nullptr);
  errno = 0;
  replace_program(path, arguments.data());
  std::snprintf(message, sizeof message, "cannot start %s: %s", path,
                errno ? std::strerror(errno) : "not a program file");
  say(message);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return start("analog", 0, argv + 1);
  const char* first = argv[1];
  if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0) {
    write_stdout(usage_text);
    return 0;
  }
  if (std::strcmp(first, "--version") == 0) {
    write_stdout("velnor 3.1f\n");
    return 0;
  }
  char buffer[64], message[256];
  if (first[0] == '-') {
    std::snprintf(message, sizeof message, "unknown option '%s'", shown(first, buffer, sizeof buffer));
    return usage_error(message);
  }
  for (const char* command : utility_commands)
    if (std::strcmp(first, command) == 0) return start("utility", argc - 1, argv + 1);
  if (!problem_name_usable(first)) {
    std::snprintf(message, sizeof message,
                  "'%s' cannot be a problem name: it has at most 8 characters, holds no '/' and no\n"
                  "velnor: control character and is not \".\" or \"..\"",
                  shown(first, buffer, sizeof buffer));
    return usage_error(message);
  }
  char word[64];
  if (!read_version_word(first, word, sizeof word)) return 1;
  if (ascii_equal_ignoring_case(word, "analog")) return start("analog", argc - 1, argv + 1);
  if (ascii_equal_ignoring_case(word, "binary")) return start("binary", argc - 1, argv + 1);
  if (ascii_equal_ignoring_case(word, "database"))
    std::snprintf(message, sizeof message, "%s.fig belongs to the database program, which is not part of Velnor",
                  first);
  else
    std::snprintf(message, sizeof message,
                  "the first line of %s.fig names no program of Velnor (analog or binary): \"%s\"", first,
                  shown(word, buffer, sizeof buffer));
  say(message);
  return 1;
}
