// The duplicate check through the headless console: the match lines in the
// window, the page pause after 20 matches and Esc there.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "editors/duplicates.h"
#include "editors_fixture.h"
#include "problem/model.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "velnor_test.h"

static void keys(std::initializer_list<int> codes) { kb_script(codes.begin(), static_cast<int>(codes.size())); }

class EditorsDuplicates : public ::testing::Test {
 protected:
  void SetUp() override { editors_problem({{"A", "B"}, {"X"}}); }
  void TearDown() override { editors_release(); }
  void run() {
    check_duplicates(&matching_panel);
    EXPECT_EQ(kb_script_left(), 0);
  }
  // Line n (from 1) of the window's interior, trailing blanks removed.
  static std::string window_line(int n) {
    std::string text;
    for (int column = matching_panel.left + 1; column < matching_panel.right; column++)
      text += static_cast<char>(con_cell(column, matching_panel.top + n).ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(EditorsDuplicates, ThreeEqualCasesAreThreePairs) {
  editors_add_case({1, 0, 1});
  editors_add_case({0, 1, 0});
  editors_add_case({1, 0, 0});  // differs from case 1 only in its classifying value
  editors_add_case({1, 0, 1});
  keys({K_ENTER, K_ESC});  // Enter does not close the final wait
  run();
  EXPECT_EQ(window_line(1), "  1 matches 3");
  EXPECT_EQ(window_line(2), "  1 matches 4");
  EXPECT_EQ(window_line(3), "  3 matches 4");
  EXPECT_EQ(window_line(4), "Total matches found: 3");
  EXPECT_EQ(screen_row(1).rfind("Match checking complete.", 0), 0u);
  EXPECT_EQ(screen_row(25).rfind("Esc - menu ", 0), 0u);
  EXPECT_NE(screen_row(matching_panel.top).find(" Cases with Matching Characteristics "), std::string::npos);
}

TEST_F(EditorsDuplicates, ASingleCaseGivesTotalZero) {
  editors_add_case({1, 0, 1});
  keys({K_ESC});
  run();
  EXPECT_EQ(window_line(1), "Total matches found: 0");
}

TEST_F(EditorsDuplicates, AnalogValuesThatPrintAlikeButDifferDoNotMatch) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_add_case({0.1f, 2, 0});
  editors_add_case({std::nextafter(0.1f, 1.0f), 2, 0});
  keys({K_ESC});
  run();
  EXPECT_EQ(window_line(1), "Total matches found: 0");
}

TEST_F(EditorsDuplicates, ExactlyTwentyMatchesPauseFirstThenShowTheTotal) {
  // Two groups of five equal cases: ten pairs each.
  for (int k = 0; k < 10; k++) editors_add_case({static_cast<float>(k % 2), 1, 0});
  keys({K_ENTER, K_ESC});
  run();
  EXPECT_EQ(window_line(1), "Total matches found: 20");  // the window was cleared at the pause
  EXPECT_EQ(window_line(2), "");
}

TEST_F(EditorsDuplicates, EscAtThePauseEndsTheCheck) {
  for (int k = 0; k < 7; k++) editors_add_case({1, 1, 0});  // 21 pairs
  keys({K_ESC});
  run();
  EXPECT_EQ(screen_text().find("Total matches found"), std::string::npos);
  EXPECT_EQ(screen_text().find("Match checking complete."), std::string::npos);
  EXPECT_EQ(screen_row(1).rfind("Checking...", 0), 0u);
}

TEST_F(EditorsDuplicates, ThePauseLineFollowsTheTwentiethMatch) {
  for (int k = 0; k < 7; k++) editors_add_case({1, 1, 0});
  keys({K_ENTER, K_ESC});
  run();
  // After the pause: the 21st pair (6 with 7) and the total.
  EXPECT_EQ(window_line(1), "  6 matches 7");
  EXPECT_EQ(window_line(2), "Total matches found: 21");
}
