// Problem selection through the headless console: the name prompt, the
// menu of configuration files, failed loads and giving up.
#include <gtest/gtest.h>

#include <cstring>

#include "problem/model.h"
#include "files/file_services.h"
#include "problem/config.h"
#include "platform/sound.h"
#include "shell/entry.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using namespace shell_test;

namespace {

class ShellProblem : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { reset_program_state(); }
};

void write_problem(const char* name) {
  TestProblem p;
  p.name = name;
  write_test_problem(p);
}

// The lines of the problems menu on the screen, in order: the texts between
// the two frame edges of its list rows.
std::vector<std::string> menu_lines(const std::string& screen) {
  const std::string edge = "\u2551";
  std::vector<std::string> names;
  size_t pos = 0;
  for (int row = 1; pos < screen.size(); row++) {
    size_t end = screen.find('\n', pos);
    std::string line = screen.substr(pos, end - pos);
    pos = end + 1;
    if (row < 6 || row > 22) continue;
    size_t left = line.find(edge);
    size_t right = left == std::string::npos ? left : line.find(edge, left + edge.size());
    if (right == std::string::npos) continue;
    std::string text = line.substr(left + edge.size(), right - left - edge.size());
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    text = text.substr(first);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    names.push_back(text);
  }
  return names;
}

TEST_F(ShellProblem, MenuListsProblemsSortedByByteWithTheirCaseKept) {
  write_problem("ZETA");
  write_file("alpha.fig", "analog\n");
  write_file("Mid.FIG", "analog\n");
  write_file("toolongname.fig", "analog\n");  // cannot name a problem
  write_file("notes.txt", "");
  std::string screen = screen_at_key_wait([] { choose_problem_file(); });
  EXPECT_EQ(menu_lines(screen), (std::vector<std::string>{"Mid", "ZETA", "alpha"})) << screen;
  EXPECT_EQ(screen.rfind("Select a problem from the selection menu below.", 0), 0u);

  problems_panel.current = 0;
  script_keys({K_DOWN, K_ENTER});
  const char* chosen = choose_problem_file();
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "ZETA");
  EXPECT_EQ(screen_text(), std::string(25, '\n'));  // the menu closes with a clear screen
}

TEST_F(ShellProblem, PositionLeftBeyondAShorterListIsBroughtBack) {
  write_problem("one");
  write_problem("two");
  problems_panel.current = 7;
  problems_panel.first_visible = 5;
  script_keys({K_ENTER});
  const char* chosen = choose_problem_file();
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "two");
}

TEST_F(ShellProblem, EnterOnEmptyPromptOpensTheMenuAndEscBringsThePromptBack) {
  write_problem("alarm");
  show_key_line("Key line before the prompt");
  std::string screen = screen_at_key_wait([] {
    char name[9];
    script_keys({K_ENTER, K_ESC});
    ask_problem_name(name);
  });
  EXPECT_EQ(screen.rfind(problem_prompt, 0), 0u) << screen;
  EXPECT_NE(screen.find("Key line before the prompt"), std::string::npos);

  char name[9] = "";
  script_keys({K_ENTER, K_ESC});
  script_text("Abc\r");
  EXPECT_EQ(ask_problem_name(name), 1);
  EXPECT_STREQ(name, "Abc");  // used as typed
}

TEST_F(ShellProblem, BlankNameOpensTheMenuToo) {
  write_problem("alarm");
  char name[9] = "";
  script_text("   \r\r");  // three blanks, Enter; Enter picks the only problem
  EXPECT_EQ(ask_problem_name(name), 1);
  EXPECT_STREQ(name, "alarm");
}

TEST_F(ShellProblem, NoConfigurationFilesShowsABoxAndThePromptReturns) {
  std::string screen = screen_at_key_wait([] {
    char name[9];
    script_keys({K_ENTER});
    ask_problem_name(name);
  });
  EXPECT_NE(screen.find("No problem configuration files found."), std::string::npos) << screen;

  char name[9] = "";
  script_keys({K_ENTER, K_ESC, K_ESC});  // the box, then Esc at the prompt again
  EXPECT_EQ(ask_problem_name(name), 0);
}

TEST_F(ShellProblem, NameLongerThanEightCharactersIsRefusedKeyByKey) {
  char name[9] = "";
  long beeps = sound_tone_count();
  script_text("abcdefghi\r");
  EXPECT_EQ(ask_problem_name(name), 1);
  EXPECT_STREQ(name, "abcdefgh");
  EXPECT_EQ(sound_tone_count() - beeps, 1);
}

TEST_F(ShellProblem, NameFromTheCommandLineIsUsedOnceWithoutPrompt) {
  std::strcpy(shell.handover_name, "given");
  char name[9] = "";
  EXPECT_EQ(ask_problem_name(name), 1);
  EXPECT_STREQ(name, "given");
  EXPECT_STREQ(shell.handover_name, "");
}

TEST_F(ShellProblem, NewProblemWithoutFilesIsAccepted) {
  script_text("fresh\r");
  script_keys({K_ESC});  // "No configuration file was found for this problem: "
  EXPECT_EQ(change_problem(0), 1);
  EXPECT_STREQ(config.problem_name, "fresh");
  EXPECT_EQ(config.definition_lines, 0);
  EXPECT_EQ(editors_panel.item_count, 0);
}

TEST_F(ShellProblem, FailedLoadThenEscReloadsThePreviousProblem) {
  TestProblem good;
  good.name = "good";
  good.cases = {{1, 2, 3}};
  if constexpr (is_binary) good.cases = {{1, 0, 1}};
  write_test_problem(good);
  write_file("bad.fig", "nonsense\n");
  script_text("good\r");
  script_keys({K_ESC});  // the network file is missing
  ASSERT_EQ(change_problem(0), 1);
  ASSERT_EQ(config.definition_lines, 4);

  script_text("bad\r");
  script_keys({K_ESC});  // "The configuration file is not properly prefixed by"
  script_keys({K_ESC});  // Esc at the prompt that returns
  script_keys({K_ESC});  // the network file of "good" is still missing
  EXPECT_EQ(change_problem(1), 0);
  EXPECT_STREQ(config.problem_name, "good");
  EXPECT_EQ(config.definition_lines, 4);
  EXPECT_EQ(shell.sample_case_count, 1);
}

TEST_F(ShellProblem, EscAtThePromptKeepsTheCurrentProblemUntouched) {
  TestProblem p;
  write_test_problem(p);
  std::strcpy(config.problem_name, "prob");
  files.show_warnings = 0;
  load_problem();
  script_keys({K_ESC});
  EXPECT_EQ(change_problem(1), 0);
  EXPECT_STREQ(config.problem_name, "prob");
  EXPECT_EQ(config.definition_lines, 4);
}

// Typed at the prompt or handed over from the command line, a name that
// reaches another directory, begins with '-' or holds a control character
// is refused with a box (the control character shown as '?'), and the
// prompt comes back.
TEST_F(ShellProblem, UnsafeNamesAreRefused) {
  struct Case {
    const char* typed;     // typed at the prompt, or null
    const char* handover;  // from the command line, or null
    const char* shown;     // the box's second line
  };
  const Case table[] = {
      {"../x", nullptr, "../x"},
      {"-h", nullptr, "-h"},
      {nullptr, "a\x1b[2J", "a?[2J"},
      {nullptr, "tab\there", "tab?here"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.shown);
    auto start = [&] {
      if (c.handover) std::strcpy(shell.handover_name, c.handover);
      if (c.typed) script_text(c.typed), script_text("\r");
    };
    std::string screen = screen_at_key_wait([&] {
      start();
      change_problem(0);
    });
    EXPECT_NE(screen.find("A problem name names files in the current directory:"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string("\u2551 ") + c.shown + " "), std::string::npos) << screen;
    EXPECT_NE(screen.find("character, never begins with '-' and is not \".\" or \"..\"."), std::string::npos);

    start();
    script_keys({K_ESC, K_ESC});  // the box, then Esc at the prompt
    EXPECT_EQ(change_problem(0), 0);
    EXPECT_STREQ(config.problem_name, "");
    EXPECT_FALSE(file_exists("-h.fig"));
  }
}

TEST_F(ShellProblem, ClearProblemReleasesDefinitionsAndMemory) {
  TestProblem p;
  p.cases = {{1, 2, 3}};
  if constexpr (is_binary) p.cases = {{1, 0, 1}};
  write_test_problem(p);
  std::strcpy(config.problem_name, "prob");
  files.show_warnings = 0;
  load_problem();
  ASSERT_EQ(config.definition_lines, 4);
  clear_problem();
  EXPECT_EQ(config.definition_lines, 0);
  EXPECT_EQ(config.names, nullptr);
  EXPECT_EQ(model.cases.values, nullptr);
  EXPECT_EQ(model.network_allocated, 0);
}

}  // namespace
