// The case editor: sample cases and classification cases.
#pragma once
struct Panel;

enum CaseEditorMode { SAMPLE_MODE = 0, CLASSIFICATION_MODE = 1 };

void edit_cases(Panel* panel, int mode);
void classify_displayed_case(int show);
void load_case_values(int k);
void store_case_values(int k);
