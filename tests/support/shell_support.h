// Helpers for the tests of the interactive shell: scripted keys, small
// problems in the running program's file format, and the screen as it
// stood when a screen waited for a key the script did not have.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace shell_test {

// Appends key codes (tui/boxes.h K_...) or text to the headless key script.
void script_keys(std::initializer_list<int> codes);
void script_text(const char* text);

// 1 when some screen row holds `text`.
bool screen_has(const std::string& text);
// The first row (1..25) that holds `text`, or 0.
int screen_find(const std::string& text);

// Runs `run` in a child process until it asks for a key beyond the script;
// returns the screen at that moment, one row a line ("" when `run` ended
// without asking). The parent's program state is not touched.
std::string screen_at_key_wait(const std::function<void()>& run);

// A problem in the current directory, in the format of the program under
// test. Each characteristic ranges 0 to 100 (analog); each case lists its
// defining values, then its classifying values. `max_cases` and
// `max_definitions` go into the factor line.
struct TestProblem {
  std::string name = "prob";
  std::vector<std::string> inputs = {"Speed", "Load"};
  std::vector<std::string> outputs = {"Alarm"};
  std::vector<std::vector<int>> cases;  // no .chr file when empty and `write_cases` is false
  bool write_cases = true;
  int max_cases = 100;
  int max_definitions = 80;
  int hidden_nodes = 0;
};
void write_test_problem(const TestProblem& problem);
std::string configuration_text(const TestProblem& problem);
std::string cases_text(const TestProblem& problem);

// velnor.hlp with 21 topics: topic t reads "Help topic t." on its first line.
void write_test_help();

}  // namespace shell_test
