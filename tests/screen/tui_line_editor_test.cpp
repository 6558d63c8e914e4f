// The line editor: its key table in overtype and insert mode, allowed
// sets, arrow exit, the pushed-back first key and the field on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "velnor_test.h"

namespace {

// Checks edit_line by scripting keys, running one edit on a buffer, and comparing the result, the
// text, the beeps and the screen cells. The call takes the buffer, the allowed characters, the
// greatest length, the row, the column, the field colour and the arrow-exit flag. Column 0 puts
// the field right after the message just shown, so show_message must come first in that case. The
// insert mode lives in line_editor and outlasts an edit, which is why each test resets the state.
class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
};

// One edit from start to end. The keys must be used up exactly: the last one has to end the edit,
// since the test also checks that none are left.
struct EditCase {
  const char* name;
  const char* initial;
  // Null admits every printable character; otherwise only the characters in the string can be
  // typed. Editing keys work in both cases.
  const char* allowed;
  // The field's limit in characters; longer initial text is cut to it on entry.
  int max;
  int insert;      // insert_mode on entry
  // Nonzero lets Up and Down end the edit with result 1; with zero they only beep.
  int arrow_exit;
  std::vector<int> keys;
  // 1 when the text is accepted, 0 after Esc, which also empties the buffer.
  int result;
  const char* text;  // buffer afterwards
  int beeps;
  int insert_after;
};

// Has no '-', so a minus sign is refused with a beep just like a letter.
const char* const digits = "0123456789.";

TEST_F(LineEditorTest, KeyTable) {
  // The cursor starts behind the last character. In "abde" two Lefts put it on 'd', so an inserted
  // 'c' gives "abcde"; in "abcd" the same two Lefts put it on 'c', so Backspace removes 'b'.
  const EditCase cases[] = {
      {"enter keeps the text", "abc", nullptr, 8, 0, 0, {K_ENTER}, 1, "abc", 0, 0},
      {"overtype inside a full field replaces", "abcde", nullptr, 5, 0, 0,
       {K_HOME, 'x', 'y', K_ENTER}, 1, "xycde", 0, 0},
      {"overtype at the end of a full field beeps", "abcde", nullptr, 5, 0, 0,
       {'z', K_ENTER}, 1, "abcde", 1, 0},
      {"overtype appends at the end", "ab", nullptr, 5, 0, 0, {'c', K_ENTER}, 1, "abc", 0, 0},
      {"insert in a full field beeps anywhere", "abcde", nullptr, 5, 1, 0,
       {K_HOME, 'x', K_RIGHT, K_RIGHT, 'y', K_END, 'z', K_ENTER}, 1, "abcde", 3, 1},
      {"insert moves the rest right", "abde", nullptr, 5, 1, 0,
       {K_LEFT, K_LEFT, 'c', K_ENTER}, 1, "abcde", 0, 1},
      {"esc empties the buffer", "hello", nullptr, 8, 0, 0, {'x', K_ESC}, 0, "", 0, 0},
      {"F2 then Enter", "hello", nullptr, 8, 0, 0, {K_F2, K_ENTER}, 1, "", 0, 0},
      {"F2 then typing starts again", "hello", nullptr, 8, 0, 0, {K_LEFT, K_F2, 'a', K_ENTER}, 1,
       "a", 0, 0},
      {"backspace removes before the cursor", "abcd", nullptr, 8, 0, 0,
       {K_LEFT, K_LEFT, K_BACKSPACE, K_ENTER}, 1, "acd", 0, 0},
      {"backspace at the start does nothing", "abcd", nullptr, 8, 0, 0,
       {K_HOME, K_BACKSPACE, K_ENTER}, 1, "abcd", 0, 0},
      {"del removes at the cursor", "abcd", nullptr, 8, 0, 0, {K_HOME, K_DEL, K_ENTER}, 1, "bcd",
       0, 0},
      {"del at the end does nothing", "abcd", nullptr, 8, 0, 0, {K_DEL, K_ENTER}, 1, "abcd", 0, 0},
      {"right stops at the end, left at the start", "ab", nullptr, 8, 0, 0,
       {K_RIGHT, 'c', K_HOME, K_LEFT, 'x', K_ENTER}, 1, "xbc", 0, 0},
      {"ins toggles insert mode", "ac", nullptr, 8, 0, 0, {K_LEFT, K_INS, 'b', K_ENTER}, 1, "abc",
       0, 1},
      {"ins back to overtype", "ac", nullptr, 8, 1, 0, {K_LEFT, K_INS, 'b', K_ENTER}, 1, "ab", 0,
       0},
      {"allowed set refuses '-' and letters", "", digits, 10, 0, 0,
       {'-', 'a', '1', '.', '5', K_ENTER}, 1, "1.5", 2, 0},
      {"allowed set keeps the editing keys", "12.5", digits, 10, 0, 0,
       {K_BACKSPACE, K_HOME, K_DEL, K_END, K_LEFT, K_RIGHT, K_INS, '7', K_F2, '3', K_ENTER}, 1,
       "3", 0, 1},
      {"function keys outside the set are refused", "", digits, 10, 0, 0,
       {K_F1, K_F3, K_PGUP, 9, K_ENTER}, 1, "", 4, 0},
      {"no set: every printable character", "", nullptr, 10, 0, 0,
       {' ', '~', 127, 200, K_F10, K_ENTER}, 1, " ~", 3, 0},
      {"up without arrow exit beeps", "ab", nullptr, 8, 0, 0, {K_UP, K_DOWN, K_ENTER}, 1, "ab", 2,
       0},
      {"up with arrow exit ends the edit", "ab", nullptr, 8, 0, 1, {'c', K_UP}, 1, "abc", 0, 0},
      {"initial text longer than the field is cut", "abcdefgh", nullptr, 4, 0, 0, {K_ENTER}, 1,
       "abcd", 0, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the tone count and the insert mode left by the previous row. It must come before
    // insert_mode is set, or it would undo that.
    reset_program_state();
    line_editor.insert_mode = c.insert;
    char buffer[64];
    std::strcpy(buffer, c.initial);
    kb_script(c.keys.data(), (int)c.keys.size());
    show_message("Prompt: ");
    EXPECT_EQ(edit_line(buffer, c.allowed, c.max, 1, 0, 4, c.arrow_exit), c.result);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(sound_tone_count(), c.beeps);
    EXPECT_EQ(line_editor.insert_mode, c.insert_after);
    // A key left over would mean that the edit ended sooner than the row expects.
    EXPECT_EQ(kb_script_left(), 0);
    EXPECT_EQ(con_cursor_shape(), 0x2000);  // hidden again
  }
}

TEST_F(LineEditorTest, ArrowExitTellsWhichKeyEndedIt) {
  char buffer[16] = "";
  script_keys({'1', K_DOWN});
  EXPECT_EQ(edit_line(buffer, digits, 10, 1, 1, 4, 1), 1);
  EXPECT_EQ(keyboard.last_key, K_DOWN);
  script_keys({K_UP});
  // The second edit starts with the "1" kept from the first. Both return 1, so only last_key tells
  // a caller whether to move up or down.
  EXPECT_EQ(edit_line(buffer, digits, 10, 1, 1, 4, 1), 1);
  EXPECT_EQ(keyboard.last_key, K_UP);
  EXPECT_STREQ(buffer, "1");
}

TEST_F(LineEditorTest, PushedKeyIsReadFirst) {
  char buffer[16] = "";
  // The pushed key is read before the scripted ones, so 7 goes in ahead of 5. This lets the key
  // that opened the edit become its first character.
  push_key('7');  // handed over by a list
  script_keys({'5', K_ENTER});
  EXPECT_EQ(edit_line(buffer, digits, 10, 1, 0, 4, 0), 1);
  EXPECT_STREQ(buffer, "75");
}

TEST_F(LineEditorTest, InsertModeCarriesOverToTheNextEdit) {
  char buffer[16] = "ac";
  script_keys({K_INS, K_ENTER});
  edit_line(buffer, nullptr, 10, 1, 1, 4, 0);
  EXPECT_EQ(line_editor.insert_mode, 1);
  std::strcpy(buffer, "ac");
  // Insert mode is still on without pressing Ins again, so 'b' goes in before 'c'. In overtype
  // mode it would replace 'c' and leave "ab".
  script_keys({K_LEFT, 'b', K_ENTER});
  edit_line(buffer, nullptr, 10, 1, 1, 4, 0);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(LineEditorTest, FieldFollowsThePromptInTheFieldColour) {
  char buffer[16] = "42";
  show_message("Enter new factor: ");
  script_keys({K_ENTER});
  edit_line(buffer, digits, 10, 1, 0, 4, 0);
  // The prompt takes columns 1 to 18, so the field begins at 19. Its ten cells are painted in
  // full, though the text fills only two.
  EXPECT_EQ(cells_text(1, 1, 30), "Enter new factor: 42          ");
  EXPECT_EQ(background_at(18, 1), 7u);  // the prompt
  EXPECT_EQ(background_at(19, 1), 4u);  // the field: columns 19 to 28
  EXPECT_EQ(background_at(28, 1), 4u);
  EXPECT_EQ(background_at(29, 1), 7u);
  EXPECT_EQ(foreground_at(19, 1), 0u);
}

TEST_F(LineEditorTest, FieldIsLightGreyWithoutColour) {
  // In this mode the field colour 4 passed below is not used, and the field becomes black on light
  // grey.
  video.video_mode = 2;
  show_message("");  // black on grey in force
  char buffer[16] = "";
  script_keys({'9', K_ENTER});
  edit_line(buffer, digits, 10, 1, 5, 4, 0);
  EXPECT_EQ(background_at(5, 1), 7u);
  EXPECT_EQ(attr_at(5, 1), attr_of(0, 7));
  EXPECT_EQ(cells_text(5, 1, 1), "9");
}

TEST_F(LineEditorTest, DeletingBlanksTheFreedCell) {
  char buffer[16] = "abcd";
  // Two Lefts put the cursor on 'c', Backspace removes 'b', and Home with Del removes 'a', which
  // leaves "cd".
  script_keys({K_LEFT, K_LEFT, K_BACKSPACE, K_HOME, K_DEL, K_ENTER});
  edit_line(buffer, nullptr, 10, 1, 1, 4, 0);
  EXPECT_STREQ(buffer, "cd");
  // The cells behind the shortened text must be blanked, or old letters would remain visible after
  // it.
  EXPECT_EQ(cells_text(1, 1, 6), "cd    ");
}

TEST_F(LineEditorTest, TypingIntoTheFieldShowsOnScreen) {
  char buffer[16] = "ad";
  line_editor.insert_mode = 1;
  // The cursor sits on 'd', and each inserted letter pushes it one cell right: "abd", then "abcd".
  script_keys({K_LEFT, 'b', 'c', K_ENTER});
  edit_line(buffer, nullptr, 10, 3, 20, 4, 0);
  EXPECT_EQ(cells_text(20, 3, 5), "abcd ");
  script_keys({K_F2, K_ENTER});
  edit_line(buffer, nullptr, 10, 3, 20, 4, 0);
  EXPECT_EQ(cells_text(20, 3, 10), std::string(10, ' '));
  // Column 29 is the last of the ten cells from column 20; emptying the text must not remove the
  // field's colour.
  EXPECT_EQ(background_at(29, 3), 4u);
}

// A field that would run past column 80 is shortened to fit the screen.
TEST_F(LineEditorTest, FieldNeverRunsOffTheScreen) {
  char buffer[128] = "";
  show_message("Enter new directory: ");  // the field starts at column 22
  // Seventy letters are fewer than the limit of 74 passed below, so only the screen's edge can
  // stop them.
  std::vector<int> keys(70, 'x');
  keys.push_back(K_ENTER);
  kb_script(keys.data(), (int)keys.size());
  EXPECT_EQ(edit_line(buffer, nullptr, 74, 1, 0, 4, 0), 1);
  // From column 22 the field gets 80 - 22 = 58 cells, columns 22 to 79, and column 80 stays free.
  // The other 12 of the 70 letters are refused.
  EXPECT_EQ(std::strlen(buffer), 58u);
  EXPECT_EQ(cells_text(22, 1, 58), std::string(58, 'x'));
  // The prompt is still whole on row 1, so the long input neither scrolled the screen nor ran over
  // it.
  EXPECT_EQ(cells_text(1, 1, 21), "Enter new directory: ");
}

}  // namespace
