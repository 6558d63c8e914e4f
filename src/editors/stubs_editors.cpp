// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "editors/definitions_editor.h"
#include "editors/case_editor.h"
#include "editors/duplicates.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

EditorState editor;

void reset_editor_state() {}
void edit_definitions(Panel* panel) {}
void auto_advance(int line) {}
void edit_cases(Panel* panel, int mode) {}
void classify_displayed_case(int show) {}
void load_case_values(int k) {}
void store_case_values(int k) {}
void check_duplicates(Panel* panel) {}
