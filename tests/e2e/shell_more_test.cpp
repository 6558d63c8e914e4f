// Both programs in a real terminal (tmux, 80 x 25): the main menu's
// refusals of commands the problem is not yet far enough for, the network
// factors screen with its range errors and the rebuild after a change of
// sizes, and the hardware system factors saved and applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell_e2e_support.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

using namespace shell_e2e;

const char* const no_network = "No network file was found for this problem: ";

class ShellMore : public ::testing::TestWithParam<Program> {
 protected:
  TempDir dir;

  const Program& program() const { return GetParam(); }

  std::unique_ptr<TmuxSession> start(const std::string& problem) {
    return std::make_unique<TmuxSession>(dir.path(), std::vector<std::string>{bin(program().name), problem});
  }

  // Two sample cases: inputs low -> 0, high -> 1.
  Problem sample_problem(const std::string& name) const {
    Problem p;
    p.name = name;
    p.samples = program().binary ? std::vector<std::vector<int>>{{1, 0, 0}, {1, 1, 1}}
                                 : std::vector<std::vector<int>>{{10, 20, 0}, {80, 90, 1}};
    return p;
  }

  static void quit(TmuxSession& t, MainMenu& m) {
    m.choose(9);
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
};

// Waits for the learning run to end by itself (every case is below the
// learning threshold at once) and the main menu to come back.
bool learned(MainMenu& m, const std::string& problem) {
  m.choose(3);
  return wait_until([&] { return file_exists(problem + ".net"); }) && m.shown();
}

TEST_P(ShellMore, EachPrerequisiteRefusalOfTheMainMenu) {
  Problem defined;
  defined.name = "defined";
  write_problem(program(), defined);
  Problem samples = sample_problem("samples");
  write_problem(program(), samples);

  auto t = start("fresh");
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(m.close_boxes({"No configuration file was found for this problem: "}));
  ASSERT_TRUE(m.shown()) << t->screen();
  // No definitions: every command but Define, Advanced options and Quit.
  for (int command = 1; command <= 7; command++)
    ASSERT_NO_FATAL_FAILURE(m.expect_refused(command, "No characteristic definitions have been entered yet."));

  // Definitions but no sample cases: the commands of levels 2 and 3.
  ASSERT_NO_FATAL_FAILURE(m.change_problem("defined", {"No characteristics file was found:"}));
  for (int command : {2, 3, 4, 6, 7})
    ASSERT_NO_FATAL_FAILURE(
        m.expect_refused(command, "No characteristics for sample cases have been entered yet."));

  // Sample cases but no network: classifying and its printout.
  ASSERT_NO_FATAL_FAILURE(m.change_problem("samples", {no_network}));
  for (int command : {4, 7}) ASSERT_NO_FATAL_FAILURE(m.expect_refused(command, "No learning has taken place yet."));

  // Learned, but no classification file: its printout.
  ASSERT_TRUE(learned(m, "samples")) << t->screen();
  ASSERT_NO_FATAL_FAILURE(m.expect_refused(7, "No cases to classify have been entered yet."));
  // Classifying itself is open now.
  m.choose(4);
  ASSERT_TRUE(t->wait_for(program().binary ? " Identify Characteristics to Classify "
                                           : " Identify Characteristics and Classify "))
      << t->screen();
  t->key("Escape");
  ASSERT_TRUE(m.shown()) << t->screen();
  quit(*t, m);
}

// The network factors screen: a factor out of its range, then a maximum of
// definitions below the problem's lines, each refused with the user kept on
// the screen; then new sizes (hidden nodes, maximum cases) rebuild the
// problem, which is written with them and still learns and shows its cases.
TEST_P(ShellMore, NetworkFactorsRangeErrorsAndTheRebuildAfterNewSizes) {
  Problem p = sample_problem("prob");
  write_problem(program(), p);
  auto t = start("prob");
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(m.close_boxes({no_network}));
  ASSERT_TRUE(m.shown()) << t->screen();
  ASSERT_NO_FATAL_FAILURE(m.advanced(5));
  ASSERT_TRUE(t->wait_for(factors_title)) << t->screen();
  EXPECT_TRUE(t->has("Esc - menu    \u2191\u2193 - scroll    Enter - change indicated factor"));
  EXPECT_TRUE(t->has("0.60000  Learning rate  (0.01 - 1.0)")) << t->screen();

  // Factor lines: 2 hidden nodes, 3 learning rate, 5 maximum cases, 6 maximum definitions.
  auto set_factor = [&](int down, const std::string& value, const std::string& shown) {
    for (int i = 0; i < down; i++) t->key("Down");
    for (int i = 0; i > down; i--) t->key("Up");
    t->type(value);  // a digit starts the edit of the line
    ASSERT_TRUE(t->wait_for("Enter new factor: ")) << t->screen();
    t->key("Enter");
    ASSERT_TRUE(t->wait_for(shown)) << t->screen();
    ASSERT_TRUE(t->wait_for("Esc - main    \u2191\u2193 - scroll")) << t->screen();
  };
  ASSERT_NO_FATAL_FAILURE(set_factor(3, "0", "0.00000  Learning rate"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Network factors must be set within ranges")) << t->screen();
  EXPECT_TRUE(t->has(" specified in parens()"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone("Network factors must be set within ranges")) << t->screen();
  ASSERT_TRUE(t->has(factors_title)) << t->screen();

  ASSERT_NO_FATAL_FAILURE(set_factor(0, "0.55", "0.55000  Learning rate"));
  ASSERT_NO_FATAL_FAILURE(set_factor(3, "3", "3.00000  Maximum characteristic definitions"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Maximum characteristics must be set equal")) << t->screen();
  EXPECT_TRUE(t->has(" or above the number in the current problem:"));
  EXPECT_TRUE(t->has("\u2551 4 ")) << t->screen();  // two inputs, the dashes, one output
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone("Maximum characteristics must be set equal")) << t->screen();
  ASSERT_TRUE(t->has(factors_title)) << t->screen();
  EXPECT_EQ(read_file("prob.fig"), configuration_text(program(), p));  // nothing written yet

  ASSERT_NO_FATAL_FAILURE(set_factor(0, "80", "80.00000  Maximum characteristic definitions"));
  ASSERT_NO_FATAL_FAILURE(set_factor(-1, "50", "50.00000  Maximum cases in memory"));
  ASSERT_NO_FATAL_FAILURE(set_factor(-3, "3", "3.00000  Hidden nodes"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone(factors_title)) << t->screen();
  ASSERT_TRUE(t->wait_for(advanced_title)) << t->screen();
  EXPECT_FALSE(t->has(no_network)) << t->screen();  // the rebuild reports no missing file
  EXPECT_TRUE(t->has("; problem is prob")) << t->screen();

  Problem saved = p;
  saved.max_cases = 50;
  saved.learning_rate = 0.55;
  saved.hidden_nodes = 3;
  EXPECT_EQ(read_file("prob.fig"), configuration_text(program(), saved));
  t->key("Escape");
  ASSERT_TRUE(m.shown()) << t->screen();

  // The rebuilt problem learns with three hidden nodes and keeps its cases.
  ASSERT_TRUE(learned(m, "prob")) << t->screen();
  std::string net = read_file("prob.net");
  ASSERT_GE(net.size(), 6u);
  int16_t sizes[3];
  std::memcpy(sizes, net.data(), sizeof sizes);
  EXPECT_EQ(sizes[0], 3);
  EXPECT_EQ(sizes[1], 4);
  EXPECT_EQ(sizes[2], 2);
  m.choose(1);
  ASSERT_TRUE(t->wait_for("Case number: 1")) << t->screen();
  t->key("Right");
  ASSERT_TRUE(t->wait_for("Case number: 2")) << t->screen();
  if (!program().binary) {
    EXPECT_TRUE(t->has("90.00  Load")) << t->screen();
  }
  t->key("Escape");
  ASSERT_TRUE(m.shown()) << t->screen();
  quit(*t, m);
}

// Black and White (BW80): written to velnor.set, applied at once (menus
// mark their current line with the pointer instead of a colour bar) and
// again at the next start.
TEST_P(ShellMore, HardwareFactorsSavedAndApplied) {
  Problem p = sample_problem("prob");
  write_problem(program(), p);
  auto t = start("prob");
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(m.close_boxes({no_network}));
  ASSERT_TRUE(m.shown()) << t->screen();
  EXPECT_FALSE(t->has("\u25BA")) << t->screen();  // colour: the current line is a bar

  ASSERT_NO_FATAL_FAILURE(m.advanced(6));
  ASSERT_TRUE(t->wait_for(hardware_title)) << t->screen();
  EXPECT_TRUE(t->has("Esc - menu    \u2191\u2193 - scroll    Enter - select indicated factor"));
  for (int i = 0; i < 4; i++) t->key("Down");  // over the blank line to BW80
  t->key("Enter");
  t->key("Escape");
  ASSERT_TRUE(t->wait_gone(hardware_title)) << t->screen();
  ASSERT_TRUE(t->wait_for("\u25BASet hardware system factors...")) << t->screen();
  ASSERT_TRUE(wait_until([] { return read_file("velnor.set") == "RAM\nBW80\nLPT1\n"; }))
      << read_file("velnor.set");
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("\u25BASelect from Advanced Options menu...")) << t->screen();
  quit(*t, m);

  auto again = start("prob");
  MainMenu m2(*again);
  ASSERT_NO_FATAL_FAILURE(m2.close_boxes({no_network}));
  ASSERT_TRUE(again->wait_for("\u25BADefine the characteristics...")) << again->screen();
  quit(*again, m2);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellMore, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
