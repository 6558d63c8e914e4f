// The main menu loop and its command dispatch.
#pragma once

void main_menu();
int check_prerequisites(int level);
int ensure_sample_cases();
int ensure_classification_cases();
void clear_case_copy();
