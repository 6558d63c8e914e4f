// Both programs against the faults that would lose a file or hang them:
// problem files that exist but that the user may not read (run as another
// user through setpriv), FIFOs in place of problem files, and two programs
// opened on one problem in two terminals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "command_run.h"
#include "shell_e2e_support.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

using namespace shell_e2e;

const char* const no_network = "No network file was found for this problem: ";
const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// Empty when setpriv can run a program as the user nobody here.
std::string setpriv_unavailable() {
  if (geteuid() != 0) return "setpriv needs root to change the user";
  if (run_shell(nobody + "true") != 0) return "setpriv cannot run a program as nobody here";
  return "";
}

class ShellGuards : public ::testing::TestWithParam<Program> {
 protected:
  TempDir dir;
  const Program& program() const { return GetParam(); }

  // A problem of two sample cases with a network of one hidden node; with
  // `threshold` 0 no case ever counts as learned.
  void write_learned(const std::string& name, double threshold = 3.0) {
    Problem p;
    p.name = name;
    p.hidden_nodes = 1;
    p.learning_threshold = threshold;
    p.samples = program().binary ? std::vector<std::vector<int>>{{1, 0, 0}, {1, 1, 1}}
                                 : std::vector<std::vector<int>>{{10, 20, 0}, {80, 90, 1}};
    write_problem(program(), p);
    write_network(name, 2, 1, {2.0f}, 2);
    write_file(name + ".in", program().binary ? "1 0\n" : "10 20\n");
  }

  // A batch run through /bin/sh (`prefix` before the program), ended after
  // 10 seconds; standard output in batch.out, standard error in batch.err.
  // The exit status, 124 when it had to be ended.
  int batch(const std::string& prefix, const std::string& problem, const std::string& keyword = "BATCH") {
    return run_shell("cd " + shell_quote(dir.path()) + " && timeout 10 " + prefix +
                     shell_quote(bin(program().name)) + " " + problem + " " + keyword + " > batch.out 2> batch.err");
  }

  std::unique_ptr<TmuxSession> start(const std::vector<std::string>& argv) {
    return std::make_unique<TmuxSession>(dir.path(), argv);
  }
  // Esc has closed a box of the problem load: the prompt is back, `name`
  // is typed and its main menu shows.
  static void choose_instead(TmuxSession& t, MainMenu& m, const std::string& name) {
    ASSERT_TRUE(t.wait_for("problem:")) << t.screen();
    t.type(name);
    t.key("Enter");
    ASSERT_TRUE(m.shown()) << t.screen();
  }
  // The process id that the lock file of `name` names ("" when none).
  static std::string lock_holder(const std::string& name) {
    std::string line = read_file("." + name + ".lock");
    return line.empty() ? line : line.substr(0, line.find('\n'));
  }
  static void quit(TmuxSession& t, MainMenu& m) {
    m.choose(9);
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
};

std::string box(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4) {
  return l1 + "\n" + l2 + "\n" + l3 + "\n" + l4 + "\nAbnormal exit.\n";
}

const char* const denied = "Permission to read the file is denied.";
const char* const left_alone = "The file is left as it is.";

// --- Files the user may not read ------------------------------------------------------

// Each problem file a batch run reads, made unreadable for the user who
// runs it: the run ends at that file's box, not at a "not found" warning.
TEST_P(ShellGuards, BatchRunStopsAtAFileItMayNotRead) {
  std::string why = setpriv_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  chmod(dir.path().c_str(), 0777);
  struct Case {
    const char* file;
    const char* line1;
  } cases[] = {
      {"lock.fig", "Configuration file cannot be read:"},
      {"lock.net", "Network file cannot be read:"},
      {"lock.in", "Characteristics file cannot be read:"},
  };
  for (const Case& c : cases) {
    write_learned("lock");
    chmod(c.file, 0600);  // root's file; nobody may not read it
    EXPECT_EQ(batch(nobody, "lock"), 1) << c.file;
    EXPECT_EQ(read_file("batch.out"), box(c.line1, c.file, denied, left_alone));
    chmod(c.file, 0644);
  }
  EXPECT_EQ(batch(nobody, "lock"), 0) << read_file("batch.out");  // all readable again
}

// A characteristics file that the user may write but not read: the problem
// is not loaded (the prompt comes back) and nothing replaces the file.
TEST_P(ShellGuards, ProblemWithAnUnreadableFileIsNotLoaded) {
  std::string why = setpriv_unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  chmod(dir.path().c_str(), 0777);
  write_learned("lock");
  write_learned("free");
  chmod("lock.chr", 0622);
  const std::string before = read_file("lock.chr");
  std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   bin(program().name), "lock"};
  auto t = start(argv);
  ASSERT_TRUE(t->wait_for("Characteristics file cannot be read:")) << t->screen();
  EXPECT_TRUE(t->has("lock.chr")) << t->screen();
  EXPECT_TRUE(t->has(denied)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_for(program().binary ? "Enter the name of a binary problem:"
                                           : "Enter the name of an analog problem:"))
      << t->screen();
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(choose_instead(*t, m, "free"));
  EXPECT_TRUE(t->has("problem is free")) << t->screen();
  quit(*t, m);
  EXPECT_EQ(read_file("lock.chr"), before);
}

// --- FIFOs in place of files -------------------------------------------------------------

// Before, each of these runs waited in open() until it was killed.
TEST_P(ShellGuards, BatchRunDoesNotWaitOnAFifo) {
  struct Case {
    const char* file;
    std::string output;
  } cases[] = {
      {"pipe.fig", box("Configuration file cannot be read:", "pipe.fig",
                       "It is not a regular file (a pipe, device or folder).", left_alone)},
      {"pipe.net", box("Network file cannot be read:", "pipe.net",
                       "It is not a regular file (a pipe, device or folder).", left_alone)},
      {"pipe.in", box("Characteristics file cannot be read:", "pipe.in",
                      "It is not a regular file (a pipe, device or folder).", left_alone)},
      {"pipe.prn", box("Output file cannot be created to save", " classifications: ", "pipe.prn",
                       "It is a pipe that no program is reading.")},
  };
  for (const Case& c : cases) {
    write_learned("pipe");
    unlink(c.file);
    ASSERT_EQ(mkfifo(c.file, 0644), 0);
    EXPECT_EQ(batch("", "pipe"), 1) << c.file;
    EXPECT_EQ(read_file("batch.out"), c.output);
    unlink(c.file);
  }
}

// A FIFO as the setup file and as the characteristics file of the problem
// named on the command line: boxes instead of a program that never starts.
TEST_P(ShellGuards, InteractiveRunDoesNotWaitOnAFifo) {
  write_learned("pipe");
  write_learned("free");
  unlink("pipe.chr");
  ASSERT_EQ(mkfifo("pipe.chr", 0644), 0);
  ASSERT_EQ(mkfifo("velnor.set", 0644), 0);
  auto t = start({bin(program().name), "pipe"});
  ASSERT_TRUE(t->wait_for("Disk error detected trying to read setup file:")) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Characteristics file cannot be read:")) << t->screen();
  EXPECT_TRUE(t->has("pipe.chr")) << t->screen();
  t->key("Escape");
  MainMenu m(*t);
  ASSERT_NO_FATAL_FAILURE(choose_instead(*t, m, "free"));
  quit(*t, m);
}

// --- Two programs on one problem ------------------------------------------------------------

// The second program is warned with the first one's process id; it may
// choose another problem, and once the first program has died (killed, so
// it released nothing itself) the problem opens without a warning.
TEST_P(ShellGuards, SecondProgramIsWarnedThatTheProblemIsOpen) {
  write_learned("both");
  write_learned("free");
  auto first = start({bin(program().name), "both"});
  MainMenu m1(*first);
  ASSERT_TRUE(m1.shown()) << first->screen();
  const std::string holder = lock_holder("both");
  ASSERT_FALSE(holder.empty());

  auto second = start({bin(program().name), "both"});
  ASSERT_TRUE(second->wait_for("This problem is open in another program:")) << second->screen();
  EXPECT_TRUE(second->has("both (process id " + holder + ")")) << second->screen();
  EXPECT_TRUE(second->has("Esc - choose another problem    Enter - open it anyway")) << second->screen();
  second->key("Escape");
  MainMenu m2(*second);
  ASSERT_NO_FATAL_FAILURE(choose_instead(*second, m2, "free"));

  ASSERT_EQ(run_shell("kill -KILL " + holder), 0);
  ASSERT_NE(first->wait_exit(), 0);
  ASSERT_NO_FATAL_FAILURE(m2.change_problem("both", {}));
  EXPECT_FALSE(second->has("This problem is open in another program:")) << second->screen();
  std::string now = read_file(".both.lock");  // the second program holds the lock now
  EXPECT_FALSE(now.empty());
  EXPECT_NE(now, holder + "\n");
  quit(*second, m2);
}

// Enter opens the problem all the same; a batch run takes no lock and is
// never warned.
TEST_P(ShellGuards, ProblemOpenElsewhereCanBeOpenedAnyway) {
  write_learned("both");
  auto first = start({bin(program().name), "both"});
  MainMenu m1(*first);
  ASSERT_TRUE(m1.shown()) << first->screen();
  EXPECT_EQ(batch("", "both"), 0) << read_file("batch.out");

  auto second = start({bin(program().name), "both"});
  ASSERT_TRUE(second->wait_for("This problem is open in another program:")) << second->screen();
  second->key("Enter");
  MainMenu m2(*second);
  ASSERT_TRUE(m2.shown()) << second->screen();
  EXPECT_TRUE(second->has("problem is both")) << second->screen();
  quit(*second, m2);
  quit(*first, m1);
}

// A learning run writes the network file, so it takes the lock as an
// interactive program does: it refuses a problem open elsewhere without
// touching its files, and while it learns, an interactive program opening
// the problem is warned with the learning run's process id.
TEST_P(ShellGuards, LearnRunHoldsTheLockAndLearnsNoProblemOpenElsewhere) {
  write_learned("both");
  write_learned("free");
  const std::string network = read_file("both.net");
  {
    auto first = start({bin(program().name), "both"});
    MainMenu m1(*first);
    ASSERT_TRUE(m1.shown()) << first->screen();
    const std::string holder = lock_holder("both");
    ASSERT_FALSE(holder.empty());
    EXPECT_EQ(batch("", "both", "LEARN"), 1);
    EXPECT_EQ(read_file("batch.out"), "");
    EXPECT_EQ(read_file("batch.err"),
              command_error_text(program().name, "This problem is open in another program:",
                                 "both (process id " + holder + ")", "Learn it again when that program has",
                                 " closed the problem."));
    EXPECT_EQ(read_file("both.net"), network);
    quit(*first, m1);
  }

  write_learned("both", 0);  // learns until it is stopped
  auto learning = start({bin(program().name), "both", "LEARN"});
  ASSERT_TRUE(learning->wait_for(" learned [")) << learning->screen();  // its progress line
  const std::string holder = lock_holder("both");
  ASSERT_FALSE(holder.empty());
  auto second = start({bin(program().name), "both"});
  ASSERT_TRUE(second->wait_for("This problem is open in another program:")) << second->screen();
  EXPECT_TRUE(second->has("both (process id " + holder + ")")) << second->screen();
  second->key("Escape");
  MainMenu m2(*second);
  ASSERT_NO_FATAL_FAILURE(choose_instead(*second, m2, "free"));
  quit(*second, m2);
  ASSERT_EQ(run_shell("kill -TERM " + holder), 0);
  EXPECT_EQ(learning->wait_exit(), 3) << learning->screen();  // ended early, the network saved
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellGuards, ::testing::ValuesIn(programs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
