// The toolkit in a real terminal: tests/programs/tui_demo runs in a tmux
// pane; keys go in with send-keys, the screen comes back with capture-pane
// (-e for colours). Every wait polls the pane with a deadline.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string DEMO = std::string(VELNOR_BIN_DIR) + "/tests/tui_demo";
const int DEADLINE_MS = 10000;  // only reached when something is wrong

std::string run(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(out[0]);
  int status;
  waitpid(pid, &status, 0);
  return text;
}

// A tmux server of our own with one 80 x 25 pane running sh.
class Pane {
 public:
  Pane() {
    static int serial;
    socket_ = "velnor-tui-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "t",
          "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='velnor$ ' sh"});
  }
  ~Pane() { tmux({"kill-server"}); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return run(args);
  }
  std::string screen() { return tmux({"capture-pane", "-p", "-t", "t"}); }
  // Screen row `row` (1-based), with colour escapes when `colours` is set.
  std::string row(int row, bool colours = false) {
    std::istringstream in(colours ? tmux({"capture-pane", "-p", "-e", "-t", "t"}) : screen());
    std::string line;
    for (int i = 0; i < row && std::getline(in, line); i++) {
    }
    return line;
  }
  std::string flag(const std::string& format) {
    std::string value = tmux({"display-message", "-p", "-t", "t", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void type(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", text}); }
  void key(const std::string& name) { tmux({"send-keys", "-t", "t", name}); }
  template <typename Test>
  bool wait_until(Test test, int ms = DEADLINE_MS) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool wait_for(const std::string& needle) {
    return wait_until([&] { return screen().find(needle) != std::string::npos; });
  }
  // 1 when screen row `row` shows the menu bar colour (magenta background).
  bool highlighted(int row) {
    std::string line = this->row(row, true);
    return line.find(";45m") != std::string::npos || line.find("[45m") != std::string::npos ||
           line.find(";45;") != std::string::npos || line.find("[45;") != std::string::npos;
  }

 private:
  std::string socket_;
};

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
