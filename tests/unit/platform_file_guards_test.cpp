// The guards of the file layer against what would hang or lose a file:
// readers that meet a FIFO, a device or a directory, a file of one endless
// line, a batch output FIFO without a reader, temporary files left by saves
// of processes that died, a fatal signal in the middle of one save or of all
// those a program holds at once, and the lock file of an open problem.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fatal_signals.h"
#include "platform/pcommit.h"
#include "platform/pfile.h"
#include "platform/plock.h"
#include "velnor_test.h"

namespace {

class FileGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    pf_fault_clear();
    alarm(20);  // an open that waits for ever fails the test instead of hanging it
  }
  void TearDown() override { alarm(0); }
  TempDir dir;
};

// A process id that no process can have (above the kernel's largest).
constexpr long DEAD_PID = 99999999;

}  // namespace

TEST_F(FileGuards, ReadersTakeOnlyRegularFilesAndNeverWait) {
  ASSERT_EQ(mkfifo("pipe.fig", 0644), 0);
  std::filesystem::create_symlink("/dev/zero", "zero.fig");
  std::filesystem::create_directory("folder.fig");
  write_file("real.fig", "analog\n");
  std::filesystem::create_symlink("real.fig", "link.fig");
  struct Case {
    const char* name;
    PFileFailure failure;
  } cases[] = {
      {"pipe.fig", PF_FAILURE_NOT_REGULAR},  {"zero.fig", PF_FAILURE_NOT_REGULAR},
      {"folder.fig", PF_FAILURE_NOT_REGULAR}, {"none.fig", PF_FAILURE_MISSING},
      {"PIPE.FIG", PF_FAILURE_NOT_REGULAR},  // found without regard to case, refused all the same
  };
  for (const Case& c : cases) {
    for (PFileMode mode : {PF_READ_TEXT, PF_READ_BINARY}) {
      EXPECT_EQ(pf_open(c.name, mode), nullptr) << c.name;
      EXPECT_EQ(pf_open_failure(), c.failure) << c.name;
    }
  }
  PFile* f = pf_open("link.fig", PF_READ_TEXT);  // a link to a regular file is one
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pf_open_failure(), PF_FAILURE_NONE);
  EXPECT_EQ(pf_getc(f), 'a');
  pf_close(f);
}

// A line may be as long as PF_LINE_MOST; one byte more ends the read, also
// when the bytes come in many buffers, and a binary reader has no lines.
TEST_F(FileGuards, AnEndlessLineEndsTheReadWithAFailure) {
  struct Case {
    std::string content;
    bool refused;
  } cases[] = {
      {std::string(PF_LINE_MOST, 'x') + "\nnext\n", false},
      {"short\n" + std::string(PF_LINE_MOST + 1, ' '), true},
      {std::string(PF_LINE_MOST / 2, 'x') + "\n" + std::string(PF_LINE_MOST + 1, '0') + "\n", true},
  };
  for (const Case& c : cases) {
    write_file("long.fig", c.content);
    PFile* f = pf_open("long.fig", PF_READ_TEXT);
    ASSERT_NE(f, nullptr);
    size_t read = 0;
    while (pf_getc(f) >= 0) read++;
    EXPECT_EQ(pf_error(f) != 0, c.refused) << c.content.size();
    EXPECT_EQ(pf_failure(f), c.refused ? PF_FAILURE_LINE_TOO_LONG : PF_FAILURE_NONE);
    EXPECT_LT(read, c.content.size() + (c.refused ? 0 : 1));
    pf_close(f);
    f = pf_open("long.fig", PF_READ_BINARY);
    char buffer[4096];
    size_t bytes = 0;
    for (size_t n; (n = pf_read(f, buffer, sizeof buffer)) > 0;) bytes += n;
    EXPECT_EQ(bytes, c.content.size());
    pf_close(f);
  }
}

TEST_F(FileGuards, BatchOutputFifoIsTakenOnlyWhileAProgramReadsIt) {
  ASSERT_EQ(mkfifo("run.prn", 0644), 0);
  EXPECT_EQ(pf_open("run.prn", PF_WRITE_DIRECT), nullptr);
  EXPECT_EQ(pf_open_failure(), PF_FAILURE_NO_READER);

  int reader = open("run.prn", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PFile* f = pf_open("run.prn", PF_WRITE_DIRECT);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pf_puts(f, "0.5 \n"), 5u);
  EXPECT_EQ(pf_close(f), 1);
  char text[8] = {};
  EXPECT_EQ(read(reader, text, sizeof text), 5);
  EXPECT_STREQ(text, "0.5 \n");
  close(reader);
}

// Temporary files of a process that no longer runs are removed by the next
// save of their target; those of a running process and of other targets stay.
TEST_F(FileGuards, SaveRemovesStaleTemporaryFilesOfItsTarget) {
  write_file("prob.chr", "old\n");
  const std::string dead = ".prob.chr." + std::to_string(DEAD_PID) + "-3.tmp";
  const std::vector<std::string> kept = {
      ".prob.chr.1-2.tmp",                                  // process 1 always runs
      ".prob.fig." + std::to_string(DEAD_PID) + "-1.tmp",   // another target
      ".prob.chr." + std::to_string(DEAD_PID) + "-x.tmp",   // not a name of ours
      "prob.chr." + std::to_string(DEAD_PID) + "-1.tmp",
  };
  write_file(dead, "half");
  for (const std::string& name : kept) write_file(name, "other");
  PFile* f = pf_open("prob.chr", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  pf_puts(f, "new\n");
  ASSERT_EQ(pf_close(f), 1);
  EXPECT_FALSE(file_exists(dead));
  for (const std::string& name : kept) EXPECT_TRUE(file_exists(name)) << name;
  EXPECT_EQ(read_file("prob.chr"), "new\n");
}

// A fatal signal in the middle of a save removes its temporary file; the
// target stays whole and the program still ends by the signal.
TEST_F(FileGuards, FatalSignalDuringASaveRemovesItsTemporaryFile) {
  write_file("prob.net", "old");
  for (int sig : {SIGSEGV, SIGABRT, SIGTERM, SIGBUS}) {
    EXPECT_EXIT(
        {
          install_fatal_signal_handlers();
          PFile* f = pf_open("prob.net", PF_WRITE_SAFE);
          if (!f) _exit(3);
          pf_puts(f, "half of a new network");
          raise(sig);
          _exit(0);  // not reached: the signal ends the program
        },
        [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                                        WEXITSTATUS(status) != 3); },
        "")
        << sig;
    EXPECT_EQ(list_directory(), std::vector<std::string>{"prob.net"}) << sig;
    EXPECT_EQ(read_file("prob.net"), "old");
  }
}

// The handler knows every temporary file a program holds at one time: the
// saves of a whole commit (prepared and waiting for it) and one more, each
// removed by a signal that comes in the middle.
TEST_F(FileGuards, FatalSignalRemovesTheTemporaryFilesOfEverySaveHeldAtOnce) {
  write_file("p.net", "old");
  for (int count = 1; count <= PF_COMMIT_MOST + 1; count++)
    for (int in_commit : {0, 1}) {
      EXPECT_EXIT(
          {
            install_fatal_signal_handlers();
            if (in_commit && !pf_commit_begin("p")) _exit(3);
            for (int i = 0; i < count; i++) {
              std::string name = "p.x" + std::to_string(i);
              PFile* f = pf_open(name.c_str(), PF_WRITE_SAFE);
              if (!f || pf_puts(f, "half of a file") == 0) _exit(3);
              if (in_commit && i + 1 < count && !pf_close(f)) _exit(3);  // prepared: waits for the commit
            }
            raise(SIGTERM);
            _exit(0);
          },
          ::testing::KilledBySignal(SIGTERM), "")
          << count << " saves" << (in_commit ? " in a commit" : "");
      EXPECT_EQ(list_directory(), std::vector<std::string>{"p.net"}) << count << (in_commit ? " in a commit" : "");
    }
}

// A file the process may write but not read was never loaded: a save must
// not put something else in its place. (Root reads everything: the check
// runs in a child that has become the user nobody.)
TEST_F(FileGuards, SafeSaveNeverReplacesAFileItMayNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  chmod(dir.path().c_str(), 0777);
  write_file("prob.chr", "2\ncases of a colleague\n");
  chmod("prob.chr", 0622);
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        PFile* f = pf_open("prob.chr", PF_WRITE_SAFE);
        _exit(f == nullptr && pf_open_failure() == PF_FAILURE_DENIED ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("prob.chr"), "2\ncases of a colleague\n");
  EXPECT_EQ(list_directory(), std::vector<std::string>{"prob.chr"});
}

TEST_F(FileGuards, LockFileTellsWhoHoldsIt) {
  long holder = -1;
  ASSERT_EQ(lock_file_take(".prob.lock", &holder), 1);
  EXPECT_EQ(read_file(".prob.lock"), std::to_string(getpid()) + "\n");
  lock_file_release();

  // Another process holding it: an open file of its own with the lock on.
  int other = open(".prob.lock", O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(pwrite(other, "4242\n", 5, 0), 5);
  ASSERT_EQ(ftruncate(other, 5), 0);
  EXPECT_EQ(lock_file_take(".prob.lock", &holder), 0);
  EXPECT_EQ(holder, 4242);
  close(other);  // the holder ends: the system drops its lock
  EXPECT_EQ(lock_file_take(".prob.lock", &holder), 1);
  lock_file_release();

  // A reader that removes its lock file holds the lock alone for a moment
  // (flock lets a shared lock go to take it exclusively): a reader that
  // starts then waits for the moment to pass instead of being refused.
  pid_t remover = fork();
  if (remover == 0) {
    int fd = open(".prob.lock", O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    usleep(50000);
    unlink(".prob.lock");
    _exit(0);
  }
  usleep(10000);
  EXPECT_EQ(lock_file_share(".prob.lock", &holder), 1);
  lock_file_release();
  int status = 0;
  waitpid(remover, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Where no lock can be had, nothing stops the program.
  write_file("notes.txt", "mine\n");
  std::filesystem::create_symlink("notes.txt", ".planted.lock");
  EXPECT_EQ(lock_file_take(".planted.lock", &holder), 1);
  lock_file_release();
  EXPECT_EQ(read_file("notes.txt"), "mine\n");  // a planted link gets no process id written through it
}
