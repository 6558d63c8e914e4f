// The file layer: CR LF reading and positioning, names matched without
// regard to case, safe saves under injected faults, device errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/system.h"
#include "velnor_test.h"

namespace {

int hook_calls;
void count_hook() { hook_calls++; }

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_calls = 0;
    pf_fault_clear();
    pf_set_device_error_hook(count_hook);
  }
  void TearDown() override {
    pf_fault_clear();
    pf_set_device_error_hook(nullptr);
  }
  TempDir dir;
};

// Everything pf_getc delivers, in the given mode.
std::string read_through_getc(const char* name, PFileMode mode = PF_READ_TEXT) {
  PFile* f = pf_open(name, mode);
  if (!f) return "<no file>";
  std::string text;
  for (int ch; (ch = pf_getc(f)) >= 0;) text += (char)ch;
  EXPECT_TRUE(pf_eof(f));
  EXPECT_FALSE(pf_error(f));
  pf_close(f);
  return text;
}

// Reads a line through pf_getc (without its line end); "" at the end.
std::string read_line(PFile* f) {
  std::string line;
  for (int ch; (ch = pf_getc(f)) >= 0 && ch != '\n';) line += (char)ch;
  return line;
}

}  // namespace

TEST_F(PlatformFiles, TextReadingTurnsCrLfIntoLf) {
  const std::string boundary(PF_BUFFER_SIZE - 1, 'x');  // the CR is the buffer's last byte
  struct Case {
    std::string raw, text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\nb", "a\nb"},
      {"a\rb\n", "a\rb\n"},  // a CR inside a line stays content
      {"x\r", "x\r"},
      {"\r\r\n\r\n", "\r\n\n"},
      {boundary + "\r\ny\r\n", boundary + "\ny\n"},
      {boundary + "\rz", boundary + "\rz"},
  };
  for (const Case& c : cases) {
    write_file("t.chr", c.raw);
    EXPECT_EQ(read_through_getc("t.chr"), c.text) << c.raw.size();
    EXPECT_EQ(read_through_getc("t.chr", PF_READ_BINARY), c.raw);
  }

  write_file("t.chr", "1\r\n2");
  PFile* f = pf_open("t.chr", PF_READ_TEXT);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pf_getc(f), '1');
  EXPECT_EQ(pf_peek(f), '\n');
  EXPECT_EQ(pf_tell(f), 1);
  EXPECT_EQ(pf_getc(f), '\n');
  EXPECT_EQ(pf_tell(f), 3);  // after the LF of the pair
  char rest[8];
  EXPECT_EQ(pf_read(f, rest, sizeof rest), 1u);
  EXPECT_TRUE(pf_eof(f));
  pf_close(f);
}

TEST_F(PlatformFiles, TellAndSeekRoundTripOverCrLf) {
  std::string raw;
  for (int i = 0; i < 30000; i++) raw += "case " + std::to_string(i) + "\r\n";  // several buffers
  write_file("big.chr", raw);

  PFile* f = pf_open("big.chr", PF_READ_TEXT);
  ASSERT_NE(f, nullptr);
  std::vector<int64_t> starts;
  for (int i = 0; i < 30000; i++) {
    starts.push_back(pf_tell(f));
    ASSERT_EQ(read_line(f), "case " + std::to_string(i));
  }
  EXPECT_EQ(pf_tell(f), (int64_t)raw.size());
  for (int i : {29999, 0, 17000, 16999, 1, 29000}) {
    ASSERT_TRUE(pf_seek(f, starts[i]));
    EXPECT_EQ(read_line(f), "case " + std::to_string(i));
    EXPECT_EQ(pf_tell(f), i + 1 < 30000 ? starts[i + 1] : (int64_t)raw.size());
  }

  // The fast path hands out the raw bytes, CRs included.
  ASSERT_TRUE(pf_seek(f, 0));
  std::string fast;
  const char* data;
  for (size_t n; (n = pf_buffered(f, &data)) > 0; pf_advance(f, n)) fast.append(data, n);
  EXPECT_EQ(fast, raw);
  EXPECT_TRUE(pf_eof(f));
  pf_close(f);
}

TEST_F(PlatformFiles, NamesMatchWithoutRegardToCase) {
  write_file("ZETA.FIG", "old\n");
  write_file("ZETA.PRN", "old output\n");
  EXPECT_TRUE(pf_exists("zeta.fig"));
  EXPECT_TRUE(pf_exists("ZETA.FIG"));
  EXPECT_FALSE(pf_exists("zeta.chr"));
  EXPECT_EQ(read_through_getc("zeta.fig"), "old\n");

  PFile* f = pf_open("zeta.fig", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  pf_puts(f, "new\n");
  ASSERT_TRUE(pf_close(f));
  f = pf_open("Zeta.Prn", PF_WRITE_DIRECT);
  ASSERT_NE(f, nullptr);
  pf_puts(f, "new output\n");
  ASSERT_TRUE(pf_close(f));
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"ZETA.FIG", "ZETA.PRN"}));
  EXPECT_EQ(read_file("ZETA.FIG"), "new\n");
  EXPECT_EQ(read_file("ZETA.PRN"), "new output\n");
}

// Every call of a save fails in turn, once and from then on: the save
// reports failure, the old file stays byte for byte, no temporary file is
// left, and device errnos (only they) reach the hook.
TEST_F(PlatformFiles, SafeSaveKeepsOldFileUnderEveryFault) {
  std::string payload;
  for (int i = 0; i < 20000; i++) payload += std::to_string(i * 7) + " 0.25\n";  // > one buffer
  const std::string big(PF_BUFFER_SIZE + 100, 'b');
  payload += big;
  for (int err : {EIO, ENOSPC, EACCES}) {
    for (int persistent : {0, 1}) {
      write_file("data.fig", "old contents\r\n");
      long n = 1;
      for (;; n++) {
        ASSERT_LT(n, 1000);
        hook_calls = 0;
        pf_fault_at(n, err, persistent);
        PFile* f = pf_open("data.fig", PF_WRITE_SAFE);
        int ok = f != nullptr;
        if (f) {
          for (int i = 0; i < 20000; i++)
            if (pf_printf(f, "%d 0.25\n", i * 7) < 0) ok = 0;
          if (pf_printf(f, "%s", big.c_str()) != (int)big.size()) ok = 0;
          if (!pf_close(f)) ok = 0;
        }
        int hit = pf_fault_hit();
        pf_fault_clear();
        if (!hit) {
          EXPECT_TRUE(ok);
          EXPECT_EQ(read_file("data.fig"), payload);
          break;
        }
        SCOPED_TRACE("call " + std::to_string(n) + " errno " + std::to_string(err));
        EXPECT_FALSE(ok);
        EXPECT_EQ(read_file("data.fig"), "old contents\r\n");
        EXPECT_EQ(list_directory(), std::vector<std::string>{"data.fig"});
        EXPECT_EQ(hook_calls > 0, err != EACCES);
      }
      EXPECT_GT(n, 4);  // open, writes, fsync, close and rename were all failed once
    }
  }
}

// The mode of the file replaced, and a link of a path the user typed
// (pf_open_typed) followed to it.
TEST_F(PlatformFiles, SafeSaveKeepsModeAndTypedLinks) {
  write_file("real.fig", "old\n");
  chmod("real.fig", 0640);
  ASSERT_EQ(symlink("real.fig", "link.fig"), 0);
  PFile* f = pf_open_typed("link.fig", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  pf_puts(f, "new\n");
  ASSERT_TRUE(pf_close(f));
  struct stat st;
  ASSERT_EQ(lstat("link.fig", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("real.fig", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file("real.fig"), "new\n");

  mode_t mask = umask(022);
  f = pf_open("fresh.fig", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(pf_close(f));
  umask(mask);
  ASSERT_EQ(stat("fresh.fig", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(read_file("fresh.fig"), "");

  // pf_discard leaves the target as it was.
  f = pf_open("real.fig", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  pf_puts(f, "abandoned\n");
  pf_discard(f);
  EXPECT_EQ(read_file("real.fig"), "new\n");
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"fresh.fig", "link.fig", "real.fig"}));
}

// A symbolic link under the name a writer was given is never written
// through: a safe save replaces the link by the new file, a direct writer
// refuses it; the file it leads to is neither changed nor created. Only a
// typed path follows a link, and only to a regular file.
TEST_F(PlatformFiles, WritersNeverWriteThroughALinkUnderTheirName) {
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  struct Case {
    const char* name;    // opened by this name
    const char* link;    // the link in its place
    const char* target;  // where the link leads
  } cases[] = {
      {"p.net", "p.net", "elsewhere/v.net"},    // a file elsewhere
      {"p.prn", "p.prn", "elsewhere/new.prn"},  // nowhere yet: must not be created
      {"p.fig", "P.FIG", "elsewhere/v.fig"},    // found without regard to case
      {"p.chr", "p.chr", "/dev/null"},          // a device
  };
  for (const Case& c : cases) {
    for (PFileMode mode : {PF_WRITE_SAFE, PF_WRITE_DIRECT}) {
      SCOPED_TRACE(std::string(c.name) + (mode == PF_WRITE_SAFE ? " safe" : " direct"));
      write_file("elsewhere/v.net", "outside\n");
      write_file("elsewhere/v.fig", "outside\n");
      unlink(c.link);
      ASSERT_EQ(symlink(c.target, c.link), 0);
      mode_t mask = umask(022);
      PFile* f = pf_open(c.name, mode);
      umask(mask);
      struct stat st;
      if (mode == PF_WRITE_SAFE) {
        ASSERT_NE(f, nullptr);
        pf_puts(f, "new\n");
        ASSERT_TRUE(pf_close(f));
        ASSERT_EQ(lstat(c.link, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0644u);  // a new file, nothing taken from the one behind the link
        EXPECT_EQ(read_file(c.link), "new\n");
      } else {
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(pf_open_failure(), PF_FAILURE_LINK);
        ASSERT_EQ(lstat(c.link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
      }
      EXPECT_EQ(read_file("elsewhere/v.net"), "outside\n");
      EXPECT_EQ(read_file("elsewhere/v.fig"), "outside\n");
      EXPECT_EQ(list_directory("elsewhere"), (std::vector<std::string>{"v.fig", "v.net"}));
    }
  }

  // A typed path: followed to a regular file only; one that leads nowhere
  // is replaced itself.
  ASSERT_EQ(symlink("elsewhere", "folder.csv"), 0);
  ASSERT_EQ(symlink("/dev/null", "device.csv"), 0);
  ASSERT_EQ(symlink("elsewhere/none.csv", "nowhere.csv"), 0);
  for (const char* name : {"folder.csv", "device.csv"}) {
    EXPECT_EQ(pf_open_typed(name, PF_WRITE_SAFE), nullptr) << name;
    EXPECT_EQ(pf_open_failure(), PF_FAILURE_NOT_REGULAR) << name;
  }
  PFile* f = pf_open_typed("nowhere.csv", PF_WRITE_SAFE);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(pf_close(f));
  struct stat st;
  ASSERT_EQ(lstat("nowhere.csv", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(list_directory("elsewhere"), (std::vector<std::string>{"v.fig", "v.net"}));
}

TEST_F(PlatformFiles, UnwritablePlacesRefuseSafeSave) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write_file("keep.fig", "old\n");
  chmod(".", 0555);
  errno = 0;
  PFile* f = pf_open("keep.fig", PF_WRITE_SAFE);
  int err = errno;
  chmod(".", 0755);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(read_file("keep.fig"), "old\n");

  chmod("keep.fig", 0444);  // a read-only file is not replaced behind the user's back
  errno = 0;
  EXPECT_EQ(pf_open("keep.fig", PF_WRITE_SAFE), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(list_directory(), std::vector<std::string>{"keep.fig"});
}

TEST_F(PlatformFiles, OnlyDeviceErrorsCallTheHook) {
  errno = 0;
  EXPECT_EQ(pf_open("missing.fig", PF_READ_TEXT), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(hook_calls, 0);

  write_file("there.fig", "abc");
  pf_fault_at(1, EIO, 0);
  EXPECT_EQ(pf_open("there.fig", PF_READ_TEXT), nullptr);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(hook_calls, 1);

  pf_fault_at(2, ENXIO, 0);  // the first read
  PFile* f = pf_open("there.fig", PF_READ_TEXT);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pf_getc(f), -1);
  EXPECT_TRUE(pf_error(f));
  EXPECT_FALSE(pf_eof(f));
  EXPECT_EQ(hook_calls, 2);
  pf_close(f);
  EXPECT_EQ(pf_call_count(), 3);
}

TEST_F(PlatformFiles, FullDeviceFailsAtOnce) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  PFile* f = pf_open("/dev/full", PF_WRITE_DIRECT);
  ASSERT_NE(f, nullptr);
  errno = 0;
  EXPECT_LT(pf_puts(f, "\n"), 1u);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(pf_error(f));
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(pf_printf(f, "%d\n", 1), -1);
  EXPECT_FALSE(pf_close(f));
}

TEST_F(PlatformFiles, ListsMatchingRegularFiles) {
  for (const char* name : {"a.fig", "B.FIG", ".hidden.fig", "c.fig.bak", "d.chr", "e.Fig"}) write_file(name, "x");
  mkdir("sub.fig", 0755);
  ASSERT_EQ(symlink("a.fig", "f.fig"), 0);
  std::vector<std::string> names;
  pf_list_directory(".fig", [](const char* name, void* seen) {
    static_cast<std::vector<std::string>*>(seen)->push_back(name);
    return 1;
  }, &names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.FIG", "a.fig", "e.Fig", "f.fig"}));

  int visited = 0;
  pf_list_directory(".FIG", [](const char*, void* count) { return ++*static_cast<int*>(count) < 2 ? 1 : 0; }, &visited);
  EXPECT_EQ(visited, 2);  // stopped when the visitor said so
}

TEST_F(PlatformFiles, LeavingWritesOutDirectFilesAndDropsUnfinishedSaves) {
  write_file("keep.fig", "old\n");
  EXPECT_EXIT(
      {
        PFile* out = pf_open("run.prn", PF_WRITE_DIRECT);
        pf_puts(out, "0.500000 \n");
        PFile* save = pf_open("keep.fig", PF_WRITE_SAFE);
        pf_puts(save, "half");
        leave_program(1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file("run.prn"), "0.500000 \n");
  EXPECT_EQ(read_file("keep.fig"), "old\n");
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"keep.fig", "run.prn"}));
}
