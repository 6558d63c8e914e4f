// A forced import as a user runs it, killed at every system call that
// changes a file and at random moments: after each, `analog p TEST` finds the
// old problem whole (and tests it) or the new one complete (which has no
// network yet), never a mix. And the lock an import holds from its start,
// a report that cannot be written, and the table a problem came from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

struct Outcome {
  int status;  // exit status; -1 when ended by a signal
  std::string out, err;
};

Outcome run(const std::string& command) {
  int status = std::system((command + " >run.out 2>run.err").c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("run.out"), read_file("run.err")};
  fs::remove("run.out");
  fs::remove("run.err");
  return r;
}

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

using Folder = std::map<std::string, std::string>;  // name -> content

// The files of the problem: everything but the tables, the lock file (it
// holds the last holder's process id) and, when `temporary_files_allowed`,
// the temporary files of a save that SIGKILL cut short (no handler runs
// then; the next save of the file removes them).
Folder problem_files(bool temporary_files_allowed, int* temporary = nullptr) {
  Folder f;
  for (const std::string& name : list_directory()) {
    if (name == "old.csv" || name == "new.csv" || name == ".p.lock") continue;
    if (temporary_files_allowed && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
      if (temporary) ++*temporary;
      continue;
    }
    f[name] = read_file(name);
  }
  return f;
}

// The names in which two folders differ, for the failure messages.
std::string differences(const Folder& a, const Folder& b) {
  std::string names;
  for (const auto& [name, content] : a)
    if (!b.count(name) || b.at(name) != content) names += " " + name;
  for (const auto& [name, content] : b)
    if (!a.count(name)) names += " " + name;
  return names;
}

void put_back(const Folder& f) {
  for (const std::string& name : list_directory())
    if (name != "old.csv" && name != "new.csv") fs::remove(name);
  for (const auto& [name, content] : f) write_file(name, content);
}

const char* const forced = " import new.csv p --force --holdout 20";

class ForcedImport : public ::testing::Test {
 protected:
  TempDir dir;
  Folder old_set, new_set;
  // The old problem (all the flowers, learned a little) and, made from it
  // once, the new one (the first 59 flowers: two species, no network).
  void SetUp() override {
    std::string iris = read_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris.csv");
    write_file("old.csv", iris);
    std::string head;
    for (size_t at = 0, lines = 0; lines < 60 && at < iris.size(); lines++) {
      size_t end = iris.find('\n', at);
      head += iris.substr(at, end - at + 1);
      at = end + 1;
    }
    write_file("new.csv", head);
    ASSERT_EQ(run(shell_quote(bin("utility")) + " import old.csv p --holdout 20").status, 0);
    ASSERT_NE(run(shell_quote(bin("analog")) + " p LEARN --events 3000").status, 1);
    old_set = problem_files(false);
    ASSERT_EQ(run(shell_quote(bin("utility")) + forced).status, 0);
    new_set = problem_files(false);
    put_back(old_set);
  }
  // What TEST finds, and that the files are the set it tells.
  void expect_whole(const std::string& what, bool killed_outright, int* temporary = nullptr) {
    Outcome t = run(shell_quote(bin("analog")) + " p TEST");
    Folder now = problem_files(killed_outright, temporary);
    if (t.status == 0) {
      EXPECT_EQ(t.out.rfind("Test cases: 30 (p.tst)", 0), 0u) << what << ": " << t.out;
      EXPECT_TRUE(now == old_set) << what << ": TEST ran on files other than the old problem's:"
                                  << differences(now, old_set);
    } else {
      EXPECT_NE(t.err.find("analog: No network file was found for this problem:"), std::string::npos) << what << ": " << t.err;
      EXPECT_TRUE(now == new_set) << what << ": neither the old problem nor the new one:" << differences(now, new_set);
    }
    put_back(old_set);
  }
};

}  // namespace

// strace stops the import with a signal at the Nth call of each system
// call that changes a file, for N = 1, 2, ... until the import gets
// through; SIGKILL leaves no chance to clean up, SIGTERM runs the handler.
TEST_F(ForcedImport, KilledAtEveryCallThatChangesAFile) {
  if (!have_strace()) GTEST_SKIP() << "strace is missing (scripts/install-deps.sh installs it)";
  int kills = 0, temporary = 0;
  for (const char* sig : {"SIGKILL", "SIGTERM"})
    for (const char* call : {"openat", "write", "fsync", "link", "rename", "unlink"}) {
      for (int n = 1;; n++) {
        std::string command = std::string("strace -f -o /dev/null -e inject=") + call +
                              ":signal=" + sig + ":when=" + std::to_string(n) + " " +
                              shell_quote(bin("utility")) + forced;
        Outcome r = run(command);
        if (r.status == 0) break;  // the Nth call never came
        kills++;
        expect_whole(std::string(sig) + " at " + call + " #" + std::to_string(n), sig[3] == 'K', &temporary);
        ASSERT_LT(n, 400) << call;
      }
    }
  EXPECT_GT(kills, 60);
  std::printf("[ kills ] %d forced imports stopped at a system call; %d temporary files of SIGKILLed saves left\n",
              kills, temporary);
}

// SIGKILL after a random time within the length of a whole import.
TEST_F(ForcedImport, KilledAtRandomMoments) {
  auto start = [] {
    pid_t pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::string utility = bin("utility");
      execl(utility.c_str(), "utility", "import", "new.csv", "p", "--force", "--holdout", "20", (char*)nullptr);
      _exit(127);
    }
    return pid;
  };
  long whole_us = 0;
  for (int i = 0; i < 3; i++) {
    auto began = std::chrono::steady_clock::now();
    pid_t pid = start();
    waitpid(pid, nullptr, 0);
    whole_us += (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
                    .count() / 3;
    put_back(old_set);
  }
  std::mt19937 random(18);
  int killed = 0;
  for (int i = 0; i < 40; i++) {
    long delay = (long)(random() % (unsigned long)(whole_us + whole_us / 5 + 1));
    pid_t pid = start();
    usleep((useconds_t)delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status);
    expect_whole("SIGKILL after " + std::to_string(delay) + " us", true);
  }
  std::printf("[ kills ] 40 forced imports of about %ld us each, %d of them killed at random moments\n", whole_us, killed);
}

// The lock is taken before anything is read: while an import runs (its
// first fsync held back by strace), a second import of the same new name
// and a LEARN of the problem it replaces are refused with the lock's
// message, and the import then ends as it would have.
TEST_F(ForcedImport, AnImportHoldsTheProblemsLockFromItsStart) {
  if (!have_strace()) GTEST_SKIP() << "strace is missing (scripts/install-deps.sh installs it)";
  struct Other {
    const char* problem;  // imported while the other command runs
    std::string command;
    std::string refusal;
  } others[] = {
      {"q", shell_quote(bin("utility")) + " import new.csv q", "the problem q is open in another program (process id "},
      {"p", shell_quote(bin("analog")) + " p LEARN", "This problem is open in another program:"},
      {"p", shell_quote(bin("utility")) + " export p tst", "the problem p is open in another program (process id "},
  };
  for (const Other& o : others) {
    put_back(old_set);
    fs::remove(std::string(".") + o.problem + ".lock");  // no program has opened it yet
    std::string slow = "strace -f -o /dev/null -e inject=fsync:delay_enter=1000000:when=1 " +
                       shell_quote(bin("utility")) + " import new.csv " + o.problem + " --force --holdout 20";
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", (slow + " >/dev/null 2>&1").c_str(), (char*)nullptr);
      _exit(127);
    }
    std::string lock = std::string(".") + o.problem + ".lock";
    for (int i = 0; i < 500 && read_file(lock).empty(); i++) usleep(10000);  // the holder's id: taken
    Outcome r = run(o.command);
    EXPECT_EQ(r.status, 1) << o.command;
    EXPECT_NE((r.out + r.err).find(o.refusal), std::string::npos) << o.command << ": " << r.out << r.err;
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << o.command;
    EXPECT_FALSE(file_exists(std::string(o.problem) + ".net")) << "learned while the import ran";
    EXPECT_EQ(read_file(std::string(o.problem) + ".fig"), new_set.at("p.fig"));
    fs::remove("q.fig");
  }
}

// The report goes out before the files are replaced: when standard output
// cannot take it, nothing is made or replaced, and the status says so.
TEST_F(ForcedImport, AReportThatCannotBeWrittenChangesNothing) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* arguments : {" import new.csv q --holdout 20", forced}) {
    const std::vector<std::string> before = list_directory();
    int status = std::system((shell_quote(bin("utility")) + arguments + " >/dev/full 2>run.err").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << arguments;
    EXPECT_NE(read_file("run.err").find("the report could not be written to the standard output"), std::string::npos)
        << read_file("run.err");
    fs::remove("run.err");
    EXPECT_EQ(list_directory(), before) << arguments;
    EXPECT_TRUE(problem_files(false) == old_set) << arguments;
  }
}

// The import records the table it read; export does not replace that table
// unless told to, however its name is spelt.
TEST_F(ForcedImport, ExportDoesNotReplaceTheTableTheProblemCameFrom) {
  EXPECT_EQ(read_file(".p.source"), "old.csv\n");
  const std::string table = read_file("old.csv");
  for (const char* out : {"old.csv", "./old.csv"}) {
    Outcome r = run(shell_quote(bin("utility")) + " export p " + out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.err.find(std::string(out) + " is the table the problem p was imported from: --force replaces it"),
              std::string::npos) << r.err;
    EXPECT_EQ(read_file("old.csv"), table);
  }
  EXPECT_EQ(run(shell_quote(bin("utility")) + " export p new.csv").status, 0);  // another table: named, replaced
  EXPECT_EQ(split_lines(read_file("new.csv")).size(), 121u);
  EXPECT_EQ(run(shell_quote(bin("utility")) + " export p old.csv --force").status, 0);
  EXPECT_EQ(split_lines(read_file("old.csv")).size(), 121u);
}

// A journal that cannot be undone (here a damaged one) stops every program
// at its box before it reads a file of the problem.
TEST_F(ForcedImport, AJournalThatCannotBeUndoneStopsEveryProgram) {
  write_file(".p.journal", "velnor journal 1\nr\tp.fig\n");
  const Folder before = problem_files(false);
  for (const std::string& command : {shell_quote(bin("analog")) + " p TEST", shell_quote(bin("analog")) + " p BATCH",
                                     shell_quote(bin("analog")) + " p LEARN", shell_quote(bin("utility")) + " export p",
                                     shell_quote(bin("utility")) + forced}) {
    Outcome r = run(command);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE((r.out + r.err).find("A replacement of this problem's files was cut"), std::string::npos)
        << command << ": " << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(".p.journal"), std::string::npos) << command;
    EXPECT_TRUE(problem_files(false) == before) << command << ":" << differences(problem_files(false), before);
  }
}
