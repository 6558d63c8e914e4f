// Helpers for the tests of the problem files: message boxes answered from
// the key script and read back from the headless screen, and the files of
// a directory.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "velnor_test.h"

namespace files_test {

// Runs `op` with `keys` ("\x1b" Esc, "\r" Enter, one per box) in the key
// script; returns the screen as it stands afterwards (a box stays drawn
// until something covers it) and stores what `op` returned. Every scripted
// key must have been used: a box that did not appear fails the test.
template <class Op>
std::string screen_after(const char* keys, Op op, int* result = nullptr) {
  kb_script_clear();
  kb_script_text(keys);
  con_window(1, 1, 80, 25);
  con_clear();
  int r = op();
  if (result) *result = r;
  EXPECT_EQ(kb_script_left(), 0) << "a box that was expected did not appear";
  kb_script_clear();
  return screen_text();
}

// As screen_after, for an operation that may or may not show a box:
// *boxed tells whether the keys were used.
template <class Op>
std::string screen_if_box(const char* keys, Op op, int* result, int* boxed) {
  kb_script_clear();
  kb_script_text(keys);
  con_window(1, 1, 80, 25);
  con_clear();
  *result = op();
  *boxed = kb_script_left() == 0;
  kb_script_clear();
  return screen_text();
}

inline bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Names in the working directory other than `keep` (left-over temporary files).
inline std::vector<std::string> other_files(const std::vector<std::string>& keep) {
  std::vector<std::string> others;
  for (const std::string& name : list_directory(".")) {
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (!kept) others.push_back(name);
  }
  return others;
}

}  // namespace files_test
