// The learning run without a screen, as a user starts it:
//   analog PROBLEM LEARN [--events N] [--seconds S]
// Its network file is compared with the one the learning screen leaves for
// the same problem (the screen run in this process on the headless
// console), for problems in memory, oversize, continued and binary; runs
// are ended by their limits and by signals; failures end at their boxes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "shell_e2e_support.h"
#include "tmux_session.h"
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

std::vector<std::string> sorted_directory() {
  std::vector<std::string> names = list_directory();
  std::sort(names.begin(), names.end());
  return names;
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
  ASSERT_EQ(first.status, 3) << first.out;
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
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("the event limit (--events) was reached.\nLearning events: 123 (123 in this run)\n"),
            std::string::npos)
      << r.out;
  r = run_command("analog", {"prob", "LEARN", "--events", "200"});
  EXPECT_EQ(r.status, 3);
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
    EXPECT_EQ(r.status, 3) << "signal " << sig << ": " << r.out;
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
  EXPECT_EQ(r.status, 3);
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
  ASSERT_EQ(run_command("analog", {"other", "LEARN", "--events", "10"}).status, 3);
  std::rename("other.net", "alarm.net");
  CommandOutcome r = run_command("analog", {"alarm", "LEARN"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("The number of definitions or hidden nodes has changed", 0), 0u) << r.out;
  EXPECT_EQ(file_events(read_file("alarm.net")), 300) << "learned from new weights, as from no file";
}

// After the summary, the network saved is judged on the sample cases and
// on PROBLEM.tst in TEST's own words: the very report that TEST gives for
// each file, the first line naming the sample cases as such.
TEST_F(LearnCommand, SavedNetworkIsJudgedAsTestJudgesIt) {
  auto copy_example = [](const std::string& name, std::vector<std::string> extensions) {
    for (const std::string& ext : extensions)
      write_file(name + ext, read_file(std::string(VELNOR_EXAMPLES_DIR) + "/" + name + ext));
  };
  copy_example("iris", {".fig", ".chr", ".tst"});  // a class group
  copy_example("digits", {".fig", ".chr"});        // binary, no test file

  TestProblem measure;  // a numeric output in its own units
  measure.name = "size";
  measure.output_max = 50;
  fill_cases(measure, 40);
  for (auto& c : measure.cases) c[2] = (c[0] + c[1]) / 4;
  write_problem(measure);
  TestProblem held = measure;
  fill_cases(held, 12, 7);
  for (auto& c : held.cases) c[2] = (c[0] + c[1]) / 4;
  write_file("size.tst", cases_text(held));

  TestProblem oversize;  // sample and test files both read in segments
  oversize.name = "big";
  oversize.max_cases = 30;
  fill_cases(oversize, 75);
  for (auto& c : oversize.cases) c[2] = c[0] > 50 ? 1 : 0;
  write_problem(oversize);
  TestProblem big_test = oversize;
  fill_cases(big_test, 64, 3);
  for (auto& c : big_test.cases) c[2] = c[0] > 50 ? 1 : 0;
  write_file("big.tst", cases_text(big_test));

  struct Case {
    std::string program, name;
    bool has_test;
  } cases[] = {{"analog", "iris", true}, {"binary", "digits", false}, {"analog", "size", true}, {"analog", "big", true}};
  for (const Case& c : cases) {
    CommandOutcome learn = run_command(c.program, {c.name, "LEARN", "--events", "20000"});
    ASSERT_TRUE(learn.status == 0 || learn.status == 3) << c.name << ": " << learn.err;
    CommandOutcome samples = run_command(c.program, {c.name, "TEST", ".chr"});
    ASSERT_EQ(samples.status, 0) << c.name << ": " << samples.err;
    const std::string heading = "Test cases: ";
    ASSERT_EQ(samples.out.rfind(heading, 0), 0u) << samples.out;
    std::string expected = "\nSample cases: " + samples.out.substr(heading.size());
    if (c.has_test) {
      CommandOutcome test = run_command(c.program, {c.name, "TEST"});
      ASSERT_EQ(test.status, 0) << c.name << ": " << test.err;
      expected += "\n" + test.out;
    }
    const std::string written = "Network file written: " + c.name + ".net\n";
    const size_t at = learn.out.find(written);
    ASSERT_NE(at, std::string::npos) << learn.out;
    // Then only the line that draws the run.
    const size_t drawn = learn.out.rfind("\nCases learned over the run: ");
    ASSERT_NE(drawn, std::string::npos) << learn.out;
    EXPECT_EQ(learn.out.find('\n', drawn + 1), learn.out.size() - 1) << learn.out;
    EXPECT_EQ(learn.out.substr(at + written.size(), drawn - at - written.size()), expected) << c.name;
  }
}

// A box ends the run with its lines on standard error, after the program's
// name; standard output stays for the report.
TEST_F(LearnCommand, FailuresEndAtTheirBoxOnStandardErrorWithStatusOne) {
  write_problem(endless_problem());
  write_file("nocases.fig", read_file("prob.fig"));
  write_file("empty.fig", read_file("prob.fig"));
  write_file("empty.chr", "0\n");
  copy_golden("vote.fig");  // a problem of the binary program
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"none", "LEARN"},
       command_error_text("analog", "No configuration file was found for this problem: ", "none.fig",
                          "Characteristics will have to be defined and entered.", "")},
      {{"vote", "LEARN"}, command_error_text("analog", "That problem requires another version:", "binary", "", "")},
      {{"nocases", "LEARN"},
       command_error_text("analog", "No characteristics file was found:", "nocases.chr",
                          "One will be created when you enter", " some characteristics.")},
      {{"empty", "LEARN"},
       command_error_text("analog", "No characteristics for sample cases have been entered",
                          " yet: there is nothing to learn.", "empty.chr", "")},
      {{"a/b", "LEARN"},
       command_error_text("analog", "A problem name names files in the current directory:", "a/b",
                          "It has at most 8 characters, holds no '/' and no control",
                          "character, never begins with '-' and is not \".\" or \"..\".")},
  };
  for (const Case& c : cases) {
    CommandOutcome r = run_command("analog", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_FALSE(file_exists(".none.lock")) << "a name without a problem leaves no lock file";
}

// The network file must be savable before anything is learned: in a
// directory that cannot be written the run ends at once, having changed no
// file (a run that learned would never end: the problem is never learned).
// As root the directory is made read-only in a private mount namespace;
// otherwise by its permissions.
TEST_F(LearnCommand, UnwritableDirectoryFailsBeforeLearning) {
  const bool root = geteuid() == 0;
  if (root && !shell_e2e::namespace_unavailable(false).empty())
    GTEST_SKIP() << shell_e2e::namespace_unavailable(false);
  write_problem(endless_problem());
  ASSERT_EQ(run_command("analog", {"prob", "LEARN", "--events", "10"}).status, 3);
  const std::vector<std::string> before = sorted_directory();
  const std::string network = read_file("prob.net");
  CommandOptions options;
  options.timeout_ms = 20000;
  CommandOutcome r;
  if (root) {
    const std::string here = shell_quote(dir.path());
    r = run_command("/usr/bin/env",
                    {"unshare", "-m", "sh", "-c",
                     "mount --bind " + here + " " + here + " && mount -o remount,bind,ro " + here + " && cd " + here +
                         " && exec " + shell_quote(shell_e2e::bin("analog")) + " prob LEARN"},
                    options);
  } else {
    chmod(dir.path().c_str(), 0555);
    r = run_command("analog", {"prob", "LEARN"}, options);
    chmod(dir.path().c_str(), 0755);
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, command_error_text("analog", "Network file cannot be created to save network: ", "prob.net",
                                      "Nothing was learned: make the directory writable", " and learn again."));
  EXPECT_EQ(read_file("prob.net"), network);
  EXPECT_EQ(sorted_directory(), before);
}

// The report stays on standard output when an error ends the run after
// it: a malformed test file, judged after the sample cases.
TEST_F(LearnCommand, ErrorAfterTheReportGoesToStandardError) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  write_file("alarm.tst", "3\n1 2 \n");
  CommandOutcome r = run_command("analog", {"alarm", "LEARN", "--events", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Network file written: alarm.net\n\nSample cases: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Test cases"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.rfind("analog: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("analog: alarm.tst\n"), std::string::npos) << r.err;
}

// A mistyped option, a missing or bad value: the reason and the usage on
// standard error, status 2, before any file is read or written.
TEST_F(LearnCommand, UsageErrorsChangeNoFile) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  const std::vector<std::string> before = sorted_directory();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--second", "5"}, "unknown option '--second'"},
      {{"--fast"}, "unknown option '--fast'"},
      {{"--seconds=5", "--events"}, "--events needs a value: a whole number from 1 to 2147483647"},
      {{"--events", "0"}, "--events takes a whole number from 1 to 2147483647, not '0'"},
      {{"--events=2147483648"}, "--events takes a whole number from 1 to 2147483647, not '2147483648'"},
      {{"--events", "12x"}, "--events takes a whole number from 1 to 2147483647, not '12x'"},
      {{"--seconds", "-1"}, "--seconds takes a number of seconds from 0 on, not '-1'"},
      {{"--seconds=inf"}, "--seconds takes a number of seconds from 0 on, not 'inf'"},
      {{"extra"}, "too many arguments: 'extra'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"alarm", "LEARN"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandOutcome r = run_command("analog", args);
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.out, "") << c.reason;
    EXPECT_EQ(r.err.rfind("analog: LEARN: " + c.reason + "\nUsage: analog PROBLEM LEARN [OPTIONS]\n", 0), 0u) << r.err;
  }
  EXPECT_EQ(sorted_directory(), before) << "no lock file, no network file";
  CommandOutcome help = run_command("analog", {"alarm", "LEARN", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: analog PROBLEM LEARN [OPTIONS]\n", 0), 0u) << help.out;
  EXPECT_EQ(sorted_directory(), before);
}

}  // namespace
