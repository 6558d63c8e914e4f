// Both programs in a real terminal (tmux, 80 x 25) as a new user meets
// them: the start with and without a problem, the problem menu, help on
// both menus, a command shell, the hand-over to the other program and a
// failed transfer to the utility.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;     // program file
  const char* example;  // its bundled example problem
  const char* prompt;   // the first problem prompt (a captured row ends at its last character)
};

// Test names and failure messages show the program by its name.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {
    {"analog", "iris", "Enter the name of an analog problem:"},
    {"binary", "digits", "Enter the name of a binary problem:"},
};

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

void copy_example(const std::string& name, const std::string& as = "") {
  for (const auto& entry : fs::directory_iterator(VELNOR_EXAMPLES_DIR)) {
    if (entry.path().stem() != name) continue;
    std::string ext = entry.path().extension().string();
    if (ext == ".py") continue;
    fs::copy_file(entry.path(), (as.empty() ? name : as) + ext, fs::copy_options::overwrite_existing);
  }
}

void copy_help() {
  fs::copy_file(std::string(VELNOR_DATA_DIR) + "/velnor.hlp", "velnor.hlp",
                fs::copy_options::overwrite_existing);
}

// Window titles with the frame around them ("Select from Advanced Options
// menu..." holds the bare words too).
const char* const main_menu_title = "\u2550 Main Menu Options \u2550";
const char* const advanced_title = "\u2550 Advanced Options \u2550";
const char* const no_network = "No network file was found for this problem: ";

class ShellSession : public ::testing::TestWithParam<Program> {
 protected:
  TempDir dir;

  // Starts the program with `args` in the test's directory.
  std::unique_ptr<TmuxSession> start(std::vector<std::string> args = {},
                                     std::vector<std::string> env = {}) {
    args.insert(args.begin(), bin(GetParam().name));
    return std::make_unique<TmuxSession>(dir.path(), args, env);
  }

  // Starts with the example problem and waits for the main menu (its
  // network file is missing: the warning is closed first).
  std::unique_ptr<TmuxSession> start_with_example(std::vector<std::string> env = {}) {
    copy_example(GetParam().example);
    auto t = start({GetParam().example}, env);
    EXPECT_TRUE(t->wait_for(no_network)) << t->screen();
    t->key("Escape");
    EXPECT_TRUE(t->wait_for(main_menu_title)) << t->screen();
    return t;
  }

  static void quit(TmuxSession& t) {
    t.type("Q");
    t.key("Enter");
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
};

// Nothing on the screen but the line tmux adds when the program has ended.
bool blank(const std::string& screen) {
  std::string rest = screen.substr(0, screen.find("Pane is dead"));
  return rest.find_first_not_of(" \n") == std::string::npos;
}

TEST_P(ShellSession, StartWithoutArgumentsAndEscAtTheFirstPrompt) {
  auto t = start();
  ASSERT_TRUE(t->wait_for(GetParam().prompt)) << t->screen();
  EXPECT_TRUE(t->has("Velnor"));
  EXPECT_TRUE(t->has("Rel 3.1f"));
  EXPECT_TRUE(t->has("Esc - exit this program    Enter - display problem selection menu"));
  t->key("Escape");
  EXPECT_EQ(t->wait_exit(), 0);
  EXPECT_TRUE(blank(t->screen())) << t->screen();
}

TEST_P(ShellSession, StartWithAProblemNameOpensItAtOnce) {
  auto t = start_with_example();
  EXPECT_TRUE(t->has(std::string("; problem is ") + GetParam().example)) << t->screen();
  EXPECT_TRUE(t->has("Define the characteristics..."));
  EXPECT_TRUE(t->has("F1 - help"));
  quit(*t);
}

TEST_P(ShellSession, ProblemMenuListsTheFilesSortedWithTheirCaseKept) {
  copy_example(GetParam().example, "ZETA");
  copy_example(GetParam().example, "alpha");
  copy_example(GetParam().example, "Mid");
  auto t = start();
  ASSERT_TRUE(t->wait_for(GetParam().prompt)) << t->screen();
  t->key("Enter");
  ASSERT_TRUE(t->wait_for("Select a problem from the selection menu below.")) << t->screen();
  std::string screen = t->screen();
  size_t mid = screen.find("  Mid "), zeta = screen.find("  ZETA "), alpha = screen.find("  alpha ");
  ASSERT_NE(mid, std::string::npos) << screen;
  ASSERT_NE(zeta, std::string::npos);
  ASSERT_NE(alpha, std::string::npos);
  EXPECT_LT(mid, zeta);
  EXPECT_LT(zeta, alpha);
  // Down twice and Enter opens "alpha".
  t->key("Down");
  t->key("Down");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(no_network)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("; problem is alpha")) << t->screen();
  quit(*t);
}

TEST_P(ShellSession, HelpOnBothMenus) {
  copy_help();
  auto t = start_with_example();
  t->key("F1");
  ASSERT_TRUE(t->wait_for("DEFINE THE CHARACTERISTICS")) << t->screen();
  EXPECT_TRUE(t->has(" Help "));
  t->key("Enter");  // ignored: only Esc closes the help
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone("DEFINE THE CHARACTERISTICS")) << t->screen();
  ASSERT_TRUE(t->wait_for(main_menu_title));

  t->type("S");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  t->key("Up");  // wraps to "Transfer to Velnor Utility": topic 20
  t->key("F1");
  ASSERT_TRUE(t->wait_for("TRANSFER TO VELNOR UTILITY")) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone("TRANSFER TO VELNOR UTILITY")) << t->screen();
  ASSERT_TRUE(t->wait_for(advanced_title));
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone(advanced_title)) << t->screen();
  quit(*t);
}

TEST_P(ShellSession, CommandShellAndBack) {
  write_file("tiny-shell", "#!/bin/sh\necho TINY SHELL READY\nread line\necho \"$line\" > typed\n");
  chmod("tiny-shell", 0755);
  auto t = start_with_example({"COMSPEC=" + dir.path() + "/tiny-shell"});
  t->type("S");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  t->type("U");  // "Use DOS (type 'exit' to return)"
  t->key("Enter");
  ASSERT_TRUE(t->wait_for("TINY SHELL READY")) << t->screen();
  t->type("exit");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  EXPECT_FALSE(t->has("TINY SHELL READY"));
  EXPECT_EQ(read_file("typed"), "exit\n");
  for (int i = 0; i < 3; i++) t->key("Up");  // from line 7 to "Compute available memory"
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(std::string("; problem is ") + GetParam().example)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone(advanced_title));
  quit(*t);
}

// The terminal's own screen held earlier output before the program started:
// the command shell, another program and the shell after the exit each
// start on a cleared screen, without that output or the last program's.
TEST_P(ShellSession, ShellOtherProgramAndExitStartOnAClearedScreen) {
  write_file("tiny-shell", "#!/bin/sh\necho TINY SHELL READY\nread line\n");
  fs::create_directory("progs");
  write_file("progs/other-prog", "#!/bin/sh\necho OTHER PROGRAM READY\nread line\n");
  chmod("tiny-shell", 0755);
  chmod("progs/other-prog", 0755);
  copy_example(GetParam().example);
  // (tmux sets the pane's PATH itself: the wrapper sets it for the program.)
  std::string wrapper = "echo EARLIER OUTPUT; PATH=\"$PWD/progs:$PATH\" exec \"$0\" \"$1\"";
  TmuxSession t(dir.path(), {"/bin/sh", "-c", wrapper, bin(GetParam().name), GetParam().example},
                {"COMSPEC=" + dir.path() + "/tiny-shell"});
  ASSERT_TRUE(t.wait_for(no_network)) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(main_menu_title)) << t.screen();
  t.type("S");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for(advanced_title)) << t.screen();
  t.type("U");  // "Use DOS (type 'exit' to return)", line 7
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("TINY SHELL READY")) << t.screen();
  EXPECT_FALSE(t.has("EARLIER OUTPUT")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for(advanced_title)) << t.screen();

  t.key("Down");
  t.key("Down");  // "Call another program (stay resident)"
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Enter program name: ")) << t.screen();
  t.key("F2");
  t.type("other-prog");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("OTHER PROGRAM READY")) << t.screen();
  EXPECT_FALSE(t.has("EARLIER OUTPUT")) << t.screen();
  EXPECT_FALSE(t.has("TINY SHELL READY")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for(advanced_title)) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_gone(advanced_title)) << t.screen();
  quit(t);
  EXPECT_TRUE(blank(t.screen())) << t.screen();
}

// On a terminal without colours the current line of the menus carries the
// pointer, as on a monochrome adaptor, and no setup file is written.
TEST_P(ShellSession, TerminalWithoutColoursShowsThePointer) {
  copy_example(GetParam().example);
  TmuxSession t(dir.path(), {"/usr/bin/env", "TERM=vt100", bin(GetParam().name), GetParam().example});
  ASSERT_TRUE(t.wait_for(no_network)) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(main_menu_title)) << t.screen();
  EXPECT_NE(t.row(5).find("\u25BADefine the characteristics"), std::string::npos) << t.screen();
  t.key("Down");
  ASSERT_TRUE(t.wait_for("\u25BAEnter characteristics for sample cases")) << t.screen();
  EXPECT_EQ(t.row(5).find("\u25BA"), std::string::npos) << t.screen();
  t.type("S");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for(advanced_title)) << t.screen();
  EXPECT_TRUE(t.has("\u25BAChange to a different problem file")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_gone(advanced_title)) << t.screen();
  quit(t);
  EXPECT_FALSE(fs::exists("velnor.set"));
}

// The utility is looked for beside the program, then along PATH: a copy of
// the program in a folder of its own, with an empty PATH, finds none.
TEST_P(ShellSession, FailedUtilityTransferComesBackWithTheProblem) {
  fs::create_directory("nothing-here");
  fs::create_directory("alone");
  fs::copy_file(bin(GetParam().name), std::string("alone/") + GetParam().name);
  copy_example(GetParam().example);
  auto t = std::make_unique<TmuxSession>(dir.path(), std::vector<std::string>{dir.path() + "/alone/" + GetParam().name,
                                                                              GetParam().example},
                                         std::vector<std::string>{"PATH=" + dir.path() + "/nothing-here"});
  ASSERT_TRUE(t->wait_for(no_network)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_for(main_menu_title)) << t->screen();
  t->type("S");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  t->type("T");
  t->key("Enter");
  ASSERT_TRUE(t->wait_for("Could not access or load program:")) << t->screen();
  EXPECT_TRUE(t->has(" utility "));
  t->key("Escape");
  ASSERT_TRUE(t->wait_for(no_network)) << t->screen();  // the problem is loaded again
  t->key("Escape");
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  for (int i = 0; i < 6; i++) t->key("Up");  // from line 10 to "Compute available memory"
  t->key("Enter");
  ASSERT_TRUE(t->wait_for(std::string("; problem is ") + GetParam().example)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone(advanced_title));
  quit(*t);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellSession, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

// The binary program meets an analog problem and hands it to the analog one.
TEST(ShellHandOver, BinaryStartsAnalogOnAnAnalogProblem) {
  TempDir dir;
  copy_example("iris");
  TmuxSession t(dir.path(), {bin("binary"), "iris"});
  ASSERT_TRUE(t.wait_for("That problem requires another version:")) << t.screen();
  EXPECT_TRUE(t.has("analog"));
  t.key("Enter");
  ASSERT_TRUE(t.wait_for(no_network)) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for("; problem is iris")) << t.screen();
  // The analog definitions editor: its key line offers the minimum and maximum screens.
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("min/max")) << t.screen();
  EXPECT_TRUE(t.has("Sepal length (cm)"));
  t.key("Escape");
  ASSERT_TRUE(t.wait_for("F1 - help")) << t.screen();
  t.type("Q");
  t.key("Enter");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
