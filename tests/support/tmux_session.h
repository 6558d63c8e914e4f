// A real terminal for end-to-end tests: a program run in a detached tmux
// session of 80 x 25 cells on a private server, driven with send-keys and
// read back with capture-pane. Every wait polls with a timeout.
#pragma once
#include <string>
#include <vector>

class TmuxSession {
 public:
  // Starts `argv` (program path first) in `directory` with the extra
  // environment `env` ("NAME=value"). The session stays after the program
  // ends so that its exit status and last screen can be read.
  TmuxSession(const std::string& directory, const std::vector<std::string>& argv,
              const std::vector<std::string>& env = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Key names as tmux knows them: "Enter", "Escape", "F1", "Up", "Down",
  // "Left", "Right", "Home", "End", "PageUp", "PageDown", "IC" (Ins), "DC" (Del).
  void key(const std::string& name);
  void type(const std::string& text);  // literal characters

  std::string screen();                     // the 25 rows, one a line
  std::string row(int row);                 // row 1..25
  bool has(const std::string& text) { return screen().find(text) != std::string::npos; }
  // 1 when the terminal shows its text cursor (the program has not hidden
  // it), 0 when it is hidden; the cursor's cell in *x, *y (1-based) if given.
  int cursor_visible(int* x = nullptr, int* y = nullptr);
  // Waits until the cursor is shown (or hidden, with visible 0).
  bool wait_cursor(int visible, int timeout_ms = 5000);
  // Waits until the screen holds (or no longer holds) `text`.
  bool wait_for(const std::string& text, int timeout_ms = 5000);
  bool wait_gone(const std::string& text, int timeout_ms = 5000);
  // Waits for the program (or the one it was replaced by) to end; its exit
  // status, or -1 on timeout.
  int wait_exit(int timeout_ms = 5000);

 private:
  std::string run(const std::string& tmux_arguments);
  std::string server_;   // private socket name (-L)
  std::string config_;   // configuration file of that server
  std::string status_;   // file that receives the program's exit status
};

// Quotes `text` for /bin/sh.
std::string shell_quote(const std::string& text);

// Polls `done` every 20 ms until it holds or `timeout_ms` passed.
bool poll_until(int timeout_ms, bool (*done)(void*), void* context);
