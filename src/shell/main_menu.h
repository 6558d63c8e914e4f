// The main menu loop and its command dispatch.
#pragma once

// How far the problem must be for a command (check_prerequisites); each
// level includes those before it.
enum Prerequisite {
  NEEDS_DEFINITIONS = 1,      // characteristic definitions
  NEEDS_SAMPLE_CASES = 2,     // sample cases
  NEEDS_LEARNING = 3,         // a learned network
  NEEDS_CASES_TO_CLASSIFY = 4,  // cases in memory to classify
};

void main_menu();
// Returns 1 when the problem is far enough for a command of `level`; else 0
// after the reason on the message line and one beep.
int check_prerequisites(Prerequisite level);
// Returns 1 when the sample cases are in memory; 0 after the reader's box.
int ensure_sample_cases();
// Returns 1 when the classification cases are in memory; 0 after the reader's box.
int ensure_classification_cases();
void clear_case_copy();
