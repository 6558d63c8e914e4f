// Program entry: the command line, the first start-up steps shared by both
// runs, the batch run, and the problem load sequence that the shell, the
// factor editors and the operating-system services call. The interactive
// run itself lives in startup.cpp.
#include <cstdio>
#include <cstring>

#include "engine/model.h"
#include "engine/network_file.h"
#include "files/batch.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "shell/entry.h"
#include "shell/learn_command.h"
#include "shell/test_command.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"

static constexpr size_t NAME_MOST = sizeof shell.problem_name - 1;        // 8 characters
static constexpr size_t EXTENSION_MOST = sizeof shell.input_extension - 1; // 4 characters

// A file stem of the current directory: not empty, no '/', not "." or "..".
int safe_file_stem(const char* name) {
  if (!name || !*name) return 0;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  return std::strchr(name, '/') == nullptr;
}

// An extension is appended to the problem name as typed; it may be empty.
static int safe_extension(const char* extension) {
  return !*extension || safe_file_stem(extension);
}

static int ascii_equal_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    int x = (*a >= 'a' && *a <= 'z') ? *a - 32 : *a;
    int y = (*b >= 'a' && *b <= 'z') ? *b - 32 : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

// The keywords of the runs without a screen, compared without regard to case.
static int is_command_keyword(const char* word) {
  return ascii_equal_ignoring_case(word, "BATCH") || ascii_equal_ignoring_case(word, "LEARN") ||
         ascii_equal_ignoring_case(word, "TEST");
}

static void print_usage() {
  char text[1024];
  std::snprintf(text, sizeof text,
                "Usage: %1$s [PROBLEM [BATCH [IN-EXT [OUT-EXT]]]]\n"
                "\n"
                "  %1$s                 choose a problem on the screen\n"
                "  %1$s PROBLEM         open PROBLEM (files PROBLEM.fig, .chr, .cls, .net)\n"
                "  %1$s PROBLEM BATCH [IN-EXT [OUT-EXT]]\n"
                "                         classify every case of PROBLEM.in (or PROBLEM\n"
                "                         followed by IN-EXT) into PROBLEM.prn (or OUT-EXT),\n"
                "                         without a screen; exit status 0, or 1 after a\n"
                "                         message printed on standard output\n"
                "  %1$s --help | --version\n"
                "\n"
                "A problem name has at most 8 characters; its files are in the current\n"
                "directory.\n",
                version_word);
  write_stdout(text);
}

static void print_version() {
  char text[64];
  std::snprintf(text, sizeof text, "%s 3.1f\n", version_word);
  write_stdout(text);
}

// Shows the first 60 characters of a refused argument.
static const char* shown(const char* text, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%.60s", text);
  return buffer;
}

// Takes an extension argument shorter than 5 characters; a longer one is
// ignored. A path in it ends the run at its box.
static void take_extension(char* slot, const char* argument) {
  if (std::strlen(argument) > EXTENSION_MOST) return;
  if (!safe_extension(argument)) {
    char buffer[64];
    error_box("A file extension is added to the problem name:", shown(argument, buffer, sizeof buffer),
              "It cannot hold a '/' and cannot be \".\" or \"..\".", "");
  }
  std::strcpy(slot, argument);
}

// The batch run, and the learning and test runs: never returns.
[[noreturn]] static void batch_run(int argc, char** argv) {
  shell.batch_mode = 1;
  const char* name = argv[1];
  if (std::strlen(name) > NAME_MOST || !safe_file_stem(name)) {
    char buffer[64];
    error_box("A problem name names files in the current directory:", shown(name, buffer, sizeof buffer),
              "It has at most 8 characters, holds no '/' and is", " not \".\" or \"..\".");
    leave_program(1);  // the box has ended the run already
  }
  std::strcpy(shell.problem_name, name);
  if (ascii_equal_ignoring_case(argv[2], "LEARN")) leave_program(run_learn_command(argc - 3, argv + 3));
  const int test = ascii_equal_ignoring_case(argv[2], "TEST");
  if (test) std::strcpy(shell.input_extension, ".tst");
  if (argc > 3) take_extension(shell.input_extension, argv[3]);
  if (argc > 4) take_extension(shell.output_extension, argv[4]);
  if (test) leave_program(run_test_command(shell.input_extension, argc - 4));
  load_problem();  // every failure that matters ended the run at its box
  run_batch_classification(shell.input_extension, shell.output_extension);
  leave_program(0);
}

int velnor_main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    print_usage();
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    print_version();
    return 0;
  }
  delay_ms(1);
  for (int l = 0; l < 3; l++) model.allocated_units[l] = 0;
  pf_set_device_error_hook(critical_error_handler);
  if (argc >= 3 && is_command_keyword(argv[2])) batch_run(argc, argv);
  return run_interactive(argc, argv);
}

// Returns 1 when the problem was loaded with the default factors; 0 after
// the box that told why (load_status).
int load_problem() {
  set_default_factors();
  return reload_problem(0, 0);
}

// Loads the files of problem_name with the factors as they stand. Returns 1
// when loaded (a missing network file leaves it not learned); 0 after the
// box of the file that failed.
int reload_problem(int keep_limits, int hidden_nodes) {
  show_message("Loading...");
  shell.sample_case_count = 0;
  model.cases.case_count = 0;
  model.cases.oversize = 0;
  model.cases.contents = CONTENTS_SAMPLE;
  editors_panel.current = 0;
  editors_panel.first_visible = 0;
  if (!read_configuration(keep_limits, hidden_nodes)) {
    config.definition_lines = 0;
    return 0;
  }
  model.layer_units[0]++;
  model.layer_units[2]++;
  config.factor_table[FACTOR_HIDDEN_NODES] = model.layer_units[1];
  compute_hidden_units();
  if (!shell.batch_mode && !read_cases(".chr")) {
    shell.sample_case_count = 0;
    model.cases.case_count = 0;
    return 0;
  }
  shell.sample_case_count = model.cases.case_count;
  if (!allocate_model(2)) return 0;
  if (!load_network()) model.learned = 0;
  return 1;
}
