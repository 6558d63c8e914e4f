// The definitions editor driven through the headless console: scripted keys
// in, the definition list, the CaseStore, the flags and the screen out.
#include <gtest/gtest.h>

#include <initializer_list>

#include "editors/definitions_editor.h"
#include "editors/editor_support.h"
#include "editors_fixture.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "velnor_test.h"

using Names = std::vector<std::string>;
using Row = std::vector<float>;

static void keys(std::initializer_list<int> codes) { kb_script(codes.begin(), static_cast<int>(codes.size())); }
static void type(const char* text) { kb_script_text(text); }

class EditorsDefinitions : public ::testing::Test {
 protected:
  void TearDown() override { editors_release(); }
  // Runs the editor over the scripted keys; every key must be used.
  void run() {
    edit_definitions(&editors_panel);
    EXPECT_EQ(kb_script_left(), 0);
  }
};

TEST_F(EditorsDefinitions, ANewProblemOpensWithBlankSeparatorBlankAndEscLeavesItEmpty) {
  editors_problem({});
  keys({K_ESC});
  run();
  EXPECT_EQ(config.definition_lines, 0);
  EXPECT_FALSE(editor.definitions_changed);
  EXPECT_FALSE(editor.cases_changed);
  // The screen still shows what was drawn: a blank line, the separator, a blank line.
  EXPECT_NE(screen_row(2).find(" Define Characteristics "), std::string::npos);
  EXPECT_NE(editors_list_text(1).find(std::string(60, '-')), std::string::npos);
  EXPECT_EQ(editors_list_text(0).find("0.00") != std::string::npos, is_analog);
  EXPECT_EQ(screen_row(25).rfind(definitions_key_line, 0), 0u);
}

TEST_F(EditorsDefinitions, NamingTheBlankLastLineAppendsOneAndSetsBothFlags) {
  editors_problem({{"A"}, {"X"}});
  editors_add_case({1, 1});
  editors_add_case({1, 0});
  // Down to the blank last line, name it; the cursor moves onto the new
  // blank line, which the second name proves.
  keys({K_DOWN, K_DOWN, K_DOWN});
  type("NEW\rQ\r\x1b");
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "---", "X", "NEW", "Q"}));
  EXPECT_TRUE(editor.definitions_changed);
  EXPECT_TRUE(editor.cases_changed);
  EXPECT_EQ(model.layer_units[2] - 1, 3);
  EXPECT_EQ(editors_case(0), (Row{1, 1, 0, 0}));
  EXPECT_EQ(editors_case(1), (Row{1, 0, 0, 0}));
}

TEST_F(EditorsDefinitions, RenamingSetsOnlyDefinitionsChanged) {
  editors_problem({{"A"}, {"X"}});
  type("Z\r\x1b");  // a printable key opens the field on line 0 with that key
  run();
  EXPECT_EQ(editors_names(), (Names{"AZ", "---", "X"}));
  EXPECT_TRUE(editor.definitions_changed);
  EXPECT_FALSE(editor.cases_changed);
}

TEST_F(EditorsDefinitions, CommittedEditsStepOverTheSeparatorLine) {
  editors_problem({{"A", "B"}, {"X", "Y"}});
  // B ends with Enter: on to X. X ends with Up: back to B.
  keys({K_DOWN, K_ENTER, K_ENTER, 'Z', K_UP, 'Q', K_ENTER, K_ESC});
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "BQ", "---", "XZ", "Y"}));
}

TEST_F(EditorsDefinitions, EscInTheFieldKeepsTheName) {
  editors_problem({{"A"}, {"X"}});
  keys({'Z', K_ESC, K_ESC});
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "---", "X"}));
  EXPECT_FALSE(editor.definitions_changed);
}

TEST_F(EditorsDefinitions, InsOnTheSeparatorAddsADefiningCharacteristic) {
  editors_problem({{"A", "B"}, {"X"}});
  editors_add_case({1, 0, 1});
  editors_add_case({0, 1, 1});
  keys({K_DOWN, K_DOWN, K_INS});
  type("C\r\x1b");  // the cursor stays on the new line, which takes the name
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "B", "C", "---", "X"}));
  EXPECT_EQ(model.layer_units[0] - 1, 3);
  EXPECT_EQ(editors_case(0), (Row{1, 0, 0, 1}));
  EXPECT_EQ(editors_case(1), (Row{0, 1, 0, 1}));
  EXPECT_TRUE(editor.definitions_changed && editor.cases_changed);
}

TEST_F(EditorsDefinitions, DeletingTheFirstDefiningCharacteristicShiftsEveryLaterSlot) {
  editors_problem({{"A", "B"}, {"X", "Y"}});
  editors_add_case({1, 0, 1, 0});
  editors_add_case({0, 1, 1, 1});
  keys({K_DEL, K_ESC});
  run();
  EXPECT_EQ(editors_names(), (Names{"B", "---", "X", "Y"}));
  EXPECT_EQ(editors_case(0), (Row{0, 1, 0}));
  EXPECT_EQ(editors_case(1), (Row{1, 1, 1}));
  EXPECT_TRUE(editor.definitions_changed && editor.cases_changed);
}

TEST_F(EditorsDefinitions, DelEnterF4AndF5OnTheSeparatorOnlyBeep) {
  editors_problem({{"A"}, {"X"}});
  editors_add_case({1, 1});
  keys({K_DOWN, K_DEL, K_ENTER, K_F4, K_F5, 'q', K_F2, K_HOME, K_F9, K_ESC});
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "---", "X"}));
  EXPECT_EQ(editors_case(0), (Row{1, 1}));
  EXPECT_FALSE(editor.definitions_changed || editor.cases_changed);
  EXPECT_EQ(sound_tone_count(), 8);
}

TEST_F(EditorsDefinitions, AtTheMaximumInsIsRefusedAndTheLastLineEndsTheList) {
  editors_problem({{"A"}, {"X"}, /*max_definitions=*/4});
  editors_add_case({1, 1});
  // Three lines and the blank fourth fill the list: Ins shows the box.
  keys({K_INS, K_ESC, K_DOWN, K_DOWN, K_DOWN});
  type("Y\r\x1b");
  run();
  EXPECT_EQ(editors_names(), (Names{"A", "---", "X", "Y"}));
  EXPECT_EQ(screen_row(1).rfind("Maximum characteristic definitions have been entered", 0), 0u);
  EXPECT_GE(sound_tone_count(), 3);  // the error box
  // The named last line is a new column of every case: the cases are saved again.
  EXPECT_TRUE(editor.cases_changed);
  EXPECT_EQ(editors_case(0), (Row{1, 1, 0}));
}

TEST_F(EditorsDefinitions, F4AndF5CopyALine) {
  editors_problem({{"A", "B"}, {"X"}});
  if constexpr (is_analog) editors_set_range(1, 5, 10);
  keys({K_DOWN, K_F4, K_UP, K_F5, K_ESC});
  run();
  EXPECT_EQ(editors_names(), (Names{"B", "B", "---", "X"}));
  if constexpr (is_analog) {
    EXPECT_EQ(config.minimums[0], 5.0f);
    EXPECT_EQ(config.maximums[0], 10.0f);
  }
  EXPECT_TRUE(editor.definitions_changed);
  EXPECT_FALSE(editor.cases_changed);
}

TEST_F(EditorsDefinitions, F1TogglesTheKeyLine) {
  editors_problem({{"A"}, {"X"}});
  keys({K_F1, K_ESC});
  run();
  EXPECT_EQ(screen_row(25).rfind("F1-back   F4-copy   F5-paste", 0), 0u);
  EXPECT_TRUE(editor.show_function_keys);
}

TEST_F(EditorsDefinitions, ShortMemoryBeforeTheFirstLinesLeavesTheProblemEmpty) {
  editors_problem({});
  heap_fail_at(1, 1);
  keys({K_ESC});  // closes the memory box; the editor has returned
  run();
  heap_fail_clear();
  EXPECT_EQ(config.definition_lines, 0);
  EXPECT_FALSE(editor.definitions_changed);
  EXPECT_EQ(sound_tone_count(), 3);
}

TEST_F(EditorsDefinitions, ShortMemoryBeforeANameEditDropsTheEdit) {
  editors_problem({{"A"}, {"X"}});
  heap_fail_at(1, 1);
  // 'Z' opens no field: the box (Esc) and the key is dropped; Ins fails the same way.
  keys({'Z', K_ESC, K_DOWN, K_DOWN, K_INS, K_ESC, K_ESC});
  run();
  heap_fail_clear();
  EXPECT_EQ(editors_names(), (Names{"A", "---", "X"}));
  EXPECT_FALSE(editor.definitions_changed || editor.cases_changed);
  EXPECT_EQ(sound_tone_count(), 6);
}

// --- analog: the minimum and maximum screens --------------------------------

TEST_F(EditorsDefinitions, AnalogEqualRangeBlocksLeavingAndMarksTheLine) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_problem({{"A", "B"}, {"X"}});
  editors_set_range(0, 5, 5);
  // Esc: the box (closed with Esc), the editor stays; → to the maximum
  // screen, where line 0 shows in the mark colour; a new maximum; Esc leaves.
  keys({K_ESC, K_ESC, K_RIGHT});
  type("9\r\x1b");
  run();
  EXPECT_EQ(config.maximums[0], 9.0f);
  EXPECT_EQ(config.line_marks[0], 0);  // cleared by the leave that passed
  EXPECT_EQ(editors_list_foreground(0), editors_panel.emphasis_colour);
  EXPECT_NE(editors_list_foreground(1), editors_panel.emphasis_colour);
  EXPECT_NE(screen_row(2).find(" Enter Maximum Values "), std::string::npos);
  EXPECT_EQ(editors_names(), (Names{"A", "B", "---", "X"}));  // the blank line was dropped again
}

TEST_F(EditorsDefinitions, AnalogValueScreens) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_problem({{"A", "B"}, {"X"}});
  // ← to the minimum screen. "-" on line 0 changes nothing but moves on to
  // B; 7 sets B and moves over the separator to X; the letter a finds A
  // again, where a digit opens the field.
  keys({K_LEFT});
  type("-\r7\ra3\r\x1b");
  run();
  EXPECT_EQ(config.minimums[0], 3.0f);
  EXPECT_EQ(config.minimums[1], 7.0f);
  EXPECT_EQ(config.minimums[3], 0.0f);
  EXPECT_NE(screen_row(2).find(" Enter Minimum Values "), std::string::npos);
  EXPECT_NE(editors_list_text(1).find("7.00  B"), std::string::npos);
}

TEST_F(EditorsDefinitions, AnalogScreensDoNotWrap) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_problem({{"A"}, {"X"}});
  keys({K_LEFT, K_LEFT, K_RIGHT, K_RIGHT, K_RIGHT, K_ESC});
  run();
  EXPECT_EQ(sound_tone_count(), 2);
  EXPECT_NE(screen_row(2).find(" Enter Maximum Values "), std::string::npos);
}

TEST_F(EditorsDefinitions, AnalogPasteBeforeAnyCopyGivesAnEmptyNameAndRangeZero) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_problem({{"A", "B"}, {"X"}});
  // F5 on line 0; leaving is refused (0 is not below 0) until a maximum is set.
  keys({K_F5, K_ESC, K_ESC, K_RIGHT});
  type("50\r\x1b");
  run();
  EXPECT_EQ(editors_names(), (Names{"", "B", "---", "X"}));
  EXPECT_EQ(config.minimums[0], 0.0f);
  EXPECT_EQ(config.maximums[0], 50.0f);
}

TEST_F(EditorsDefinitions, AnalogNamingABlankLineGivesItTheDefaultRange) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_problem({{"A"}, {"X"}});
  keys({K_DOWN, K_DOWN, K_DOWN});
  type("Y\r\x1b");
  run();
  EXPECT_EQ(config.minimums[3], 0.0f);
  EXPECT_EQ(config.maximums[3], 100.0f);
}

// --- binary -------------------------------------------------------------------

TEST_F(EditorsDefinitions, BinaryFirstCharacteristicMustBeNamed) {
  if constexpr (is_analog) GTEST_SKIP() << "binary only";
  editors_problem({{"A", "B"}, {"X"}});
  // Clear line 0 (F2 in the field), go down, Esc: the box puts the cursor
  // back on line 0, where the next name lands.
  keys({K_ENTER, K_F2, K_ENTER, K_ESC, K_ESC});
  type("N\r\x1b");
  run();
  EXPECT_EQ(editors_names(), (Names{"N", "B", "---", "X"}));
  EXPECT_GE(sound_tone_count(), 3);
}

TEST_F(EditorsDefinitions, BinaryArrowsOnlyBeep) {
  if constexpr (is_analog) GTEST_SKIP() << "binary only";
  editors_problem({{"A"}, {"X"}});
  keys({K_LEFT, K_RIGHT, K_ESC});
  run();
  EXPECT_EQ(sound_tone_count(), 2);
  EXPECT_NE(screen_row(2).find(" Define Characteristics "), std::string::npos);
}
