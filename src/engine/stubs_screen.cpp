// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "engine/learning_screen.h"
#include "engine/error_display.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

int32_t pending_seconds;

int learn_cases(Panel* panel) { return 0; }
uint32_t tick_count(int reset) { return 0; }
void error_histogram(int during_learning) {}
void show_learning_status() {}
void show_error_summary(Panel* panel) {}
void show_case_errors(Panel* panel) {}
