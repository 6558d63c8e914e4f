// The toolkit in a real terminal: tests/programs/tui_demo runs in a tmux
// pane; keys go in with send-keys, the screen comes back with capture-pane
// (-e for colours). Every wait polls the pane with a deadline.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell_pane.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string DEMO = std::string(VELNOR_BIN_DIR) + "/tests/tui_demo";
using Pane = ShellPane;

class TuiTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(DEMO.c_str(), X_OK) != 0) GTEST_SKIP() << DEMO << " not built";
  }
};

TEST_F(TuiTerminal, MenuPanelKeysAndEditorInARealTerminal) {
  Pane pane;
  pane.type(DEMO + "; echo TUI-EXIT=$?");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Main Menu Options")) << pane.screen();

  // The frame, the centred title, the lines and the key line.
  std::string top = pane.row(3);
  EXPECT_EQ(top.find("╔"), 5u) << top;  // column 6
  EXPECT_NE(top.find("═ Main Menu Options ═"), std::string::npos) << top;
  EXPECT_NE(pane.row(5).find("  Define the characteristics..."), std::string::npos);
  EXPECT_NE(pane.row(14).find("Quit this program"), std::string::npos);
  EXPECT_EQ(pane.row(25).rfind("↑↓ - scroll    Enter - select indicated option", 0), 0u);
  EXPECT_EQ(pane.row(1).rfind("Toolkit demo", 0), 0u);
  EXPECT_TRUE(pane.highlighted(5)) << pane.row(5, true);
  EXPECT_FALSE(pane.highlighted(6));
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "0");

  // Down moves the bar; a first letter jumps to the printing commands.
  pane.key("Down");
  EXPECT_TRUE(pane.wait_until([&] { return pane.highlighted(6); }));
  EXPECT_FALSE(pane.highlighted(5));
  pane.type("P");
  EXPECT_TRUE(pane.wait_until([&] { return pane.highlighted(10); }));

  // Esc answers at once, not after curses' default second.
  auto start = Clock::now();
  pane.key("Escape");
  ASSERT_TRUE(pane.wait_for("Result: -27")) << pane.screen();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_TRUE(pane.highlighted(10));  // the menu reopens where it was left

  // The line editor shows the cursor while it runs and hides it after.
  pane.key("Home");
  ASSERT_TRUE(pane.wait_for("Result: -327")) << pane.screen();
  pane.key("PPage");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Name:")) << pane.screen();
  EXPECT_TRUE(pane.wait_until([&] { return pane.flag("#{cursor_flag}") == "1"; }));
  pane.type("abc");
  pane.key("Left");
  pane.type("X");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Typed: abX")) << pane.screen();
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "0");

  // An error box, closed by Esc only.
  pane.key("Down");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("A demonstration error box"));
  EXPECT_NE(pane.row(8).find("═ ERROR ═"), std::string::npos) << pane.row(8);
  EXPECT_EQ(pane.row(25).rfind("Esc - menu", 0), 0u);
  pane.key("Enter");
  pane.key("Escape");
  ASSERT_TRUE(pane.wait_for("Box closed")) << pane.screen();

  // Quit: the terminal is given back with the cursor shown.
  pane.type("Q");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("TUI-EXIT=0")) << pane.screen();
  EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");
}

TEST_F(TuiTerminal, BlackAndWhiteShowsThePointer) {
  Pane pane;
  pane.type(DEMO + " --bw80; echo TUI-EXIT=$?");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Main Menu Options")) << pane.screen();
  EXPECT_EQ(pane.row(5).find("►"), pane.row(5).find("║") + 4) << pane.row(5);  // column 8
  EXPECT_FALSE(pane.highlighted(5));
  pane.type("Q");
  EXPECT_TRUE(pane.wait_for("\u25BAQuit this program"));
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("TUI-EXIT=0")) << pane.screen();
}

}  // namespace
