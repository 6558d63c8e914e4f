// The line editor: all typed input of the program.
#pragma once
#include <cstdint>

// The line editor's state that outlives one edit.
struct LineEditorState {
  int16_t insert_mode;  // Ins toggles; survives from one edit to the next (starts off)
};
extern LineEditorState line_editor;

void reset_line_editor();  // insert mode off

// Edits `buffer` in place in a one-row field; 1 on Enter (or Up/Down with
// arrow_exit), 0 on Esc (buffer emptied). `allowed` null allows every
// printable character; column 0 means the current cursor column.
int edit_line(char* buffer, const char* allowed, int max, int row, int column, int field_colour, int arrow_exit);

// The key line shown while a line is edited.
inline constexpr const char* edit_key_line =
    "Esc-end edit   \u2192\u2190-cursor   Enter-change   Ins-mode   Del-chars   F2-clear";
