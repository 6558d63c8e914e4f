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

void reset_editor_state();  // tests

void edit_definitions(Panel* panel);
// After a committed edit of line i: pushes the cursor moves to the next or
// previous characteristic, over the separator line.
void auto_advance(int line);
