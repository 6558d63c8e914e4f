// Program entry: the command line, the first start-up steps shared by both
// runs, the batch run, and the problem load sequence that the shell, the
// factor editors and the operating-system services call. The interactive
// run itself lives in startup.cpp.
#include <cstdio>
#include <cstring>

#include "engine/model_memory.h"
#include "files/batch.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "platform/fatal_signals.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/command_output.h"
#include "shell/entry.h"
#include "shell/learn_command.h"
#include "shell/test_command.h"
#include "shell/validate_command.h"
#include "shell/handover.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"

static constexpr size_t NAME_MOST = sizeof config.problem_name - 1;        // 8 characters
static constexpr size_t EXTENSION_MOST = sizeof shell.input_extension - 1; // 4 characters

// A control character (C0, DEL, or C1 written in UTF-8) would act on the
// terminal when the name is shown.
static int has_control_character(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) return 1;
    if (p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) return 1;
  }
  return 0;
}

// A piece of a file name of the current directory: no '/', not "." or "..",
// no control character.
static int safe_name_part(const char* text) {
  if (std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0) return 0;
  return std::strchr(text, '/') == nullptr && !has_control_character(text);
}

int safe_file_stem(const char* name) {
  return name && *name && name[0] != '-' && safe_name_part(name);
}

int usable_extension(const char* extension) {
  return std::strlen(extension) <= EXTENSION_MOST && (!*extension || safe_name_part(extension));
}

const char* printable_name(const char* text, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%.60s", text);
  for (char* p = buffer; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (c < 0x20 || c == 0x7F) *p = '?';
    if (c == 0xC2 && (unsigned char)p[1] >= 0x80 && (unsigned char)p[1] <= 0x9F) p[0] = p[1] = '?';
  }
  return buffer;
}

void problem_name_box(const char* name) {
  char buffer[64];
  error_box("A problem name names files in the current directory:", printable_name(name, buffer, sizeof buffer),
            "It has at most 8 characters, holds no '/' and no control",
            "character, never begins with '-' and is not \".\" or \"..\".");
}

// Writes the usage with `write`; returns what that returned.
static int print_usage(int (*write)(const char*)) {
  char text[6144];
  std::snprintf(text, sizeof text,
                "Usage: %1$s [PROBLEM [BATCH [IN-EXT [OUT-EXT]] | LEARN [OPTIONS] | TEST [EXT] [--json]\n"
                "                         | VALIDATE [--folds K] [OPTIONS]]]\n"
                "\n"
                "  %1$s                 choose a problem on the screen\n"
                "  %1$s PROBLEM         open PROBLEM (files PROBLEM.fig, .chr, .cls, .net)\n"
                "  %1$s PROBLEM BATCH [IN-EXT [OUT-EXT]]\n"
                "                         classify every case of PROBLEM.in (or PROBLEM\n"
                "                         followed by IN-EXT) into PROBLEM.prn (or OUT-EXT),\n"
                "                         without a screen; exit status 0, or 1 after a\n"
                "                         message printed on standard output\n"
                "  %1$s PROBLEM LEARN [OPTIONS]\n"
                "                         learn the sample cases of PROBLEM without a screen,\n"
                "                         as \"Learn the sample cases\" does, and save PROBLEM.net;\n"
                "                         Ctrl-C, SIGTERM and SIGHUP end it after the current\n"
                "                         event. Progress on standard error when it is a\n"
                "                         terminal; the report and the saved network's results\n"
                "                         on the sample cases (and on PROBLEM.tst) on standard\n"
                "                         output. Exit status 0 when every case is learned or\n"
                "                         the validation watch ended it, 3 when ended early (the\n"
                "                         network is saved), 2 for a usage error, 1 on any other\n"
                "                         error. Options (--option=value works too):\n"
                "      --events N           end right after learning event N (counting earlier runs)\n"
                "      --seconds S          end at the first refresh after S seconds\n"
                "      --hidden N[,N...]    hidden nodes, 0 to 32767 (0: the default rule)\n"
                "      --rate R[,R...]      learning rate, 0.01 to 1.0\n"
                "      --momentum M[,M...]  momentum, 0.0 to 0.9\n"
                "      --threshold T        learning threshold, 0.0 to 3.0\n"
                "      --order rotate|random  presentation order\n"
                "      --seed N             new weights from the random generator started at N\n"
                "      --validate P         set P %% of the sample cases aside and keep the network\n"
                "                           that does best on them after each pass\n"
                "      --patience K         passes without a better network that end it (100)\n"
                "      --tries K            K runs from the seeds N, N+1, ... on the cores; the best\n"
                "                           is saved (each factor listed is tried with every seed)\n"
                "      --log FILE           a CSV line per refresh and per pass\n"
                "  %1$s PROBLEM TEST [EXT] [--json]\n"
                "                         classify the test cases of PROBLEM.tst (or PROBLEM\n"
                "                         followed by EXT; the sample-case format, with the\n"
                "                         true classifying values) as a batch run does and\n"
                "                         report how many are right: accuracy, confusion\n"
                "                         matrix, precision and recall, or the mean absolute\n"
                "                         and root mean square errors; --json gives one JSON\n"
                "                         object. Exit status 0, 2 for a usage error, 1 on\n"
                "                         any other error\n"
                "  %1$s PROBLEM VALIDATE [--folds K] [OPTIONS]\n"
                "                         cross-validate the sample cases: K folds (5), drawn\n"
                "                         by --seed within each class, learned side by side on\n"
                "                         the cores with the options of LEARN, each judged on\n"
                "                         its own fold; changes no file. Exit status 0, 3 when\n"
                "                         a signal ended the runs early, 2, 1 as above\n"
                "  %1$s -h | --help | --version\n"
                "\n"
                "The keywords BATCH, LEARN, TEST and VALIDATE may be written in any case. LEARN,\n"
                "TEST and VALIDATE write their errors on standard error, after \"%1$s: \".\n"
                "A problem name has at most 8 characters and does not begin with '-'; its\n"
                "files are in the current directory. An extension has at most 4 characters\n"
                "and is added to the name exactly as typed, dot included. Any other option,\n"
                "a second argument that is none of the keywords, or more arguments than a\n"
                "run takes give this text on standard error and exit status 2, and nothing\n"
                "is opened. The screen needs a terminal whose type (TERM) can place the\n"
                "cursor; the runs with a keyword need no terminal.\n",
                version_word);
  return write(text);
}

// Returns the exit status: 1 when the text could not be written.
static int print_version() {
  char text[64];
  std::snprintf(text, sizeof text, "%s 3.1f\n", version_word);
  return print_for_exit(text);
}

// Takes an extension argument; one that cannot be used (too long, a path,
// a control character) ends the run at its box before any file is opened.
static void take_extension(char* slot, const char* argument) {
  if (!usable_extension(argument)) {
    char buffer[64];
    error_box("A file extension is added to the problem name:", printable_name(argument, buffer, sizeof buffer),
              "It has at most 4 characters, holds no '/' and no control",
              "character and is not \".\" or \"..\".");
  }
  std::strcpy(slot, argument);
}

// A command line we cannot take: the reason, then the usage, on standard
// error; status 2.
static int usage_error(const char* reason) {
  char text[320];
  std::snprintf(text, sizeof text, "%s: %s\n\n", version_word, reason);
  write_stderr(text);
  print_usage(write_stderr);
  return 2;
}

// The runs without a screen. Each gets the arguments after its keyword (the
// problem name is set) and returns the exit status.
static int batch_keyword_run(int argc, char** argv) {
  if (argc > 0) take_extension(shell.input_extension, argv[0]);
  if (argc > 1) take_extension(shell.output_extension, argv[1]);
  load_problem();  // every failure that matters ended the run at its box
  run_batch_classification(shell.input_extension, shell.output_extension);
  return 0;
}

static int learn_keyword_run(int argc, char** argv) { return run_learn_command(argc, argv); }

static int test_keyword_run(int argc, char** argv) { return run_test_command(argc, argv); }

static int validate_keyword_run(int argc, char** argv) { return run_validate_command(argc, argv); }

// The keywords that may stand second, compared without regard to case;
// `most` is how many arguments may follow it (-1: its run checks them).
struct KeywordRun {
  const char* word;
  int most;
  int (*run)(int argc, char** argv);
};
static const KeywordRun keyword_runs[] = {
    {"BATCH", 2, batch_keyword_run},
    {"LEARN", -1, learn_keyword_run},
    {"TEST", -1, test_keyword_run},
    {"VALIDATE", -1, validate_keyword_run},
};

static const KeywordRun* keyword_run(const char* word) {
  for (const KeywordRun& k : keyword_runs)
    if (ascii_equal_ignoring_case(word, k.word)) return &k;
  return nullptr;
}

// The batch run, and the learning and test runs: never returns.
[[noreturn]] static void batch_run(const KeywordRun& keyword, int argc, char** argv) {
  set_batch_mode(1);
  // LEARN and TEST keep standard output for their reports.
  if (keyword.run != batch_keyword_run) errors_to_standard_error();
  const char* name = argv[1];
  if (std::strlen(name) > NAME_MOST || !safe_file_stem(name)) {
    problem_name_box(name);
    leave_program(1);  // the box has ended the run already
  }
  std::strcpy(config.problem_name, name);
  leave_program(keyword.run(argc - 3, argv + 3));
}

static int is_option(const char* argument, const char* short_name, const char* long_name) {
  return (short_name && std::strcmp(argument, short_name) == 0) || std::strcmp(argument, long_name) == 0;
}

int velnor_main(int argc, char** argv) {
  if (argc >= 2 && is_option(argv[1], "-h", "--help")) return print_usage(print_for_exit);
  if (argc >= 2 && is_option(argv[1], nullptr, "--version")) return print_version();
  char reason[256], shown[64];
  if (argc >= 2 && argv[1][0] == '-') {
    std::snprintf(reason, sizeof reason, "unknown option '%s'", printable_name(argv[1], shown, sizeof shown));
    return usage_error(reason);
  }
  const KeywordRun* keyword = argc >= 3 ? keyword_run(argv[2]) : nullptr;
  if (argc >= 3 && !keyword) {
    size_t n = (size_t)std::snprintf(reason, sizeof reason, "unknown keyword '%s'; the keywords are",
                                     printable_name(argv[2], shown, sizeof shown));
    for (const KeywordRun& k : keyword_runs)
      if (n < sizeof reason) n += (size_t)std::snprintf(reason + n, sizeof reason - n, " %s", k.word);
    return usage_error(reason);
  }
  if (keyword && keyword->most >= 0 && argc - 3 > keyword->most) {
    std::snprintf(reason, sizeof reason, "%s takes at most %d arguments: '%s' is one too many", keyword->word,
                  keyword->most, printable_name(argv[3 + keyword->most], shown, sizeof shown));
    return usage_error(reason);
  }
  reset_program();
  delay_ms(1);
  pf_set_device_error_hook(critical_error_handler);
  install_fatal_signal_handlers();  // an interrupted save leaves no temporary file
  if (keyword) batch_run(*keyword, argc, argv);
  return run_interactive(argc, argv);
}

// Returns 1 when the problem was loaded with the default factors; 0 after
// the box that told why (load_status).
int load_problem() {
  set_default_factors();
  return reload_problem(0, 0);
}

// The first steps of a load: the case counters reset, a change of the
// problem's files cut short finished or undone, the configuration file read
// (or handed over to the program it belongs to), the layers sized. Returns
// 1, or 0 after the box of the recovery or of the configuration file.
int load_definitions(int keep_limits, int hidden_nodes) {
  show_message("Loading...");
  shell.sample_case_count = 0;
  model.cases.case_count = 0;
  model.cases.oversize = 0;
  model.cases.contents = CONTENTS_SAMPLE;
  editors_panel.current = 0;
  editors_panel.first_visible = 0;
  // A forced import cut short by a kill is finished or undone before any file is read.
  if (!recover_problem_files(config.problem_name) || !read_configuration(keep_limits, hidden_nodes)) {
    if (hand_over_request.program) hand_over_to_other_program();
    config.definition_lines = 0;
    return 0;
  }
  model.layer_units[0]++;
  model.layer_units[2]++;
  config.factor_table[FACTOR_HIDDEN_NODES] = model.layer_units[1];
  compute_hidden_units();
  return 1;
}

// Loads the files of problem_name with the factors as they stand. Returns 1
// when loaded (a missing network file leaves it not learned); 0 after the
// box of the file that failed.
int reload_problem(int keep_limits, int hidden_nodes) {
  if (!load_definitions(keep_limits, hidden_nodes)) return 0;
  if (!shell.batch_mode && !read_cases(".chr")) {
    shell.sample_case_count = 0;
    model.cases.case_count = 0;
    return 0;
  }
  shell.sample_case_count = model.cases.case_count;
  if (!allocate_model(2)) return model_memory_box();
  config.load_status = LOAD_OK;
  if (!load_network()) model.learned = 0;
  // A network file that exists but cannot be read is not a missing one: the
  // problem is not loaded, so that no learning run replaces the file.
  return config.load_status != LOAD_FAILED;
}
