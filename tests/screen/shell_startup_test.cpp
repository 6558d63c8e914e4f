// The interactive start through the headless console: title, first
// prompt, the problem named on the command line, and the screen given back.
#include <gtest/gtest.h>

#include <cstring>

#include "problem/config.h"
#include "platform/console.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using namespace shell_test;

namespace {

// Drives the whole interactive start by calling run() with keys scripted beforehand, then checks
// the screen text, the exit status and the program's global state. Screens that show while the
// program waits for a key are captured by screen_at_key_wait, once the scripted keys are used up.
// Every test starts from reset state with its own TempDir, where the problem or setup file must be
// written before run().
class ShellStartup : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { reset_program_state(); }
};

int run(std::vector<std::string> args) {
  args.insert(args.begin(), version_word);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here on; that is why
  // the program word is inserted first.
  for (auto& a : args) argv.push_back(a.data());
  // The list ends with a null pointer as main's argv does; the count passed on leaves it out.
  argv.push_back(nullptr);
  return run_interactive((int)args.size(), argv.data());
}

TEST_F(ShellStartup, TitleScreenWithThePromptOverIt) {
  std::string screen = screen_at_key_wait([] { run({}); });
  // rfind with position 0 can match only at the very start, so the prompt must be the first text
  // on the screen.
  EXPECT_EQ(screen.rfind(problem_prompt, 0), 0u) << screen;
  EXPECT_NE(screen.find("Esc - exit this program    Enter - display problem selection menu"),
            std::string::npos);
  EXPECT_NE(screen.find("Rel 3.1f"), std::string::npos);
  // "TM" right after the last letter of the product name, one row above it.
  size_t name = screen.find("Velnor");
  ASSERT_NE(name, std::string::npos);
  size_t row_start = screen.rfind('\n', name) + 1;
  // row_start - 1 is the line break before the name's row, so the search starts one further back
  // to find the break before the row above. The 6 below is the length of "Velnor".
  size_t above = screen.rfind('\n', row_start - 2) + 1;
  EXPECT_EQ(screen.substr(above + (name - row_start) + 6, 2), "TM");
}

TEST_F(ShellStartup, EscAtTheFirstPromptEndsWithTheScreenClearedAndTheCursorShown) {
  script_keys({K_ESC});
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(screen_text(), std::string(25, '\n'));
  EXPECT_TRUE(con_cursor_visible());
}

TEST_F(ShellStartup, ProblemNamedOnTheCommandLineOpensWithoutPrompt) {
  TestProblem p;
  p.cases = {{1, 2, 3}};
  if constexpr (is_binary) p.cases = {{1, 0, 1}};
  write_test_problem(p);
  std::string screen = screen_at_key_wait([] {
    script_keys({K_ESC});  // the network file is missing
    run({"prob"});
  });
  EXPECT_NE(screen.find(" Main Menu Options "), std::string::npos) << screen;
  EXPECT_NE(screen.find("; problem is prob"), std::string::npos);

  // Esc closes the box about the network file, 'Q' moves the highlight to the menu line with that
  // first letter, and Enter chooses it.
  script_keys({K_ESC, 'Q', K_ENTER});
  EXPECT_EQ(run({"prob"}), 0);
  EXPECT_STREQ(config.problem_name, "prob");
  EXPECT_EQ(screen_text(), std::string(25, '\n'));
}

TEST_F(ShellStartup, NameOfNineCharactersIsIgnoredAndThePromptShown) {
  std::string screen = screen_at_key_wait([] { run({"ninechars"}); });
  EXPECT_EQ(screen.rfind(problem_prompt, 0), 0u) << screen;
  EXPECT_STREQ(shell.handover_name, "");
}

TEST_F(ShellStartup, SetupFileChoosesTheAdaptor) {
  write_file("velnor.set", "BIOS\nMONO\nCOM1\n");
  script_keys({K_ESC});
  run({});
  EXPECT_EQ(con_text_mode_now(), 7);
  EXPECT_STREQ(video.printer_device, "COM1");
}

}  // namespace
