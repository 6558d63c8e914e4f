// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "shell/entry.h"
#include "shell/main_menu.h"
#include "shell/problem.h"
#include "shell/advanced.h"
#include "shell/os_services.h"
#include "shell/factor_editors.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

const char* prompt_key_line;

void main_menu() {}
int check_prerequisites(int level) { return 0; }
int ensure_sample_cases() { return 0; }
int ensure_classification_cases() { return 0; }
void clear_case_copy() {}
int change_problem(int release_current) { return 0; }
int ask_problem_name(char* name) { return 0; }
const char* choose_problem_file() { return nullptr; }
void clear_problem() {}
void advanced_options(Panel* panel) {}
void show_memory() {}
void run_shell() {}
int change_directory() { return 0; }
int run_program(int mode, const char* program, const char* argument) { return 0; }
void edit_network_factors(Panel* panel) {}
void edit_hardware_factors(Panel* panel) {}
int run_interactive(int argc, char** argv) { return 0; }
