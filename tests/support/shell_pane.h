// Child processes whose output a test reads back, and a real terminal for
// tests that start a program from a shell as a person would: a private tmux
// server with one pane running sh (prompt "velnor$ "), keys sent with
// send-keys, the screen read back with capture-pane (-e for colours). Every
// wait polls the pane with a deadline.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs `child` in a forked process whose descriptor `fd` writes into a pipe
// and returns all that came through it once the child ended; `child` must
// end the process itself (exec or _exit). `status` gets the wait status
// (-1 when no child could be started).
std::string capture_child(const std::function<void()>& child, int fd, int* status = nullptr);

// Runs `args` (no shell; the program is looked up in PATH) with standard
// error thrown away and returns its standard output.
std::string run_capture(const std::vector<std::string>& args, int* status = nullptr);

class ShellPane {
 public:
  static constexpr int DEADLINE_MS = 10000;  // only reached when something is wrong

  ShellPane(int columns = 80, int rows = 25);
  ~ShellPane();
  ShellPane(const ShellPane&) = delete;
  ShellPane& operator=(const ShellPane&) = delete;

  // Runs tmux on this pane's server with `args`; its standard output.
  std::string tmux(std::vector<std::string> args);
  std::string screen();   // the rows, one a line
  std::string colours();  // the same with colour escapes
  std::vector<std::string> lines(bool colours = false);
  // Screen row `row` (1-based), with colour escapes when `colours` is set.
  std::string row(int row, bool colours = false);
  // Row `row` (1-based) as code points, one a cell, padded to `width`.
  std::u32string cells(int row, size_t width = 80);
  // A tmux format such as "#{cursor_flag}", expanded for the pane.
  std::string flag(const std::string& format);

  void type(const std::string& text);  // literal characters
  void key(const std::string& name);   // a key as tmux names it
  void command(const std::string& text);  // a shell command line and Enter

  // Polls `test` every 10 ms until it holds or `ms` passed.
  template <typename Test>
  bool wait_until(Test test, int ms = DEADLINE_MS) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (test()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool wait_for(const std::string& needle, int ms = DEADLINE_MS);

  // The output line of a command that printed `marker` last (not its echo).
  std::string output_line(const std::string& marker);
  // 1 when screen row `row` shows the menu bar colour (magenta background).
  bool highlighted(int row);

 private:
  std::string socket_;  // private server name (-L)
};
