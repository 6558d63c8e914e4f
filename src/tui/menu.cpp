// Menus and list Panels: run_menu and the drawing of list lines.
//
// Sections: list drawing (analog buffer and bar graph, binary layout),
// positioning (show_line, show_last_page, first-letter search), run_menu.
#include "tui/menu.h"

#include <cctype>
#include <cstdio>

#include "platform/console.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"


// --- List drawing --------------------------------------------------------------------

static int line_row(const Panel* panel, int i) { return panel->top + 2 + (i - panel->first_visible); }

static int line_visible(const Panel* panel, int i) {
  return i >= panel->first_visible && i < panel->first_visible + panel->page_lines &&
         i < panel->item_count;
}

static int line_marked(const Panel* panel, int i) {
  return panel->item_marks && panel->item_marks[i];
}

// The value of line i, or NO_VALUE when the line has none.
static float line_value(const Panel* panel, int i) {
  if (!panel->item_values) return NO_VALUE;
  float v = panel->item_values[i];
  return v > NO_VALUE ? v : NO_VALUE;
}

static int interior_width(const Panel* panel) { return panel->right - panel->left - 1; }

// Interior columns `from` to `to` of screen row `row` as the window, the
// cursor on its first column.
static void row_window(const Panel* panel, int row, int from, int to) {
  con_window(panel->left + from, row, panel->left + to, row);
}

// The same columns for writing: the window takes one column more (the
// frame's, never written), because writing a one-row window's last cell
// would scroll the row away.
static void text_window(const Panel* panel, int row, int from, int to) {
  con_window(panel->left + from, row, panel->left + to + 1, row);
}

static void line_colour(Panel* panel, int i) {
  if (panel->all_emphasised || line_marked(panel, i))
    set_emphasis_colour(panel);
  else
    set_normal_colour(panel);
}

// The '►' pointer that marks the current line where no bar colour exists.
static void draw_pointer(Panel* panel, int i) {
  con_high_video();
  con_goto(2, 1);
  con_text_color(panel->emphasis_colour);
  if (video.reverse_video && line_marked(panel, i)) set_emphasis_colour(panel);
  con_putch(U'\u25BA');
}

// Number of bar cells for value v on line i: the share of the interior
// width that v takes of its characteristic's range, rounded.
static int bar_cells(const Panel* panel, int i, float v) {
  if (!panel->item_minimums || !panel->item_maximums) return 0;
  double lo = panel->item_minimums[i], hi = panel->item_maximums[i];
  if (!(hi > lo)) return 0;  // no range to scale into
  double x = v;
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  int width = interior_width(panel);
  int n = (int)((double)width * (x - lo) / (hi - lo) + 0.5);
  return n < 0 ? 0 : (n > width ? width : n);
}

// The line's text over a red bar of n cells, the rest in the text colour.
static void draw_bar(Panel* panel, int row, const char* text, int n) {
  int width = interior_width(panel);
  if (n < width && utf8_cells(text) > n) {
    text_window(panel, row, n + 1, width);
    write_cells(skip_cells(text, n), width - n);
  }
  con_text_background(4);
  row_window(panel, row, 1, n);
  con_clear();
  text_window(panel, row, 1, width);
  write_cells(text, n);
}


// Builds the text of an analog list line: the value column (or two blanks)
// and the item text.
static void analog_text(const Panel* panel, int i, char* out, size_t size) {
  float v = line_value(panel, i);
  int used;
  if (panel->show_values && v > NO_VALUE)
    used = std::snprintf(out, size, "  %*.*f  ", panel->value_width, panel->value_decimals, (double)v);
  else
    used = std::snprintf(out, size, "  ");
  const char* text = panel->items ? panel->items[i] : nullptr;
  if (text && used >= 0 && (size_t)used < size) std::snprintf(out + used, size - used, "%s", text);
}

void draw_list_line(Panel* panel, int i, int row) {
  if (row < 1 || row > SCREEN_ROWS || i < 0) return;
  int width = interior_width(panel);
  int current = i == panel->current;
  row_window(panel, row, 1, width);
  con_text_background(current && colour_mode() ? panel->bar_colour : panel->eff_background);
  con_clear();
  text_window(panel, row, 1, width);
  float v = line_value(panel, i);
  if constexpr (is_analog) {
    line_colour(panel, i);
    char text[512];
    analog_text(panel, i, text, sizeof text);
    if (panel->graph_on && panel->graph_capable && v > NO_VALUE && colour_mode() && !current) {
      int n = bar_cells(panel, i, v);
      if (n > 0) {
        draw_bar(panel, row, text, n);
        return;
      }
      write_cells(text, width);
      return;
    }
    write_cells(text, width);
    if (!colour_mode() && current) draw_pointer(panel, i);
  } else {
    if (video.reverse_video && line_marked(panel, i)) {
      set_emphasis_colour(panel);
      con_puts("  ");
    }
    if (!colour_mode() && current) draw_pointer(panel, i);
    con_goto(3, 1);
    line_colour(panel, i);
    char number[64];
    if (panel->show_values && v > NO_VALUE) {
      std::snprintf(number, sizeof number, "%*.*f  ", panel->value_width, panel->value_decimals,
                    (double)v);
      write_cells(number, width - con_where_x() + 1);
    }
    const char* text = panel->items ? panel->items[i] : nullptr;
    if (text) write_cells(text, width - con_where_x() + 1);
    if (!panel->show_values && v > NO_VALUE) {
      if (con_where_x() > 73) con_goto(73, 1);
      std::snprintf(number, sizeof number, " %*.*f", panel->value_width, panel->value_decimals,
                    (double)v);
      write_cells(number, width - con_where_x() + 1);
    }
  }
}

void redraw_list(Panel* panel) {
  con_text_background(panel->eff_background);
  con_window(panel->left + 1, panel->top + 1, panel->right - 1, panel->bottom - 1);
  con_clear();
  int end = panel->first_visible + panel->page_lines;
  if (end > panel->item_count) end = panel->item_count;
  for (int i = panel->first_visible; i < end; i++) draw_list_line(panel, i, line_row(panel, i));
}

void redraw_lines(Panel* panel, int old_line, int new_line) {
  if (line_visible(panel, old_line)) draw_list_line(panel, old_line, line_row(panel, old_line));
  if (line_visible(panel, new_line)) draw_list_line(panel, new_line, line_row(panel, new_line));
}

// --- Positioning ------------------------------------------------------------------------

void show_line(Panel* panel, int i) {
  panel->current = (int16_t)i;
  if (i < panel->page_lines) {
    panel->first_visible = 0;
  } else if (i + panel->page_lines <= panel->item_count) {
    panel->first_visible = (int16_t)i;
  } else {
    show_last_page(panel);
    panel->current = (int16_t)i;
  }
}

void show_last_page(Panel* panel) {
  int first = panel->item_count - panel->page_lines;
  if (first < 0) first = 0;
  if (first != panel->first_visible) {
    panel->first_visible = (int16_t)first;
    panel->current = (int16_t)first;
  }
}

static int begins_with(const char* text, int key) {
  return text && std::toupper((unsigned char)text[0]) == std::toupper(key);
}

// Returns the first line from `start` on, wrapping to 0, whose text begins
// with `key` (letters in either case); -1 when none does.
int find_by_letter(int start, const char* const* items, int count, int key) {
  if (!items || key < 1 || key > 255) return -1;
  if (start < 0) start = 0;
  for (int i = start; i < count; i++)
    if (begins_with(items[i], key)) return i;
  for (int i = 0; i < start && i < count; i++)
    if (begins_with(items[i], key)) return i;
  return -1;
}

// --- run_menu -------------------------------------------------------------------------------

// Scrolls the list rows of the window by one: down (a blank row enters at
// the top) or up (a blank row enters at the bottom).
static void scroll_list(Panel* panel, int down) {
  con_window(panel->left + 1, panel->top + 2, panel->right - 1, panel->bottom - 1);
  con_goto(1, 1);
  if (down)
    con_insert_line();
  else
    con_delete_line();
}

// Makes `line` current, redrawing the two lines when it is on screen and
// the whole list after bringing it there otherwise.
static void move_to(Panel* panel, int line) {
  int old = panel->current;
  if (line_visible(panel, line)) {
    panel->current = (int16_t)line;
    redraw_lines(panel, old, line);
  } else {
    show_line(panel, line);
    redraw_list(panel);
  }
}

static void key_up(Panel* panel) {
  int old = panel->current;
  if (panel->current > panel->first_visible) {
    panel->current--;
    redraw_lines(panel, old, panel->current);
  } else if (panel->first_visible > 0) {
    panel->first_visible--;
    scroll_list(panel, 1);
    panel->current--;
    redraw_lines(panel, old, panel->current);
  } else if (panel->wraps && panel->item_count > 0) {
    move_to(panel, panel->item_count - 1);
  }
}

static void key_down(Panel* panel, int end) {
  int old = panel->current;
  if (panel->current < end - 1) {
    panel->current++;
    redraw_lines(panel, old, panel->current);
  } else if (panel->current >= panel->item_count - 1) {
    if (panel->wraps && panel->item_count > 0) move_to(panel, 0);
  } else {
    panel->first_visible++;
    scroll_list(panel, 0);
    panel->current++;
    redraw_lines(panel, old, panel->current);
  }
}

static void key_page_up(Panel* panel) {
  if (panel->page_lines >= panel->item_count) {
    move_to(panel, 0);
    return;
  }
  int before = panel->first_visible;
  int first = before - (panel->page_lines - 1);
  if (first < 0) first = 0;
  panel->first_visible = (int16_t)first;
  if (first == before)
    panel->current = 0;
  else
    panel->current = (int16_t)(panel->current - (before - first));
  redraw_list(panel);
}

static void key_page_down(Panel* panel) {
  if (panel->page_lines >= panel->item_count) {
    if (panel->item_count > 0) move_to(panel, panel->item_count - 1);
    return;
  }
  int before = panel->first_visible;
  int first = before + (panel->page_lines - 1);
  if (first > panel->item_count - panel->page_lines) first = panel->item_count - panel->page_lines;
  if (first < 0) first = 0;
  panel->first_visible = (int16_t)first;
  if (first == before)
    panel->current = (int16_t)(panel->item_count - 1);
  else
    panel->current = (int16_t)(panel->current + (first - before));
  redraw_list(panel);
}

static void letter_search(Panel* panel, int key) {
  int j = find_by_letter(panel->current + 1, panel->items, panel->item_count, key);
  if (j < 0)
    beep(1);
  else
    move_to(panel, j);
}

// Keys that end the menu with their negated code for the caller to handle.
static int hands_back(int key) {
  switch (key) {
    case K_ESC: case K_HOME: case K_LEFT: case K_RIGHT: case K_END: case K_INS: case K_DEL:
      return 1;
    case K_F7: case K_F8:
      return !is_binary;  // the binary program has no max/min or graph keys
    default:
      return key >= K_F1 && key <= K_F9;
  }
}

// A printable key by the Panel's item-key mode: 1 when it ends the menu
// (pushed back for the line editor), 0 when handled here.
static int printable_key(Panel* panel, int key) {
  int edits = panel->key_mode == KEYS_ANY_EDIT ||
              (panel->key_mode == KEYS_NUMBER_EDIT && (key == '-' || key == '.' || (key >= '0' && key <= '9')));
  if (edits) {
    push_key(key);
    return 1;
  }
  if (panel->key_mode == KEYS_REFUSED)
    beep(1);
  else
    letter_search(panel, key);
  return 0;
}

// Returns the current line's index on Enter (or on a printable key handed
// to the line editor, which is pushed back), or the negated code of a key
// the caller handles. The Panel must be on the screen.
int run_menu(Panel* panel) {
  for (;;) {
    int end = panel->first_visible + panel->page_lines;
    if (end > panel->item_count) end = panel->item_count;
    int key = get_key();
    if (key == K_UP) {
      key_up(panel);
    } else if (key == K_DOWN) {
      key_down(panel, end);
    } else if (key == K_PGUP) {
      key_page_up(panel);
    } else if (key == K_PGDN) {
      key_page_down(panel);
    } else if (key == K_ENTER) {
      return panel->current;
    } else if (hands_back(key)) {
      return -key;
    } else if (key >= 32 && key <= 126) {
      if (printable_key(panel, key)) return panel->current;
    } else {
      beep(1);
    }
  }
}
