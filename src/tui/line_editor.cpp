// The line editor: every typed input of the program is edited here, in a
// one-row field, in place in the caller's buffer.
#include "tui/line_editor.h"

#include <cstring>

#include "platform/console.h"
#include "tui/boxes.h"
#include "tui/screen.h"

LineEditorState line_editor = {.insert_mode = 0};

void reset_line_editor() { line_editor.insert_mode = 0; }

// The edit in progress. The field covers screen columns `column` to
// column + max - 1 of `row`; the window is one column wider so that the
// cursor can stand after the last character.
struct LineEdit {
  char* text;     // the caller's buffer, max + 1 bytes
  int max;        // maximum length
  int length;     // characters in the buffer, 0 .. max
  int cursor;     // position p, 0 .. length
  int row;        // screen row of the field
  int column;     // screen column of the field's first cell
  int right;      // screen column of the window's last cell (the cursor column)
};

static void field_window(const LineEdit* e, int wide) {
  int right = wide ? e->right : e->right - 1;
  if (right < e->column) right = e->column;  // an empty field still has its cursor cell
  con_window(e->column, e->row, right, e->row);
}

// Writes text[from .. length) at its place, then `blanks` blank cells.
static void redraw_from(const LineEdit* e, int from, int blanks) {
  con_goto(from + 1, 1);
  for (int i = from; i < e->length; i++) con_putch((unsigned char)e->text[i]);
  for (int i = 0; i < blanks; i++) con_putch(U' ');
}

static int typable(int key, const char* allowed) {
  if (key < 32 || key > 126) return 0;
  return !allowed || std::strchr(allowed, key) != nullptr;
}

static void type_character(LineEdit* e, int c) {
  if (line_editor.insert_mode) {
    if (e->length >= e->max) {
      beep(1);
      return;
    }
    std::memmove(e->text + e->cursor + 1, e->text + e->cursor, (size_t)(e->length - e->cursor));
    e->text[e->cursor] = (char)c;
    e->length++;
    redraw_from(e, e->cursor, 0);
    e->cursor++;
    return;
  }
  if (e->cursor == e->length) {
    if (e->length >= e->max) {
      beep(1);
      return;
    }
    e->length++;
  }
  e->text[e->cursor] = (char)c;
  con_goto(e->cursor + 1, 1);
  con_putch((char32_t)c);
  e->cursor++;
}

static void remove_at(LineEdit* e, int at) {
  std::memmove(e->text + at, e->text + at + 1, (size_t)(e->length - at - 1));
  e->length--;
  redraw_from(e, at, 1);
}

// Acts on one key. Returns -1 to go on editing, else the result.
static int edit_key(LineEdit* e, int key, const char* allowed, int arrow_exit) {
  switch (key) {
    case K_ENTER:
      return 1;
    case K_ESC:
      e->length = 0;
      return 0;
    case K_UP:
    case K_DOWN:
      if (arrow_exit) return 1;
      beep(1);
      break;
    case K_LEFT:
      if (e->cursor > 0) e->cursor--;
      break;
    case K_RIGHT:
      if (e->cursor < e->length) e->cursor++;
      break;
    case K_HOME:
      e->cursor = 0;
      break;
    case K_END:
      e->cursor = e->length;
      break;
    case K_INS:
      line_editor.insert_mode = !line_editor.insert_mode;
      set_insert_cursor(line_editor.insert_mode);
      break;
    case K_F2:
      e->length = e->cursor = 0;
      field_window(e, 0);
      con_clear();
      field_window(e, 1);
      break;
    case K_BACKSPACE:
      if (e->cursor > 0) {
        e->cursor--;
        remove_at(e, e->cursor);
      }
      break;
    case K_DEL:
      if (e->cursor < e->length) remove_at(e, e->cursor);
      break;
    default:
      if (typable(key, allowed))
        type_character(e, key);
      else
        beep(1);
  }
  return -1;
}

// Returns 1 when the edit ended with Enter (or Up or Down with `arrow_exit`;
// keyboard.last_key tells which), 0 with Esc, which leaves the buffer empty.
int edit_line(char* buffer, const char* allowed, int max, int row, int column, int field_colour,
              int arrow_exit) {
  LineEdit e{};
  e.text = buffer;
  e.row = row;
  e.column = column ? column : con_where_x();
  // A field that would run off the screen is shortened to end on column 79,
  // leaving column 80 for the cursor after its last character.
  if (max > SCREEN_COLUMNS - e.column) max = SCREEN_COLUMNS - e.column;
  if (max < 0) max = 0;
  e.max = max;
  e.right = e.column + max;
  e.length = (int)std::strlen(buffer);
  if (e.length > max) e.length = max;
  buffer[e.length] = '\0';
  e.cursor = e.length;

  con_text_background(colour_mode() ? field_colour : 7);
  con_low_video();
  field_window(&e, 0);
  con_clear();
  set_insert_cursor(line_editor.insert_mode);
  field_window(&e, 1);
  redraw_from(&e, 0, 0);

  int result;
  do {
    con_goto(e.cursor + 1, 1);
    result = edit_key(&e, get_key(), allowed, arrow_exit);
    buffer[e.length] = '\0';
  } while (result < 0);

  set_cursor_shape(video.normal_cursor_shape);
  set_cursor_shape(video.hidden_cursor_shape);
  return result;
}
