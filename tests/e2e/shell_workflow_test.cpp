// A new problem from nothing to a batch run, in a real terminal (tmux,
// 80 x 25), as a new user builds it: define the characteristics, enter
// sample cases, check them for duplicates, learn until learned, classify
// new cases on the screen (F3) and all at once (F9), quit; then a batch run
// of the same cases must give the classifications the screen showed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_session.h"
#include "velnor_test.h"

namespace {

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

const char* const main_menu_title = "\u2550 Main Menu Options \u2550";
const std::string dashes(60, '-');

// The number on the screen row that holds `name`: analog writes it before
// the name, binary after it.
double value_on_line(const std::string& screen, const std::string& name, bool after) {
  std::istringstream rows(screen);
  std::string row;
  while (std::getline(rows, row)) {
    size_t at = row.find("  " + name);
    if (at == std::string::npos) continue;
    std::string part = after ? row.substr(at + 2 + name.size()) : row.substr(0, at);
    size_t digit = after ? part.find_first_of("0123456789") : part.find_last_of("0123456789");
    if (digit == std::string::npos) continue;
    size_t start = after ? digit : part.find_last_of(' ', digit) + 1;
    return std::strtod(part.c_str() + start, nullptr);
  }
  return -1;
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

// Lines of a characteristics file after its count line: the classifying
// value lines of each case (every second line).
std::vector<std::string> classifying_lines(const std::string& file) {
  std::istringstream in(file);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> lines;
  for (int i = 0; std::getline(in, line); i++)
    if (i % 2 == 1) lines.push_back(line);
  return lines;
}

int run_batch(const std::string& program, const std::string& problem) {
  std::string command = bin(program) + " " + problem + " BATCH > batch.out 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Workflow {
 public:
  Workflow(TempDir& dir, const char* program) : program_(program), t_(dir.path(), {bin(program)}) {}

  bool binary() const { return program_ == "binary"; }
  TmuxSession& t() { return t_; }

  // Names the problem at the first prompt; its files do not exist yet.
  void open_new_problem(const std::string& name) {
    ASSERT_TRUE(t_.wait_for("Enter the name of")) << t_.screen();
    t_.type(name);
    t_.key("Enter");
    ASSERT_TRUE(t_.wait_for("No configuration file was found for this problem: ")) << t_.screen();
    t_.key("Escape");
    ASSERT_TRUE(t_.wait_for(main_menu_title)) << t_.screen();
    ASSERT_TRUE(t_.has("; problem is " + name)) << t_.screen();
  }

  // Two defining characteristics and one classifying characteristic; in
  // analog the classifying one ranges 0 to 1.
  void define(const std::string& first, const std::string& second, const std::string& result) {
    t_.key("Enter");  // "Define the characteristics..." is the first line
    ASSERT_TRUE(t_.wait_for(" Define Characteristics ")) << t_.screen();
    t_.type(first);   // line 0; Enter moves past the dashes to line 2
    t_.key("Enter");
    t_.type(result);  // line 2; a blank line 3 follows
    t_.key("Enter");
    t_.key("Up");     // onto the dashes
    t_.key("Up");
    t_.key("IC");     // a new defining characteristic above them
    t_.type(second);
    t_.key("Enter");  // the cursor moves on to the classifying line
    if (!binary()) {
      t_.key("Right");  // the maximum screen
      ASSERT_TRUE(t_.wait_for(" Enter Maximum Values ")) << t_.screen();
      t_.type("1");
      t_.key("Enter");
    }
    leave_to_main_menu();
  }

  // Enters one case from line 0: analog values typed, binary 1s toggled.
  void enter_case(const std::vector<int>& values) {
    t_.key("PageUp");
    if (binary()) {
      for (size_t i = 0; i < values.size(); i++) {
        if (values[i]) t_.key("Enter");  // 1, and the cursor moves down
        else t_.key("Down");
        if (i == 1 && !values[i]) t_.key("Down");  // over the dashes
      }
    } else {
      for (int v : values) {
        t_.type(std::to_string(v));
        t_.key("Enter");  // the cursor moves on, over the dashes
      }
    }
  }

  void next_case() { t_.key("Right"); }

  void leave_to_main_menu() {
    t_.key("Escape");
    ASSERT_TRUE(t_.wait_for(main_menu_title)) << t_.screen();
    ASSERT_TRUE(t_.wait_for("F1 - help")) << t_.screen();
  }

  void command(int down_from_current) {
    for (int i = 0; i < down_from_current; i++) t_.key("Down");
    t_.key("Enter");
  }

 private:
  std::string program_;
  TmuxSession t_;
};

class ShellWorkflow : public ::testing::TestWithParam<const char*> {};

TEST_P(ShellWorkflow, NewProblemFromDefinitionsToBatchRun) {
  TempDir dir;
  Workflow w(dir, GetParam());
  TmuxSession& t = w.t();
  bool binary = w.binary();
  const std::string first = binary ? "First" : "Speed";
  const std::string second = binary ? "Second" : "Load";
  const std::string result = binary ? "Both" : "Alarm";

  ASSERT_NO_FATAL_FAILURE(w.open_new_problem("task"));
  ASSERT_NO_FATAL_FAILURE(w.define(first, second, result));
  std::string fig = binary ? "binary\n2 0 1 \n80 100 0.500000 0.600000 0.900000 0.000100 0\n" +
                                 first + "\n" + second + "\n" + dashes + "\n" + result + "\n"
                           : "analog\n2 0 1 \n80 100 4 2 0.500000 0.600000 0.900000 0.000100 0\n"
                             "0 100\n" + first + "\n0 100\n" + second + "\n0 0\n" + dashes +
                                 "\n0 1\n" + result + "\n";
  EXPECT_EQ(read_file("task.fig"), fig);

  // Sample cases; the last repeats the first one's inputs. A binary case of
  // all zeros would count as empty, so the binary problem has none; it has
  // 1 1 twice instead.
  std::vector<std::vector<int>> samples =
      binary ? std::vector<std::vector<int>>{{0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 1, 0}}
             : std::vector<std::vector<int>>{{10, 20, 0}, {20, 10, 0}, {80, 90, 1}, {90, 80, 1}, {10, 20, 0}};
  w.command(1);  // "Enter characteristics for sample cases (training set)..."
  ASSERT_TRUE(t.wait_for(" Identify Case Characteristics ")) << t.screen();
  for (size_t k = 0; k < samples.size(); k++) {
    if (k > 0) w.next_case();
    w.enter_case(samples[k]);
  }
  ASSERT_TRUE(t.wait_for("Case number: 5")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(w.leave_to_main_menu());
  ASSERT_EQ(read_file("task.chr").substr(0, 2), "5\n");

  w.command(1);  // "Check for duplicate sample cases"
  ASSERT_TRUE(t.wait_for("Match checking complete.")) << t.screen();
  EXPECT_TRUE(t.has("1 matches 5"));
  if (binary) {
    EXPECT_TRUE(t.has("3 matches 4"));  // 1 1 twice as well
  }
  EXPECT_TRUE(t.has(binary ? "Total matches found: 2" : "Total matches found: 1")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(w.leave_to_main_menu());

  w.command(1);  // "Learn the sample cases (develop a neural model of the problem)"
  bool done = poll_until(30000, [](void* c) {
    TmuxSession* t = (TmuxSession*)c;
    return file_exists("task.net") && !t->has(" Summary of Learning Error Factors ") && t->has("F1 - help");
  }, &t);
  ASSERT_TRUE(done) << t.screen();

  // Two new cases, classified on the screen, then both with F9.
  w.command(1);  // "Classify new cases (test set) according to the problem model..."
  ASSERT_TRUE(t.wait_for(binary ? " Identify Characteristics to Classify "
                                : " Identify Characteristics and Classify "))
      << t.screen();
  std::vector<int> high = binary ? std::vector<int>{1, 1} : std::vector<int>{85, 88};
  std::vector<int> low = binary ? std::vector<int>{0, 1} : std::vector<int>{15, 10};
  w.enter_case(high);
  t.key("F3");
  ASSERT_TRUE(t.wait_for("Case number: 1")) << t.screen();
  ASSERT_TRUE(poll_until(5000, [](void* c) {
    TmuxSession* t = (TmuxSession*)c;
    std::string s = t->screen();
    return value_on_line(s, "Both", true) > 0.5 || value_on_line(s, "Alarm", false) > 0.5;
  }, &t)) << t.screen();
  w.next_case();
  w.enter_case(low);
  t.key("F9");
  ASSERT_TRUE(t.wait_for("Case number: 2")) << t.screen();
  ASSERT_TRUE(t.wait_for("F9-class. all")) << t.screen();
  double shown = value_on_line(t.screen(), result, binary);
  ASSERT_GE(shown, 0.0) << t.screen();
  EXPECT_LT(shown, 0.5) << t.screen();
  ASSERT_NO_FATAL_FAILURE(w.leave_to_main_menu());

  t.type("Q");
  t.key("Enter");
  ASSERT_EQ(t.wait_exit(), 0) << t.screen();

  // The batch run of the same two cases.
  std::string in;
  for (const auto& c : {high, low}) in += std::to_string(c[0]) + " " + std::to_string(c[1]) + "\n";
  write_file("task.in", in);
  ASSERT_EQ(run_batch(GetParam(), "task"), 0) << read_file("batch.out");
  std::vector<double> batch = numbers(read_file("task.prn"));
  ASSERT_EQ(batch.size(), 2u) << read_file("task.prn");
  EXPECT_GT(batch[0], 0.5);
  EXPECT_NEAR(batch[1], shown, 0.005 + 1e-9);  // the screen shows two decimals
  std::vector<std::string> stored = classifying_lines(read_file("task.cls"));
  ASSERT_EQ(stored.size(), 2u) << read_file("task.cls");
  for (size_t k = 0; k < 2; k++) {
    if (binary)
      EXPECT_EQ(stored[k], batch[k] >= 0.5 ? "1" : "0");
    else
      EXPECT_NEAR(std::strtod(stored[k].c_str(), nullptr), batch[k], 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellWorkflow, ::testing::Values("analog", "binary"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
