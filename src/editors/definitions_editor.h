// The characteristic definitions editor ("Define Characteristics").
#pragma once
#include <cstdint>
#include "variant/variant.h"
struct Panel;

struct EditorState {
  int16_t definitions_changed;  // set when a definition was changed; cleared by the main menu
  int16_t cases_changed;        // set when cases (or their columns) changed; cleared by the main menu
  int16_t show_function_keys;   // F1: which key line the editors show
  char copy_name[76];           // definition copy buffer: name,
  float copy_minimum;           //   minimum
  float copy_maximum;           //   and maximum (analog)
};
extern EditorState editor;

void reset_editor_state();  // the editors' state back to its start values

void edit_definitions(Panel* panel);
// After a committed edit of line i: pushes the cursor moves to the next or
// previous characteristic, over the separator line.
void auto_advance(int line);

// The list operations behind Ins, Del and the blank last line. Each keeps
// the definition list, the two groups (layer_units[0] and [2]), the Panel's
// item count and the value slots of every case in memory in step, and sets
// the flags as the editor does. They show nothing.
// Inserts a blank characteristic before `line` (at the end of the defining
// group when `line` is the separator). Returns 1, or 0 when no name could be
// allocated or the list is full (nothing changed).
int insert_definition(Panel* panel, int line);
// Deletes `line`, which must not be the separator line.
void delete_definition(Panel* panel, int line);
// Appends a blank classifying line. Returns 1, or 0 when its name could not
// be allocated or the list is full (nothing changed). Sets no flag.
int append_blank_definition(Panel* panel);
