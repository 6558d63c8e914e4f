// Helpers for the end-to-end tests of the interactive programs in a real
// terminal: small problems written in either program's file format, a
// network file of known weights, a main-menu driver that keeps track of the
// highlighted line, and the checks for running a program in a private mount
// namespace.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace shell_e2e {

// One of the two programs under test.
struct Program {
  const char* name;  // program file in VELNOR_BIN_DIR
  bool binary;       // values 0/1 (binary) or real values with ranges (analog)
};
extern const Program programs[2];
// Test names and failure messages show the program by its name.
void PrintTo(const Program& program, std::ostream* out);

std::string bin(const std::string& program);  // path of a built program

// Window titles with their frame, as the terminal shows them.
extern const char* const main_menu_title;
extern const char* const advanced_title;
extern const char* const factors_title;
extern const char* const hardware_title;
extern const std::string dashes;  // the separator line of the definitions

// A problem in the working directory. Analog characteristics range 0 to 100
// for inputs and 0 to 1 for outputs; each case lists its defining values,
// then its classifying values. Files for empty case lists are not written.
struct Problem {
  std::string name = "prob";
  std::vector<std::string> inputs = {"Speed", "Load"};
  std::vector<std::string> outputs = {"Alarm"};
  int hidden_nodes = 0;
  int max_cases = 100;
  double learning_rate = 0.6;
  double learning_threshold = 3.0;  // 3.0: every case counts as learned at once
  std::vector<std::vector<int>> samples;    // .chr
  std::vector<std::vector<int>> classify;   // .cls
};
std::string configuration_text(const Program& program, const Problem& problem);
std::string cases_text(const Program& program, const Problem& problem,
                       const std::vector<std::vector<int>>& cases);
void write_problem(const Program& program, const Problem& problem);

// Writes `name`.net for a network with `inputs`, `hidden` and `outputs`
// units (bias units not counted) whose weights are all 0 except those from
// the hidden bias unit to the outputs, `output_bias`[k] for output k: every
// case then gets the outputs sigmoid(output_bias[k]). `cases` case errors.
void write_network(const std::string& name, int inputs, int hidden,
                   const std::vector<float>& output_bias, int cases);

// Polls `done` every 20 ms for up to `timeout_ms`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

// Row `row` of the terminal without its trailing blanks.
std::string trimmed_row(TmuxSession& t, int row);

// Drives the main menu of a running program, keeping track of its
// highlighted line (0 = "Define the characteristics...").
class MainMenu {
 public:
  explicit MainMenu(TmuxSession& t) : t_(t) {}
  int line = 0;  // the highlighted line

  // Moves the highlight to `command` and presses Enter.
  void choose(int command);
  // Waits for the main menu with its key line.
  bool shown(int timeout_ms = 5000);
  // Chooses `command` and expects its refusal `message` on the message line,
  // the menu staying as it was; then opens and closes the advanced options,
  // whose redraw clears the message line again.
  void expect_refused(int command, const std::string& message);
  // Opens the advanced options menu (its highlight is on `advanced_line`)
  // and chooses line `choice` of it.
  void advanced(int choice);
  int advanced_line = 0;
  // From the advanced options menu: "Change to a different problem file",
  // name `problem`, close the expected warning boxes in order, and back in
  // the main menu.
  void change_problem(const std::string& problem, const std::vector<std::string>& warnings);
  // Closes each warning box, in order, with Esc.
  void close_boxes(const std::vector<std::string>& texts);

 private:
  TmuxSession& t_;
};

// Empty when a program can be run in a private mount namespace here (root,
// unshare, mount and - when `need_nsenter` - nsenter found, and permitted);
// otherwise the reason it cannot.
std::string namespace_unavailable(bool need_nsenter);

// Runs `command` through /bin/sh; its exit status (-1 when it did not end).
int run_shell(const std::string& command);

}  // namespace shell_e2e
