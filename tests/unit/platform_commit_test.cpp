// Several saves replacing their files together: a fault at every counted
// call of the commit and of its recovery leaves the old files or the new
// ones, byte for byte; a journal left by a dead process is undone or
// finished, a planted or damaged one is refused, and one whose commit is
// still running is waited for.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/pcommit.h"
#include "platform/pfile.h"
#include "velnor_test.h"

namespace {

using Folder = FolderContents;
Folder folder() { return folder_contents(); }
void set_folder(const Folder& f) { set_folder_contents(f); }

// The old problem: a network and a record the new one does not keep as they are.
const Folder OLD = {{"p.fig", "old fig\n"}, {"p.chr", "old cases\n"}, {"p.net", "old network"}, {".p.source", "old.csv\n"}};
// The new one: two files replaced, a test file added, the network gone.
const Folder NEW = {{"p.fig", "new fig\n"}, {"p.chr", "new cases\n"}, {"p.tst", "new tests\n"}, {".p.source", "new.csv\n"}};

int save(const char* name, const std::string& text) {
  PFile* f = pf_open(name, PF_WRITE_SAFE);
  if (!f) return 0;
  if (pf_puts(f, text.c_str()) != text.size()) {
    pf_discard(f);
    return 0;
  }
  return pf_close(f);
}

// The change from OLD to NEW as the import makes it.
int commit_new() {
  if (!pf_commit_begin("p")) return 0;
  for (const auto& [name, content] : NEW)
    if (!save(name.c_str(), content)) {
      pf_commit_abandon();
      return 0;
    }
  pf_commit_remove("p.net");
  return pf_commit_end();
}

class Commit : public ::testing::Test {
 protected:
  void SetUp() override { pf_fault_clear(); }
  void TearDown() override {
    pf_fault_clear();
    pf_commit_abandon();
  }
  TempDir dir;
};

}  // namespace

TEST_F(Commit, ReplacesEveryFileAndRemovesWhatTheNewSetHasNot) {
  set_folder(OLD);
  ASSERT_EQ(commit_new(), 1);
  EXPECT_EQ(folder(), NEW);  // no journal, no old version, no temporary file left
  EXPECT_EQ(pf_recover("p"), 1);
  EXPECT_EQ(folder(), NEW);
}

// A fault at every counted call (open, write, fsync, close, link, rename,
// unlink), once or from then on: the commit fails and leaves the old files
// as they were, or succeeds; what a failed undo leaves, recovery mends.
TEST_F(Commit, EveryFaultLeavesTheOldFilesOrTheNewOnes) {
  int faults = 0, failed = 0, left_for_recovery = 0;
  for (int persistent : {0, 1})
    for (int err : {EIO, ENOSPC}) {
      for (long n = 1;; n++) {
        set_folder(OLD);
        pf_fault_at(n, err, persistent);
        int ok = commit_new();
        int hit = pf_fault_hit();
        pf_fault_clear();
        if (!hit) {
          EXPECT_EQ(ok, 1);
          EXPECT_EQ(folder(), NEW);
          break;
        }
        faults++;
        PFileCommitFailure failure = *pf_commit_failure();
        if (!ok) {
          failed++;
          if (!persistent) {
            EXPECT_EQ(folder(), OLD) << "fault at call " << n;  // undone at once
          }
          if (!failure.undone) left_for_recovery++;
        }
        EXPECT_EQ(pf_recover("p"), 1) << n;
        EXPECT_EQ(folder(), ok ? NEW : OLD) << "fault at call " << n << (persistent ? " and after" : "");
      }
    }
  EXPECT_GT(faults, 40);
  EXPECT_GT(left_for_recovery, 0);  // persistent faults stop the undo too
  std::printf("[ commit ] %d faults injected, %d commits failed, %d left a journal for recovery\n", faults, failed,
              left_for_recovery);
}

// A recovery cut short (by a fault here, by a kill in life) is finished by
// the next one: every step of an undo can be made again.
TEST_F(Commit, RecoveryCutShortAtEveryStepIsFinishedByTheNext) {
  // The commit cut at call n, its undo failing as well: the journal is left.
  auto leave_journal = [](long n) {
    set_folder(OLD);
    pf_fault_at(n, EIO, 1);
    int left = !commit_new() && pf_fault_hit() && !pf_commit_failure()->undone;
    int hit = pf_fault_hit();
    pf_fault_clear();
    return hit ? left : -1;
  };
  int recoveries = 0;
  for (long n = 1;; n++) {
    int left = leave_journal(n);
    if (left < 0) break;
    for (long m = 1; left; m++) {
      pf_fault_at(m, EIO, 1);
      int recovered = pf_recover("p");
      int recovery_hit = pf_fault_hit();
      pf_fault_clear();
      if (!recovery_hit) {
        EXPECT_EQ(recovered, 1);
        EXPECT_EQ(folder(), OLD) << n;
        break;
      }
      recoveries++;
      EXPECT_EQ(recovered, 0);
      EXPECT_EQ(pf_recover("p"), 1) << n << "/" << m;
      EXPECT_EQ(folder(), OLD) << "commit cut at call " << n << ", its recovery at call " << m;
      leave_journal(n);  // the same state again (hard links included) for the next m
    }
  }
  EXPECT_GT(recoveries, 5);
  std::printf("[ commit ] %d recoveries cut short and finished by the next\n", recoveries);
}

// The journal as a commit writes it: the old version of a replaced file
// goes back, an added file goes, a removed one comes back.
TEST_F(Commit, RecoveryUndoesTheJournalAsWritten) {
  write_file(".p.journal",
             "velnor journal 1\n"
             "r\tp.fig\t.p.fig.7-1.old\t.p.fig.7-2.tmp\n"
             "a\tp.tst\t\t.p.tst.7-3.tmp\n"
             "d\tp.net\t.p.net.7-4.old\t\n"
             "end\n");
  write_file("p.fig", "new fig\n");
  write_file(".p.fig.7-1.old", "old fig\n");
  write_file("p.tst", "new tests\n");
  write_file(".p.net.7-4.old", "old network");
  EXPECT_EQ(pf_recover("p"), 1);
  EXPECT_EQ(folder(), (Folder{{"p.fig", "old fig\n"}, {"p.net", "old network"}}));
  // The done journal is finished instead: the old versions go.
  write_file(".p.journal.done", "velnor journal 1\nd\tp.net\t.p.net.7-4.old\t\nend\n");
  std::filesystem::rename("p.net", ".p.net.7-4.old");
  EXPECT_EQ(pf_recover("p"), 1);
  EXPECT_EQ(folder(), (Folder{{"p.fig", "old fig\n"}}));
}

// A journal is input like any file of a folder: one that names files
// outside the problem, other names than a commit makes, or that is cut off
// is refused, and nothing is touched.
TEST_F(Commit, APlantedOrDamagedJournalIsRefused) {
  const char* const journals[] = {
      "velnor journal 1\na\tnotes.txt\t\t.notes.txt.1-1.tmp\nend\n",      // not a file of the problem
      "velnor journal 1\na\t../p.fig\t\t.p.fig.1-1.tmp\nend\n",           // another folder
      "velnor journal 1\nr\tp.fig\tnotes.txt\t.p.fig.1-1.tmp\nend\n",     // an old version under another name
      "velnor journal 1\na\t.p.lock\t\t..p.lock.1-1.tmp\nend\n",          // the lock file
      "velnor journal 1\nr\tp.fig\t.p.fig.1-1.old\t.p.fig.1-1.tmp\n",     // cut off before its end
      "velnor journal 2\nend\n",                                          // another format
      "velnor journal 1\nx\tp.fig\t.p.fig.1-1.old\t.p.fig.1-1.tmp\nend\n",
  };
  for (const char* journal : journals) {
    set_folder({{"notes.txt", "mine\n"}, {"p.fig", "fig\n"}, {".p.lock", "1\n"}, {".p.journal", journal}});
    const Folder before = folder();
    EXPECT_EQ(pf_recover("p"), 0) << journal;
    EXPECT_STREQ(pf_commit_failure()->file, ".p.journal") << journal;
    EXPECT_EQ(folder(), before) << journal;
  }
}

// A journal locked by a live process belongs to a commit still running:
// recovery waits for it instead of undoing it.
TEST_F(Commit, RecoveryWaitsForACommitInProgress) {
  write_file("p.tst", "new tests\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(".p.journal", O_RDWR | O_CREAT, 0644);
    const char text[] = "velnor journal 1\na\tp.tst\t\t.p.tst.1-1.tmp\nend\n";
    if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, text, sizeof text - 1) < 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    usleep(300 * 1000);
    unlink(".p.journal");  // the commit ends as a whole one does
    _exit(0);
  }
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  EXPECT_EQ(pf_recover("p"), 1);
  EXPECT_EQ(read_file("p.tst"), "new tests\n");  // not undone under the running commit
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  close(ready[0]);
  close(ready[1]);
}
