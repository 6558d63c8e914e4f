// The text cursor in the real programs: hidden on the menus, shown only
// while a line is edited. The programs start from the same state as the
// tests (the hidden cursor shape comes from the definition of the video
// settings, not from a reset only the tests made).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;     // program file
  const char* example;  // its bundled example problem
  const char* prompt;   // the first problem prompt
};
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {
    {"analog", "iris", "Enter the name of an analog problem:"},
    {"binary", "digits", "Enter the name of a binary problem:"},
};

class Cursor : public ::testing::TestWithParam<Program> {
 protected:
  TempDir dir;
};

// The cursor state after the screen has had time to settle.
int settled_cursor(TmuxSession& t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return t.cursor_visible();
}

TEST_P(Cursor, ShownOnlyWhileALineIsEdited) {
  for (const auto& entry : fs::directory_iterator(VELNOR_EXAMPLES_DIR))
    if (entry.path().stem() == GetParam().example && entry.path().extension() != ".py")
      fs::copy_file(entry.path(), entry.path().filename());
  TmuxSession t(dir.path(), {std::string(VELNOR_BIN_DIR) + "/" + GetParam().name});

  // The first prompt edits the problem name on the message line.
  ASSERT_TRUE(t.wait_for(GetParam().prompt)) << t.screen();
  int x = 0, y = 0;
  ASSERT_TRUE(t.wait_cursor(1)) << "no cursor while the name is edited";
  t.cursor_visible(&x, &y);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(x, (int)std::string(GetParam().prompt).size() + 2);

  t.type(GetParam().example);
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("No network file was found for this problem: ")) << t.screen();
  EXPECT_EQ(settled_cursor(t), 0) << "cursor shown on the warning box";
  t.key("Escape");
  ASSERT_TRUE(t.wait_for("\u2550 Main Menu Options \u2550")) << t.screen();
  EXPECT_EQ(settled_cursor(t), 0) << "cursor shown on the main menu";

  t.type("Q");
  t.key("Enter");
  EXPECT_EQ(t.wait_exit(), 0) << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Programs, Cursor, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
