// The Velnor Utility: the command line (import, export, classify) and the
// menu (no command, or a problem name).
//
// The conventions of the command line: a usage error (an unknown command
// or option, a missing or bad value, too many or too few arguments) prints
// the reason and the usage on standard error and ends with status 2; -h,
// --help and --version work for the utility and for each command; every
// option that takes a value takes it as --option VALUE or --option=VALUE;
// "--" ends the options; a file named "-" is standard input or output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_services.h"
#include "platform/fatal_signals.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/import.h"
#include "utility/menu.h"
#include "utility/problem_files.h"

static const char* const usage_text =
    "Usage: utility [PROBLEM]\n"
    "       utility import DATA PROBLEM [--target COLUMN]... [--class COLUMN]...\n"
    "                      [--holdout PERCENT] [--seed N] [--binary] [--delimiter CHAR]\n"
    "                      [--decimal-comma|--decimal-point] [--skip-bad-rows]\n"
    "                      [--force]\n"
    "       utility export PROBLEM [chr|cls|tst|c] [OUT] [--force]\n"
    "       utility classify PROBLEM DATA [OUT]\n"
    "       utility COMMAND --help\n"
    "       utility --help | --version\n"
    "\n"
    "Without a command the utility shows its menu, on PROBLEM when one is named.\n"
    "DATA \"-\" is standard input; OUT \"-\", or none, is standard output. An option\n"
    "takes its value as --option VALUE or --option=VALUE. Exit status: 0 done,\n"
    "1 an error (its message on standard error), 2 a usage error.\n";

static const char* const import_help =
    "Usage: utility import DATA PROBLEM [options]\n"
    "\n"
    "Makes the problem PROBLEM from DATA, a delimited text file (comma, semicolon\n"
    "or tab, detected) whose first row names the columns; \"-\" reads standard\n"
    "input. The target columns are the classifying characteristics, the others\n"
    "the defining ones, in file order. A column of numbers is one characteristic\n"
    "with a range a little wider than its values; any other column gives one 0/1\n"
    "characteristic per value, named COLUMN=VALUE. A column of numbers but for a\n"
    "few values is refused. The cases are written in an order drawn from the\n"
    "seed, the same every time. The problem gets the learning rate 0.1 and the\n"
    "momentum 0.5.\n"
    "\n"
    "  --target COLUMN    a classifying column (repeatable; default: the last)\n"
    "  --class COLUMN     take the numbers of COLUMN as classes, one 0/1\n"
    "                     characteristic per value (repeatable)\n"
    "  --holdout PERCENT  put PERCENT of the rows into the test set (PROBLEM.tst,\n"
    "                     .in and .cls), chosen at random by class\n"
    "  --seed N           the seed of that choice and of the order (default 1)\n"
    "  --binary           make a binary problem (every value 0 or 1)\n"
    "  --delimiter CHAR   the field delimiter: , ; or tab\n"
    "  --decimal-comma    numbers have a decimal comma (1,5) in every column\n"
    "  --decimal-point    numbers have a decimal point, also in a file separated\n"
    "                     by semicolons or tabs (there a column of numbers\n"
    "                     written 1,5 is read as such, with a notice)\n"
    "  --skip-bad-rows    skip rows with a missing value (empty, NA, ?) or another\n"
    "                     number of fields, instead of refusing the file\n"
    "  --force            replace an existing problem PROBLEM\n"
    "\n"
    "An option's value may also follow an equals sign: --holdout=20.\n";

static const char* const export_help =
    "Usage: utility export PROBLEM [chr|cls|tst|c] [OUT] [--force]\n"
    "\n"
    "Writes the cases of PROBLEM.chr (the default), .cls or .tst as CSV, with the\n"
    "names of the characteristics as header, to OUT or (none, or \"-\") to standard\n"
    "output. For the classification file a column \"predicted\" names the class the\n"
    "stored answers pick, when the classifying characteristics are classes. An\n"
    "existing OUT is replaced, but not the table PROBLEM was imported from:\n"
    "\n"
    "  --force            replace OUT even when it is that table\n"
    "\n"
    "The kind c writes the learned network as one C99 source file that needs only\n"
    "<math.h>: int velnor_classify(const double *inputs, double *outputs) gives\n"
    "the classifying values a batch run gives for the defining values, to the\n"
    "last digit.\n"
    "\n"
    "Without a kind, OUT must hold a '.' or a '/' (or be \"-\"), so that a\n"
    "mistyped kind is refused rather than taken for a file name.\n";

static const char* const classify_help =
    "Usage: utility classify PROBLEM DATA [OUT]\n"
    "\n"
    "Classifies every row of the CSV file DATA (\"-\": standard input) with the\n"
    "learned network of PROBLEM. The header of DATA names the defining\n"
    "characteristics, in any order (a characteristic COLUMN=VALUE may also be\n"
    "given as a column COLUMN). Writes CSV to OUT or (none, or \"-\") to standard\n"
    "output: the header first, then each row with its columns, one column per\n"
    "classifying characteristic (the numbers of a batch run) and \"predicted\" for\n"
    "a group of classes. Columns of DATA named like these get the new values in\n"
    "their place. The rows are classified a block at a time as they come, so the\n"
    "command can run in a pipe; on an error the rows before the bad one have\n"
    "been written to standard output (a file OUT is not written).\n";

static const char* const version_text = "utility 3.1f\n";

// Null except between the diversion in run_command and the closing there; command_line tests it
// before writing.
static PFile* results;  // the original standard output, for the commands' results

static void command_line(int error, const char* text) {
  if (error) {
    std::string message = std::string("utility: ") + text + "\n";
    write_stdout(message.c_str());  // standard output is standard error now
    return;
  }
  if (results) {
    pf_puts(results, text);
    pf_puts(results, "\n");
  }
}

// Prints the reason (a format with one %s) and the usage on standard
// error; returns the status of a usage error.
static int usage_error(const char* format, const char* what) {
  std::fprintf(stderr, "utility: ");
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\n\n%s", usage_text);
  return 2;
}

// Prints `text` on standard output; returns 0, or 1 when it could not be
// written.
static int print_text(const char* text) {
  return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}

// -h, --help or --version among the arguments of a command (before "--"):
// 'h', 'v' or 0.
static int asked_for(int argc, char** argv) {
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return 'h';
    if (!std::strcmp(argv[i], "--version")) return 'v';
  }
  return 0;
}

// The arguments of a command, options and plain arguments apart.
struct Arguments {
  int argc;
  char** argv;
  int next = 2;        // the argument to look at
  int options_end = 0; // "--" was seen: everything after it is a plain argument
};

// Whether the current argument is the option `name` taking a value, given
// as "name VALUE" or "name=VALUE". Returns 1 with *value set, 0 when it is
// another argument, or -1 when the value is missing (a usage error).
static int value_option(Arguments& a, const char* name, const char** value) {
  const char* arg = a.argv[a.next];
  const size_t n = std::strlen(name);
  if (a.options_end || std::strncmp(arg, name, n) != 0) return 0;
  if (arg[n] == '=') {
    *value = arg + n + 1;
    return 1;
  }
  if (arg[n] != '\0') return 0;
  if (a.next + 1 >= a.argc) return -1;
  *value = a.argv[++a.next];
  return 1;
}

// Whether the current argument is the option `name` without a value: 1,
// 0 when it is another argument, -1 when it was given a value.
static int flag_option(const Arguments& a, const char* name) {
  const char* arg = a.argv[a.next];
  const size_t n = std::strlen(name);
  if (a.options_end || std::strncmp(arg, name, n) != 0) return 0;
  return arg[n] == '\0' ? 1 : arg[n] == '=' ? -1 : 0;
}

// An argument that looks like an option but is none of the command's.
static int is_option(const Arguments& a) {
  const char* arg = a.argv[a.next];
  return !a.options_end && arg[0] == '-' && arg[1] != '\0';
}

// Takes the word tab, the two characters \t, or any single byte but a quote or a line end. A
// character of several bytes fails the length test. The output is written only on success.
static int parse_delimiter(const char* text, char* out) {
  if (!std::strcmp(text, "tab") || !std::strcmp(text, "\\t")) *out = '\t';
  else if (std::strlen(text) == 1 && text[0] != '"' && text[0] != '\n' && text[0] != '\r') *out = text[0];
  else return 0;
  return 1;
}

// The options of import; returns 0 on a usage error (its message printed,
// *status set), else 1.
static int parse_import(Arguments& a, ImportOptions& o, int* status) {
  const char* positional[2] = {nullptr, nullptr};
  int count = 0;
  for (; a.next < a.argc; a.next++) {
    const char* arg = a.argv[a.next];
    const char* value = nullptr;
    char* end = nullptr;
    int got;
    if (!a.options_end && !std::strcmp(arg, "--")) {
      a.options_end = 1;
    } else if ((got = flag_option(a, "--binary")) || (got = flag_option(a, "--force")) ||
               (got = flag_option(a, "--skip-bad-rows"))) {
      if (got < 0) return *status = usage_error("import: %s takes no value", arg), 0;
      if (!std::strcmp(arg, "--binary")) o.binary = 1;
      else if (!std::strcmp(arg, "--force")) o.force = 1;
      else o.skip_bad_rows = 1;
    } else if ((got = flag_option(a, "--decimal-comma")) || (got = flag_option(a, "--decimal-point"))) {
      if (got < 0) return *status = usage_error("import: %s takes no value", arg), 0;
      const int mark = arg[10] == 'c' ? DECIMAL_COMMA : DECIMAL_POINT;
      if (o.decimal != DECIMAL_DETECT && o.decimal != mark)
        return *status = usage_error("import: --decimal-comma and --decimal-point exclude each other%s", ""), 0;
      o.decimal = mark;
    } else if ((got = value_option(a, "--target", &value)) != 0) {
      if (got < 0) return *status = usage_error("import: %s needs a column name", arg), 0;
      o.targets.push_back(value);
    } else if ((got = value_option(a, "--class", &value)) != 0) {
      if (got < 0) return *status = usage_error("import: %s needs a column name", arg), 0;
      o.classes.push_back(value);
    } else if ((got = value_option(a, "--holdout", &value)) != 0) {
      if (got > 0) o.holdout = std::strtod(value, &end);
      if (got < 0 || *end || end == value || !(o.holdout >= 0 && o.holdout < 100))
        return *status = usage_error("--holdout takes a percentage from 0 to below 100, not \"%s\"",
                                     got < 0 ? "" : value), 0;
    } else if ((got = value_option(a, "--seed", &value)) != 0) {
      errno = 0;
      if (got > 0) o.seed = std::strtoull(value, &end, 10);
      if (got < 0 || *end || end == value || errno || value[0] == '-')
        return *status = usage_error("--seed takes a whole number, not \"%s\"", got < 0 ? "" : value), 0;
    } else if ((got = value_option(a, "--delimiter", &value)) != 0) {
      if (got < 0 || !parse_delimiter(value, &o.delimiter))
        return *status = usage_error("--delimiter takes , ; or tab, not \"%s\"", got < 0 ? "" : value), 0;
    } else if (is_option(a)) {
      return *status = usage_error("import: unknown option: %s", arg), 0;
    } else if (count < 2) {
      positional[count++] = arg;
    } else {
      return *status = usage_error("import: too many arguments: %s", arg), 0;
    }
  }
  if (count < 2) return *status = usage_error("import needs DATA and PROBLEM%s", ""), 0;
  o.data = positional[0];
  o.problem = positional[1];
  return 1;
}

// The plain arguments of export and classify: between `least` and `most`;
// `force` (null: not an option of the command) is set by --force.
static int positionals(Arguments& a, const char* command, int least, int most, const char** out, int* force,
                       int* status) {
  int count = 0;
  for (; a.next < a.argc; a.next++) {
    const char* arg = a.argv[a.next];
    if (!a.options_end && !std::strcmp(arg, "--")) {
      a.options_end = 1;
      continue;
    }
    if (int got = force ? flag_option(a, "--force") : 0) {
      if (got < 0) return *status = usage_error("%s: --force takes no value", command), 0;
      *force = 1;
      continue;
    }
    if (is_option(a)) return *status = usage_error("unknown option: %s", arg), 0;
    if (count == most) return *status = usage_error("too many arguments: %s", arg), 0;
    out[count++] = arg;
  }
  if (count < least) return *status = usage_error("%s needs more arguments", command), 0;
  return 1;
}

static int is_export_kind(const char* word) {
  return !std::strcmp(word, "chr") || !std::strcmp(word, "cls") || !std::strcmp(word, "tst") ||
         !std::strcmp(word, "c");
}

// export PROBLEM [KIND] [OUT]: a second argument alone is OUT when it can
// only be a file name ('.' or '/' in it, or "-"), else it must be a kind.
static int export_arguments(const char** args, const char** kind, const char** out) {
  *kind = "chr";
  *out = nullptr;
  if (!args[1]) return 1;
  if (is_export_kind(args[1])) {
    *kind = args[1];
    *out = args[2];
    return 1;
  }
  if (!args[2] && (std::strchr(args[1], '.') || std::strchr(args[1], '/') || !std::strcmp(args[1], "-"))) {
    *out = args[1];
    return 1;
  }
  return 0;
}

// Makes standard input a copy that import can read more than once.
static int spool_data(const char* data) {
  if (std::strcmp(data, "-") != 0 || pf_spool_standard_input()) return 1;
  return fail("the standard input could not be copied for reading: %s", std::strerror(errno));
}

static int run_command(int argc, char** argv) {
  const char* command = argv[1];
  if (int asked = asked_for(argc, argv)) {
    if (asked == 'v') return print_text(version_text);
    return print_text(!std::strcmp(command, "import")   ? import_help
                      : !std::strcmp(command, "export") ? export_help
                                                        : classify_help);
  }
  int status = 0;
  Arguments a{argc, argv};
  ImportOptions o{nullptr, nullptr, {}, 0.0, 1, 0, 0, 0, 0};
  const char* args[3] = {nullptr, nullptr, nullptr};
  const char *kind = nullptr, *out = nullptr;
  int force = 0;
  if (!std::strcmp(command, "import") && !parse_import(a, o, &status)) return status;
  if (!std::strcmp(command, "export")) {
    if (!positionals(a, command, 1, 3, args, &force, &status)) return status;
    if (!export_arguments(args, &kind, &out))
      return usage_error("export: the file kind is chr, cls, tst or c, not \"%s\"", args[1]);
  }
  if (!std::strcmp(command, "classify") && !positionals(a, command, 2, 3, args, nullptr, &status)) return status;

  int kept = divert_standard_output();
  results = pf_open_descriptor(kept);
  if (!results) {
    std::fprintf(stderr, "utility: the standard output cannot be written\n");
    return 1;
  }
  utility_output.line = command_line;
  boxes_end_the_program(1);
  pf_set_device_error_hook(critical_error_handler);
  int ok;
  if (!std::strcmp(command, "import")) ok = spool_data(o.data) && run_import(o);
  else if (!std::strcmp(command, "export") && !std::strcmp(kind, "c"))
    ok = run_export_code(args[0], out, force, results);
  else if (!std::strcmp(command, "export")) ok = run_export(args[0], kind, out, force, results);
  else ok = run_classify(args[0], args[1], args[2], results);
  if (!pf_close(results) && ok) ok = fail("the standard output could not be written");
  results = nullptr;
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  reset_utility();
  install_fatal_signal_handlers();  // an interrupted save leaves no temporary file
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return print_text(usage_text);
  if (argc >= 2 && !std::strcmp(argv[1], "--version")) return print_text(version_text);
  if (argc >= 2 && (!std::strcmp(argv[1], "import") || !std::strcmp(argv[1], "export") ||
                    !std::strcmp(argv[1], "classify")))
    return run_command(argc, argv);
  if (argc > 2) return usage_error("unknown command: %s", argv[1]);
  if (argc == 2 && argv[1][0] == '-') return usage_error("unknown option: %s", argv[1]);
  return run_utility_menu(argc == 2 ? argv[1] : nullptr);
}
