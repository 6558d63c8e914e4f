// The learning run without a screen, as a user starts it:
//   analog PROBLEM LEARN [--events N] [--seconds S]
// Its network file is compared with the one the learning screen leaves for
// the same problem (the screen run in this process on the headless
// console), for problems in memory, oversize, continued and binary; runs
// are ended by their limits and by signals; failures end at their boxes.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "engine/learning.h"
#include "platform/keyboard.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_screen.h"
#include "tui/screen.h"
#include "command_run.h"
#include "fixture_problems.h"
#include "learnscreen_fixtures.h"
#include "velnor_test.h"

namespace {

int16_t le16(const std::string& b, size_t at) { return (int16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); }
int32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)b[at + (size_t)i];
  return (int32_t)v;
}
int32_t file_events(const std::string& net) {
  if (net.size() < 6) return -1;
  int l0 = le16(net, 0), l1 = le16(net, 2), l2 = le16(net, 4);
  return le32(net, 6 + (size_t)l0 * (4 + 8 * l1) + (size_t)l1 * (4 + 8 * l2));
}
// The file without its last field, the learning time.
std::string without_time(const std::string& net) { return net.size() < 4 ? net : net.substr(0, net.size() - 4); }

// What the learning screen leaves in NAME.net, learning from the files as
// they stand; `boxes` warning boxes of the load are closed with Esc.
std::string screen_network(const std::string& name, int boxes) {
  reset_program_state();
  build_activation_table();
  kb_script_text(std::string((size_t)boxes, '\x1b').c_str());
  EXPECT_EQ(load_test_problem(name), 1);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  return read_file(name + ".net");
}

// The summary the learning screen would show for NAME as its files stand.
std::string summary_of(const std::string& name) {
  reset_program_state();
  kb_script_text("");
  load_test_problem(name);
  return error_summary_text();
}

// A problem that never counts as learned (threshold 0): only a limit or a
// signal ends its runs.
TestProblem endless_problem(int cases = 60) {
  TestProblem p;
  p.learning_threshold = 0;
  fill_cases(p, cases);
  return p;
}

class LearnCommand : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(LearnCommand, InMemoryLearnsTheScreensNetworkAndReportsIt) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  CommandOutcome r = run_command("analog", {"alarm", "learn"});  // the keyword in any case
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");  // no progress line without a terminal
  const std::string command_net = read_file("alarm.net");
  EXPECT_EQ(file_events(command_net), 300);
  EXPECT_EQ(r.out.rfind("Learning finished: every sample case is learned.\n"
                        "Learning events: 300 (300 in this run)\n"
                        "Elapsed time: ",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\n\n" + summary_of("alarm") + "\nNetwork file written: alarm.net\n"), std::string::npos)
      << r.out;

  std::remove("alarm.net");
  EXPECT_EQ(without_time(screen_network("alarm", 1)), without_time(command_net));
}

TEST_F(LearnCommand, OversizeFileLearnsInSegmentsToTheScreensNetwork) {
  TestProblem p;
  p.max_cases = 30;
  p.learning_threshold = 0.1;
  fill_cases(p, 75);
  for (auto& c : p.cases) c[2] = c[0] > 50 ? 1 : 0;  // a rule the network can learn
  write_problem(p);
  CommandOutcome r = run_command("analog", {"prob", "LEARN"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string command_net = read_file("prob.net");
  EXPECT_GT(file_events(command_net), 75);
  std::remove("prob.net");
  EXPECT_EQ(without_time(screen_network("prob", 2)), without_time(command_net));  // no network; oversize
}

TEST_F(LearnCommand, ContinuedRunGoesOnFromTheNetworkFileAsTheScreenDoes) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  CommandOutcome first = run_command("analog", {"alarm", "LEARN", "--events", "120"});
  ASSERT_EQ(first.status, 2) << first.out;
  const std::string after_120 = read_file("alarm.net");
  ASSERT_EQ(file_events(after_120), 120);

  CommandOutcome second = run_command("analog", {"alarm", "LEARN"});
  ASSERT_EQ(second.status, 0) << second.out;
  const std::string command_net = read_file("alarm.net");
  EXPECT_NE(second.out.find(" (" + std::to_string(file_events(command_net) - 120) + " in this run)"),
            std::string::npos)
      << second.out;

  write_file("alarm.net", after_120);
  EXPECT_EQ(without_time(screen_network("alarm", 0)), without_time(command_net));
}

// --events N leaves the network after exactly N events, counting those of
// earlier runs: the same bytes as N events of the learning core.
TEST_F(LearnCommand, EventLimitEndsRightAfterThatEvent) {
  write_problem(endless_problem());
  CommandOutcome r = run_command("analog", {"prob", "LEARN", "--events=123"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("the event limit (--events) was reached.\nLearning events: 123 (123 in this run)\n"),
            std::string::npos)
      << r.out;
  r = run_command("analog", {"prob", "LEARN", "--events", "200"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Learning events: 200 (77 in this run)\n"), std::string::npos) << r.out;
  const std::string command_net = read_file("prob.net");

  std::remove("prob.net");
  ASSERT_EQ(learn_fixture_problem("prob", 123), 123);
  ASSERT_EQ(learn_fixture_problem("prob", 77), 200);  // continues from the file
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(command_net));
}

TEST_F(LearnCommand, BinaryLearnsTheScreensNetwork) {
  copy_golden("vote.fig");
  copy_golden("vote.chr");
  CommandOutcome r = run_command("binary", {"vote", "LEARN"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string net = read_file("vote.net");
  EXPECT_EQ(file_events(net), 4700);
  // The hash the learning screen's own test pins for this problem.
  EXPECT_EQ(sha256_hex(without_time(net)), "6383bbb590b5e5847818891faacde085318f23d050f3cb26c233a7293d30aa3d");
}

// Ctrl-C, SIGTERM and SIGHUP end the run after the current event; the
// network is saved with every event learned so far.
TEST_F(LearnCommand, SignalsEndTheRunAndTheNetworkIsSaved) {
  write_problem(endless_problem());
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::remove("prob.net");
    CommandOptions options;
    options.stderr_terminal = true;
    options.signal = sig;
    options.signal_after = " learned [";  // the progress line: the events are running
    CommandOutcome r = run_command("analog", {"prob", "LEARN"}, options);
    EXPECT_EQ(r.status, 2) << "signal " << sig << ": " << r.out;
    EXPECT_NE(r.out.find("a signal ended the learning."), std::string::npos) << r.out;
    const std::string net = read_file("prob.net");
    ASSERT_GT(file_events(net), 0) << "signal " << sig;
    EXPECT_NE(r.out.find("Learning events: " + std::to_string(file_events(net)) + " ("), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(" of 60 learned ["), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\x1b[K") << "the progress line is cleared at the end";
  }
}

TEST_F(LearnCommand, SecondsLimitEndsAtARefreshWithoutProgressOffATerminal) {
  write_problem(endless_problem());
  CommandOutcome r = run_command("analog", {"prob", "LEARN", "--seconds", "0.3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("the time limit (--seconds) was reached."), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file_events(read_file("prob.net")) % 50, 0) << "ended at a refresh";
}

TEST_F(LearnCommand, NetworkOfOtherSizesGivesWayToNewWeights) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  TestProblem other;
  other.name = "other";
  other.inputs = 3;
  fill_cases(other, 5);
  write_problem(other);
  ASSERT_EQ(run_command("analog", {"other", "LEARN", "--events", "10"}).status, 2);
  std::rename("other.net", "alarm.net");
  CommandOutcome r = run_command("analog", {"alarm", "LEARN"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("The number of definitions or hidden nodes has changed", 0), 0u) << r.out;
  EXPECT_EQ(file_events(read_file("alarm.net")), 300) << "learned from new weights, as from no file";
}

TEST_F(LearnCommand, FailuresEndAtTheirBoxWithStatusOne) {
  write_problem(endless_problem());
  write_file("nocases.fig", read_file("prob.fig"));
  write_file("empty.fig", read_file("prob.fig"));
  write_file("empty.chr", "0\n");
  copy_golden("vote.fig");  // a problem of the binary program
  const std::string usage_1 = "A learning run takes --events N and --seconds S:";
  const std::string usage_3 = "N is a whole number from 1 to 2147483647, S a";
  const std::string usage_4 = " number of seconds from 0 on.";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"none", "LEARN"},
       abnormal_exit_text("No configuration file was found for this problem: ", "none.fig",
           "Characteristics will have to be defined and entered.", "")},
      {{"vote", "LEARN"}, abnormal_exit_text("That problem requires another version:", "binary", "", "")},
      {{"nocases", "LEARN"},
       abnormal_exit_text("No characteristics file was found:", "nocases.chr", "One will be created when you enter",
           " some characteristics.")},
      {{"empty", "LEARN"},
       abnormal_exit_text("No characteristics for sample cases have been entered", " yet: there is nothing to learn.", "empty.chr",
           "")},
      {{"prob", "LEARN", "--fast"}, abnormal_exit_text(usage_1, "--fast", usage_3, usage_4)},
      {{"prob", "LEARN", "--events", "0"}, abnormal_exit_text(usage_1, "0", usage_3, usage_4)},
      {{"prob", "LEARN", "--seconds", "-1"}, abnormal_exit_text(usage_1, "-1", usage_3, usage_4)},
      {{"prob", "LEARN", "--events"}, abnormal_exit_text(usage_1, "--events", usage_3, usage_4)},
  };
  for (const Case& c : cases) {
    CommandOutcome r = run_command("analog", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_FALSE(file_exists("prob.net"));
  EXPECT_FALSE(file_exists(".none.lock")) << "a name without a problem leaves no lock file";
}

}  // namespace
