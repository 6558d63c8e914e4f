// Small helpers for the toolkit's screen tests: scripted keys, and cells of
// the headless screen read back as text and attributes.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"

// Appends key codes to the headless key script.
inline void script_keys(std::initializer_list<int> codes) {
  std::vector<int> v(codes);
  kb_script(v.data(), (int)v.size());
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += (char)c;
  } else if (c < 0x800) {
    out += (char)(0xC0 | (c >> 6));
    out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += (char)(0xE0 | (c >> 12));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  } else {
    out += (char)(0xF0 | (c >> 18));
    out += (char)(0x80 | ((c >> 12) & 0x3F));
    out += (char)(0x80 | ((c >> 6) & 0x3F));
    out += (char)(0x80 | (c & 0x3F));
  }
}

// `count` cells of screen row `row` from column `column`, as UTF-8.
inline std::string cells_text(int column, int row, int count) {
  std::string out;
  for (int x = column; x < column + count; x++) append_utf8(out, con_cell(x, row).ch);
  return out;
}

inline unsigned attr_at(int column, int row) { return con_cell(column, row).attr; }
inline unsigned background_at(int column, int row) { return (con_cell(column, row).attr >> 4) & 7; }
inline unsigned foreground_at(int column, int row) { return con_cell(column, row).attr & 15; }

// An attribute byte from its colours.
constexpr unsigned attr_of(unsigned foreground, unsigned background) {
  return (background << 4) | foreground;
}
