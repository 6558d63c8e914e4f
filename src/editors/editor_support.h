// Small helpers shared by the definitions editor, the case editor and the
// duplicate check: the list rows, keeping the list cursor inside the list,
// and the scanning of typed numbers. Where the separator line is and how a
// case row is addressed belong to the loaded problem (problem/model.h).
#pragma once
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "problem/model.h"
#include "problem/config.h"
#include "tui/screen.h"
#include "variant/variant.h"

// The editors' list shows the definition lines of the loaded problem: their
// names, marks and values in the problem's value format, and (for the bar
// graph) the range of each characteristic.
inline void show_problem_lines(Panel* panel) {
  panel->items = config.names;
  panel->item_marks = config.line_marks;
  panel->item_values = config.line_values;
  panel->value_width = config.value_width;
  panel->value_decimals = config.value_decimals;
  panel->item_minimums = config.minimums;
  panel->item_maximums = config.maximums;
}

// Screen row of list line i while it is visible, or 0 when it is scrolled away.
inline int list_row(const Panel* panel, int i) {
  if (i < panel->first_visible || i >= panel->first_visible + panel->page_lines) return 0;
  return panel->top + 2 + i - panel->first_visible;
}

// Brings `current` and `first_visible` back into a list whose length changed.
inline void keep_cursor_in_list(Panel* panel) {
  if (panel->item_count <= 0) {
    panel->current = 0;
    panel->first_visible = 0;
    return;
  }
  if (panel->current >= panel->item_count) panel->current = static_cast<int16_t>(panel->item_count - 1);
  if (panel->current < 0) panel->current = 0;
  if (panel->first_visible > panel->current) panel->first_visible = panel->current;
  if (panel->current >= panel->first_visible + panel->page_lines)
    panel->first_visible = static_cast<int16_t>(panel->current - panel->page_lines + 1);
  if (panel->first_visible < 0) panel->first_visible = 0;
}

// Reads a real at the front of `text` the way the "%f" scan format does
// for the characters the value fields allow ("-0123456789."): an optional
// '-', digits with at most one '.', at least one digit. Returns 1 and sets
// *value when a number was read; 0 for text such as "", "-" or ".".
inline int scan_real(const char* text, float* value) {
  const char* end = text + std::strlen(text);
  float v = 0.0f;
  std::from_chars_result r = std::from_chars(text, end, v, std::chars_format::fixed);
  if (r.ptr == text) return 0;
  if (r.ec == std::errc::result_out_of_range) return 0;
  *value = v;
  return 1;
}

// Reads an unsigned number at the front of `text` ("%lu"); digits only.
// Numbers too large for 64 bits are taken as the largest one.
inline int scan_count(const char* text, uint64_t* value) {
  const char* end = text + std::strlen(text);
  uint64_t v = 0;
  std::from_chars_result r = std::from_chars(text, end, v);
  if (r.ptr == text) return 0;
  if (r.ec == std::errc::result_out_of_range) v = UINT64_MAX;
  *value = v;
  return 1;
}
