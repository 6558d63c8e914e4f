// The terminal backend in a real terminal: tests/programs/console_demo runs
// in a tmux pane; keys go in with send-keys and the screen comes back with
// capture-pane. Every wait polls the pane with a deadline.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell_pane.h"
#include "velnor_test.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string DEMO = std::string(VELNOR_BIN_DIR) + "/tests/console_demo";
using Pane = ShellPane;

// The shell's terminal modes, read back after the demo ended.
const char* MODES_COMMAND =
    "stty -a | tr ' ;' '\\n\\n' | grep -E -x -- '-?(icanon|echo|isig|icrnl|opost)' | tr '\\n' ' '; "
    "echo MODES''-END";  // the echoed command line does not read MODES-END

void expect_shell_modes(Pane& pane) {
  pane.command(MODES_COMMAND);
  ASSERT_TRUE(pane.wait_for("opost") && pane.wait_for("MODES-END\n"));
  std::string modes = pane.output_line("MODES-END");
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
    EXPECT_NE(modes.find(mode), std::string::npos) << mode << " in: " << modes;
    EXPECT_EQ(modes.find(std::string("-") + mode), std::string::npos) << mode << " in: " << modes;
  }
}

class Terminal : public ::testing::Test {
 protected:
  TempDir dir;  // pid file and child script
  void SetUp() override {
    int status = 0;
    run_capture({"tmux", "-V"}, &status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(access(DEMO.c_str(), X_OK), 0) << "build the console_demo target first: " << DEMO;
  }
  // Starts the demo from the pane's shell and waits for its screen.
  static void start_demo(Pane& pane, const std::string& prefix = "", const std::string& args = "") {
    ASSERT_TRUE(pane.wait_for("velnor$"));
    pane.command(prefix + " " + DEMO + " " + args + "; echo DEMO-EXIT=$?");
    ASSERT_TRUE(pane.wait_for("Console Demo")) << pane.screen();
    ASSERT_TRUE(pane.wait_for("Output:")) << pane.screen();
  }
  static void press(Pane& pane, const std::string& key, int code, int count) {
    pane.key(key);
    std::string status = "Key: " + std::to_string(code) + "  count: " + std::to_string(count);
    EXPECT_TRUE(pane.wait_for(status)) << key << " should give " << status << "\n" << pane.screen();
  }
};

TEST_F(Terminal, DrawsTheFrameDecodesKeysAndRestoresTheTerminal) {
  Pane pane(80, 25);
  start_demo(pane);
  std::u32string top = pane.cells(3), bottom = pane.cells(12), inside = pane.cells(7);
  EXPECT_EQ(top.substr(9, 1), U"╔");
  EXPECT_EQ(top.substr(69, 1), U"╗");
  EXPECT_EQ(top.substr(32, 14), U" Console Demo ");  // column 10 + (60 - 14 + 1) / 2 = 33
  EXPECT_EQ(bottom.substr(9, 3), U"╚══");
  EXPECT_EQ(bottom.substr(69, 1), U"╝");
  EXPECT_EQ(inside.substr(9, 1), U"║");
  EXPECT_EQ(inside.substr(69, 1), U"║");
  EXPECT_EQ(pane.cells(9).substr(10, 47), U" Lines ┌─┐│└┘ blocks █▌ pointer ► arrows ↑↓→←  ");
  EXPECT_EQ(pane.cells(1).substr(0, 12), U"Console demo");
  EXPECT_EQ(pane.flag("#{alternate_on}"), "1");
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "0");

  // Bright white on blue: a 16-colour terminal gets colour 15 itself.
  std::istringstream coloured(pane.colours());
  std::string line;
  for (int i = 0; i < 6; i++) std::getline(coloured, line);
  EXPECT_NE(line.find("\x1b[97m"), std::string::npos) << line;
  EXPECT_NE(line.find("\x1b[44m"), std::string::npos) << line;

  struct KeyCase {
    const char* tmux_name;
    int code;
  };
  const KeyCase keys[] = {
      {"F1", 315},   {"F2", 316},    {"F10", 324},  {"F12", 390}, {"Up", 328},    {"Down", 336},
      {"Left", 331}, {"Right", 333}, {"Home", 327}, {"End", 335}, {"PPage", 329}, {"NPage", 337},
      {"IC", 338},   {"DC", 339},    {"BSpace", 8}, {"C-h", 8},   {"Enter", 13},  {"C-j", 13},
      {"C-c", 3},    {"C-z", 26},    {"Tab", 9},    {"M-x", 301}, {"a", 97},      {"Z", 90},
  };
  int count = 0;
  for (const KeyCase& k : keys) press(pane, k.tmux_name, k.code, ++count);

  // Esc answers at once, not after curses' default second.
  auto start = Clock::now();
  press(pane, "Escape", 27, ++count);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(600));

  // A busy loop that only polls kb_waiting still gets its screen shown,
  // and a key ends it.
  press(pane, "l", 'l', ++count);
  EXPECT_TRUE(pane.wait_for("Loop steps: ")) << pane.screen();
  press(pane, "Escape", 27, ++count);

  press(pane, "c", 'c', ++count);
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");

  pane.type("q");
  ASSERT_TRUE(pane.wait_for("DEMO-EXIT=0")) << pane.screen();
  EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
  EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");
  // The demo cleared its screen before quitting: the shell's own screen is
  // cleared too instead of showing the command line that started it.
  EXPECT_EQ(pane.screen().rfind("DEMO-EXIT=0\n", 0), 0u) << pane.screen();
  expect_shell_modes(pane);
}

TEST_F(Terminal, BiosOutputOnAnEightColourTerminalUsesBoldForIntensity) {
  Pane pane(80, 25);
  start_demo(pane, "TERM=screen", "--bios");
  EXPECT_NE(pane.screen().find("Output: BIOS"), std::string::npos);
  std::istringstream coloured(pane.colours());
  std::string line;
  for (int i = 0; i < 6; i++) std::getline(coloured, line);  // "White on blue (high video)"
  EXPECT_NE(line.find("\x1b[1m"), std::string::npos) << line;
  EXPECT_NE(line.find("\x1b[44m"), std::string::npos) << line;
  EXPECT_EQ(line.find("\x1b[97m"), std::string::npos) << line;
  press(pane, "F1", 315, 1);
  press(pane, "m", 'm', 2);
  EXPECT_TRUE(pane.wait_for("Output: direct"));
  press(pane, "Down", 336, 3);
  pane.type("q");
  ASSERT_TRUE(pane.wait_for("DEMO-EXIT=0")) << pane.screen();
  expect_shell_modes(pane);
}

TEST_F(Terminal, ATerminalTooSmallShowsANoticeUntilItGrows) {
  Pane pane(60, 20);
  ASSERT_TRUE(pane.wait_for("velnor$"));
  pane.command(DEMO + "; echo DEMO-EXIT=$?");
  ASSERT_TRUE(pane.wait_for("This one is 60 x 20: please make the window larger.")) << pane.screen();
  EXPECT_NE(pane.screen().find("This program needs a terminal of at least 80 x 25."), std::string::npos);
  EXPECT_EQ(pane.screen().find("Console Demo"), std::string::npos);
  pane.tmux({"resize-window", "-t", "t", "-x", "70", "-y", "25"});
  ASSERT_TRUE(pane.wait_for("This one is 70 x 25")) << pane.screen();
  pane.tmux({"resize-window", "-t", "t", "-x", "100", "-y", "30"});
  ASSERT_TRUE(pane.wait_for("Console Demo")) << pane.screen();
  EXPECT_EQ(pane.screen().find("larger"), std::string::npos) << pane.screen();
  EXPECT_EQ(pane.cells(3, 100).substr(9, 1), U"╔");
  EXPECT_EQ(pane.cells(3, 100).substr(70, 30), std::u32string(30, U' '));
  press(pane, "Up", 328, 1);
  pane.type("q");
  ASSERT_TRUE(pane.wait_for("DEMO-EXIT=0")) << pane.screen();
}

// The terminal comes back even when a signal ends the program, which then
// ends by that signal as it would have without us.
TEST_F(Terminal, FatalSignalsRestoreTheTerminalFirst) {
  Pane pane(80, 25);
  std::string pid_file = dir.path() + "/demo.pid";
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(sig);
    unlink(pid_file.c_str());
    start_demo(pane, "ulimit -c 0; VELNOR_DEMO_PIDFILE=" + pid_file);
    int pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    if (sig == SIGINT) {
      // The shell abandons the rest of a command line whose program died of
      // SIGINT, as after a Ctrl-C: no exit status is printed.
      auto end = Clock::now() + std::chrono::milliseconds(Pane::DEADLINE_MS);
      while (kill(pid, 0) == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_NE(kill(pid, 0), 0);
      ASSERT_TRUE(pane.wait_for("DEMO-EXIT=$?\n\nvelnor$")) << pane.screen();
    } else {
      ASSERT_TRUE(pane.wait_for("DEMO-EXIT=" + std::to_string(128 + sig))) << pane.screen();
    }
    EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
    EXPECT_EQ(pane.flag("#{cursor_flag}"), "1");
    expect_shell_modes(pane);
    pane.command("clear");
    ASSERT_TRUE(pane.wait_for("velnor$"));
  }
}

// A program run from the demo gets a normal terminal; afterwards the demo's
// screen is painted again in full.
TEST_F(Terminal, SuspendGivesTheTerminalBackAndResumeRepaints) {
  Pane pane(80, 25);
  std::string script = dir.path() + "/child.sh";
  std::ofstream(script) << "echo IN-CHILD\n"
                        << "stty -a | tr ' ;' '\\n\\n' | grep -E -x -- '-?(icanon|echo)' | tr '\\n' ' '\n"
                        << "echo CHILD-MODES\n"
                        << "read answer\n";
  start_demo(pane, "VELNOR_DEMO_SHELL='sh " + script + "'");
  pane.type("s");
  ASSERT_TRUE(pane.wait_for("CHILD-MODES\n")) << pane.screen();
  std::string modes = pane.output_line("CHILD-MODES");
  EXPECT_NE(modes.find("icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo"), std::string::npos) << modes;
  EXPECT_EQ(pane.flag("#{alternate_on}"), "0");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Key: 115  count: 1")) << pane.screen();
  EXPECT_EQ(pane.screen().find("IN-CHILD"), std::string::npos) << pane.screen();
  EXPECT_EQ(pane.cells(3).substr(9, 1), U"╔");
  EXPECT_EQ(pane.flag("#{alternate_on}"), "1");
  press(pane, "F10", 324, 2);

  // Ctrl-C in the child reaches the whole foreground group: the child ends,
  // the demo stays and takes the terminal back.
  pane.type("s");
  ASSERT_TRUE(pane.wait_for("CHILD-MODES\n")) << pane.screen();
  pane.key("C-c");
  ASSERT_TRUE(pane.wait_for("Key: 115  count: 3")) << pane.screen();
  press(pane, "Home", 327, 4);
  pane.type("q");
  ASSERT_TRUE(pane.wait_for("DEMO-EXIT=0")) << pane.screen();
}

}  // namespace
