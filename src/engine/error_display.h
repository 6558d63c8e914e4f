// Learning error statistics: the histogram, the status line and the two
// advanced-options screens.
#pragma once
struct Panel;

void error_histogram(int during_learning);
void show_learning_status();
void show_error_summary(Panel* panel);
void show_case_errors(Panel* panel);
