// The Velnor Utility: the command line (import, export, classify) and the
// menu (no command, or a problem name).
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
    "       utility export PROBLEM [chr|cls|tst] [OUT] [--force]\n"
    "       utility classify PROBLEM DATA [OUT]\n"
    "       utility COMMAND --help\n"
    "\n"
    "Without a command the utility shows its menu, on PROBLEM when one is named.\n";

static const char* const import_help =
    "Usage: utility import DATA PROBLEM [options]\n"
    "\n"
    "Makes the problem PROBLEM from DATA, a delimited text file (comma, semicolon\n"
    "or tab, detected) whose first row names the columns. The target columns are\n"
    "the classifying characteristics, the others the defining ones, in file order.\n"
    "A column of numbers is one characteristic with a range a little wider than\n"
    "its values; any other column gives one 0/1 characteristic per value,\n"
    "named COLUMN=VALUE. A column of numbers but for a few values is refused.\n"
    "The cases are written in an order drawn from the seed, the same every time.\n"
    "The problem gets the learning rate 0.1 and the momentum 0.5.\n"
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
    "  --force            replace an existing problem PROBLEM\n";

static const char* const export_help =
    "Usage: utility export PROBLEM [chr|cls|tst] [OUT] [--force]\n"
    "\n"
    "Writes the cases of PROBLEM.chr (the default), .cls or .tst as CSV, with the\n"
    "names of the characteristics as header, to OUT or to standard output. For the\n"
    "classification file a column \"predicted\" names the class the stored answers\n"
    "pick, when the classifying characteristics are classes. An existing OUT is\n"
    "replaced, but not the table PROBLEM was imported from:\n"
    "\n"
    "  --force            replace OUT even when it is that table\n";

static const char* const classify_help =
    "Usage: utility classify PROBLEM DATA [OUT]\n"
    "\n"
    "Classifies every row of the CSV file DATA with the learned network of\n"
    "PROBLEM. The header of DATA names the defining characteristics, in any order\n"
    "(a characteristic COLUMN=VALUE may also be given as a column COLUMN). Writes\n"
    "CSV to OUT or to standard output: the columns of DATA, one column per\n"
    "classifying characteristic (the numbers of a batch run) and \"predicted\".\n";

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

static int usage_error(const char* format, const char* what) {
  std::fprintf(stderr, "utility: ");
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\n%s", usage_text);
  return 2;
}

static int wants_help(int argc, char** argv) {
  for (int i = 2; i < argc; i++)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return 1;
  return 0;
}

static int parse_delimiter(const char* text, char* out) {
  if (!std::strcmp(text, "tab") || !std::strcmp(text, "\\t")) *out = '\t';
  else if (std::strlen(text) == 1 && text[0] != '"' && text[0] != '\n' && text[0] != '\r') *out = text[0];
  else return 0;
  return 1;
}

// The options of import; returns 0 on a usage error (its message printed), else 1.
static int parse_import(int argc, char** argv, ImportOptions& o, int* status) {
  const char* positional[2] = {nullptr, nullptr};
  int count = 0;
  for (int i = 2; i < argc; i++) {
    const char* a = argv[i];
    int has_value = i + 1 < argc;
    char* end = nullptr;
    if (!std::strcmp(a, "--binary")) o.binary = 1;
    else if (!std::strcmp(a, "--force")) o.force = 1;
    else if (!std::strcmp(a, "--skip-bad-rows")) o.skip_bad_rows = 1;
    else if (!std::strcmp(a, "--decimal-comma") || !std::strcmp(a, "--decimal-point")) {
      int mark = a[10] == 'c' ? DECIMAL_COMMA : DECIMAL_POINT;
      if (o.decimal != DECIMAL_DETECT && o.decimal != mark)
        return *status = usage_error("import: --decimal-comma and --decimal-point exclude each other%s", ""), 0;
      o.decimal = mark;
    }
    else if (!std::strcmp(a, "--target") && has_value) o.targets.push_back(argv[++i]);
    else if (!std::strcmp(a, "--class") && has_value) o.classes.push_back(argv[++i]);
    else if (!std::strcmp(a, "--holdout") && has_value) {
      o.holdout = std::strtod(argv[++i], &end);
      if (*end || end == argv[i] || !(o.holdout >= 0 && o.holdout < 100))
        return *status = usage_error("--holdout takes a percentage from 0 to below 100, not \"%s\"", argv[i]), 0;
    } else if (!std::strcmp(a, "--seed") && has_value) {
      errno = 0;
      o.seed = std::strtoull(argv[++i], &end, 10);
      if (*end || end == argv[i] || errno || argv[i][0] == '-')
        return *status = usage_error("--seed takes a whole number, not \"%s\"", argv[i]), 0;
    } else if (!std::strcmp(a, "--delimiter") && has_value) {
      if (!parse_delimiter(argv[++i], &o.delimiter))
        return *status = usage_error("--delimiter takes , ; or tab, not \"%s\"", argv[i]), 0;
    } else if (a[0] == '-' && a[1]) {
      return *status = usage_error("import: unknown option or missing value: %s", a), 0;
    } else if (count < 2) {
      positional[count++] = a;
    } else {
      return *status = usage_error("import: too many arguments: %s", a), 0;
    }
  }
  if (count < 2) return *status = usage_error("import needs DATA and PROBLEM%s", ""), 0;
  o.data = positional[0];
  o.problem = positional[1];
  return 1;
}

// The plain arguments of export and classify: between `least` and `most`;
// `force` (null: not an option of the command) is set by --force.
static int positionals(int argc, char** argv, const char* command, int least, int most, const char** out, int* force,
                       int* status) {
  int count = 0;
  for (int i = 2; i < argc; i++) {
    if (force && !std::strcmp(argv[i], "--force")) {
      *force = 1;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1]) return *status = usage_error("unknown option: %s", argv[i]), 0;
    if (count == most) return *status = usage_error("too many arguments: %s", argv[i]), 0;
    out[count++] = argv[i];
  }
  if (count < least) return *status = usage_error("%s needs more arguments", command), 0;
  return 1;
}

static int run_command(int argc, char** argv) {
  const char* command = argv[1];
  if (wants_help(argc, argv)) {
    std::fputs(!std::strcmp(command, "import") ? import_help : !std::strcmp(command, "export") ? export_help
                                                                                                : classify_help,
               stdout);
    return 0;
  }
  int status = 0;
  ImportOptions o{nullptr, nullptr, {}, 0.0, 1, 0, 0, 0, 0};
  const char* args[3] = {nullptr, nullptr, nullptr};
  int force = 0;
  if (!std::strcmp(command, "import") && !parse_import(argc, argv, o, &status)) return status;
  if (!std::strcmp(command, "export") && !positionals(argc, argv, command, 1, 3, args, &force, &status)) return status;
  if (!std::strcmp(command, "classify") && !positionals(argc, argv, command, 2, 3, args, nullptr, &status))
    return status;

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
  if (!std::strcmp(command, "import")) {
    ok = run_import(o);
  } else if (!std::strcmp(command, "export")) {
    // export PROBLEM [WHICH] [OUT]: a second argument other than a file kind is OUT.
    const char* which = "chr";
    const char* out = args[2];
    if (args[1] && (!std::strcmp(args[1], "chr") || !std::strcmp(args[1], "cls") || !std::strcmp(args[1], "tst")))
      which = args[1];
    else if (args[1] && args[2])
      return usage_error("export: the file kind is chr, cls or tst, not \"%s\"", args[1]);
    else
      out = args[1];
    ok = run_export(args[0], which, out, force, results);
  } else {
    ok = run_classify(args[0], args[1], args[2], results);
  }
  if (!pf_close(results)) ok = 0;
  results = nullptr;
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  reset_utility();
  install_fatal_signal_handlers();  // an interrupted save leaves no temporary file
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc >= 2 && (!std::strcmp(argv[1], "import") || !std::strcmp(argv[1], "export") ||
                    !std::strcmp(argv[1], "classify")))
    return run_command(argc, argv);
  if (argc > 2) return usage_error("unknown command: %s", argv[1]);
  if (argc == 2 && argv[1][0] == '-') return usage_error("unknown option: %s", argv[1]);
  return run_utility_menu(argc == 2 ? argv[1] : nullptr);
}
