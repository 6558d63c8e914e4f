// The case editor: sample cases and classification cases.
#pragma once
struct Panel;

enum CaseEditorMode { SAMPLE_MODE = 0, CLASSIFICATION_MODE = 1 };

void edit_cases(Panel* panel, int mode);
void classify_displayed_case(int show);

// The row moves behind Ins and Del, also used by the tests.
// Opens an empty row (every slot 0) at k; later rows move one place towards
// the end. Returns 1, or 0 when the CaseStore is full (nothing changed).
int insert_case(int k);
// Removes row k; later rows move one place towards the start.
void delete_case(int k);
