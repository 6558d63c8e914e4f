// The rest of the platform layer: random generator, heap failures, ticks,
// programs and PATH, math-error flags, printer devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/printer.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "velnor_test.h"

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

void make_program(const char* name, const char* text, mode_t mode) {
  write_file(name, text);
  chmod(name, mode);
}

}  // namespace

TEST(PlatformSystem, RandomSequenceFromStart) {
  random_reset();
  EXPECT_EQ(random_state(), 1u);
  const int first[] = {346, 130, 10982, 1090, 11656};
  for (int expected : first) EXPECT_EQ(random_draw(), expected);
  random_reset();
  EXPECT_EQ(random_draw(), 346);
  EXPECT_EQ(random_state(), 22695478u);
}

// A seed starts the same sequence from another state; a stream of its own
// draws it without touching the program's generator.
TEST(PlatformSystem, SeedAndStreams) {
  random_seed(1);
  EXPECT_EQ(random_draw(), 346);
  random_seed(22695478u);  // the state after the first draw
  EXPECT_EQ(random_draw(), 130);
  random_reset();
  RandomStream stream = {1};
  EXPECT_EQ(stream_draw(&stream), 346);
  EXPECT_EQ(stream_draw(&stream), 130);
  EXPECT_EQ(random_state(), 1u);
  stream = {1};
  EXPECT_EQ(stream_below(&stream, 1u << 30), (346u << 15) | 130u);
  for (uint32_t n : {1u, 2u, 7u, 1000u})
    for (int i = 0; i < 50; i++) EXPECT_LT(stream_below(&stream, n), n);
}

TEST(PlatformSystem, HeapFailsTheChosenAllocation) {
  heap_fail_at(2, 0);
  void* a = heap_alloc(16);
  void* b = heap_alloc(16);
  void* c = heap_alloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);

  heap_fail_at(2, 1);
  char* block = static_cast<char*>(heap_alloc(4));
  ASSERT_NE(block, nullptr);
  block[0] = 'v';
  EXPECT_EQ(heap_realloc(block, 1 << 20), nullptr);  // refused: the old block stays
  EXPECT_EQ(block[0], 'v');
  EXPECT_EQ(heap_alloc(1), nullptr);
  heap_fail_clear();
  void* d = heap_alloc(1);
  EXPECT_NE(d, nullptr);
  for (void* p : {a, c, static_cast<void*>(block), d}) heap_free(p);

  EXPECT_GT(heap_available(), 0u);
}

TEST(PlatformSystem, TicksFromClockOrSubstitute) {
  set_tick_source([]() -> uint32_t { return 1573039; });
  EXPECT_EQ(bios_ticks(), 1573039u);
  set_tick_source(nullptr);
  EXPECT_LT(bios_ticks(), 1573040u);
  uint64_t before = monotonic_ms();
  delay_ms(2);
  delay_ms(0);
  EXPECT_GE(monotonic_ms(), before + 2);
}

TEST(PlatformSystem, FindProgramNeverLooksInTheCurrentDirectory) {
  TempDir dir;
  make_program("velnor-probe", "#!/bin/sh\n", 0755);
  make_program("plain-file", "text\n", 0644);
  char found[PATH_MAX];
  {
    ScopedEnv path("PATH", ":.:velnor-nowhere:/usr/bin:/bin");
    EXPECT_FALSE(find_program("velnor-probe", found, sizeof found));
    ASSERT_TRUE(find_program("sh", found, sizeof found));
    EXPECT_EQ(found[0], '/');
  }
  EXPECT_TRUE(find_program("./velnor-probe", found, sizeof found));
  EXPECT_STREQ(found, "./velnor-probe");
  EXPECT_FALSE(find_program("./plain-file", found, sizeof found));
  EXPECT_FALSE(find_program("./missing", found, sizeof found));
  EXPECT_FALSE(find_program("sh", found, 3));  // the path does not fit
}

TEST(PlatformSystem, CommandInterpreterChoice) {
  ScopedEnv comspec("COMSPEC", "/bin/dash");
  ScopedEnv shell("SHELL", "/bin/bash");
  EXPECT_STREQ(command_interpreter(), "/bin/dash");
  unsetenv("COMSPEC");
  EXPECT_STREQ(command_interpreter(), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_STREQ(command_interpreter(), "/bin/sh");
}

TEST(PlatformSystem, RunProgramAndWait) {
  TempDir dir;
  char sh[] = "sh", dash_c[] = "-c", script[] = "echo ran > marker; exit 3";
  char* argv[] = {sh, dash_c, script, nullptr};
  EXPECT_TRUE(run_program_and_wait("/bin/sh", argv));
  EXPECT_EQ(read_file("marker"), "ran\n");
  make_program("plain-file", "text\n", 0644);
  EXPECT_FALSE(run_program_and_wait("./plain-file", argv));
  EXPECT_FALSE(run_program_and_wait("/nonexistent/velnor", argv));
}

// A program run for its result writes to the output file it was given:
// created or emptied, and a symbolic link under its name replaced by the
// file, so that the output never lands in the file the link leads to.
TEST(PlatformSystem, RunProgramForResultNeverWritesThroughALink) {
  TempDir dir;
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  char sh[] = "sh", dash_c[] = "-c", script[] = "echo out; echo err >&2; exit 4";
  char* argv[] = {sh, dash_c, script, nullptr};
  for (const char* target : {"elsewhere/kept.log", "elsewhere/new.log"}) {
    SCOPED_TRACE(target);
    write_file("elsewhere/kept.log", "kept\n");
    unlink("run.log");
    ASSERT_EQ(symlink(target, "run.log"), 0);
    int status = -1;
    EXPECT_TRUE(run_program_for_result("/bin/sh", argv, "run.log", &status));
    EXPECT_EQ(status, 4);
    struct stat st;
    ASSERT_EQ(lstat("run.log", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file("run.log"), "out\nerr\n");
    EXPECT_EQ(read_file("elsewhere/kept.log"), "kept\n");
    EXPECT_EQ(list_directory("elsewhere"), std::vector<std::string>{"kept.log"});
  }
}

static int cleanup_runs;
static void count_cleanup() { cleanup_runs++; }

TEST(PlatformSystem, ReplaceProgram) {
  TempDir dir;
  at_leave(count_cleanup);
  at_leave(count_cleanup);  // registered once
  char name[] = "x";
  char* argv[] = {name, nullptr};
  cleanup_runs = 0;
  EXPECT_FALSE(replace_program("/nonexistent/velnor", argv));
  EXPECT_EQ(cleanup_runs, 0);  // refused before anything was undone
  make_program("garbage", "\x7f\x01\x02 not a program", 0755);
  EXPECT_FALSE(replace_program("./garbage", argv));
  EXPECT_EQ(cleanup_runs, 1);  // the exec itself failed: the program goes on

  char sh[] = "sh", dash_c[] = "-c", script[] = "exit 7";
  char* shell_argv[] = {sh, dash_c, script, nullptr};
  EXPECT_EXIT(replace_program("/bin/sh", shell_argv), ::testing::ExitedWithCode(7), "");
}

TEST(PlatformSystem, DirectoriesOfTheProgramAndTheWork) {
  struct stat st;
  std::string program_dir = program_directory();
  ASSERT_EQ(stat(program_dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(program_dir.back(), '/');

  char before[PATH_MAX], now[PATH_MAX];
  ASSERT_TRUE(get_working_directory(before, sizeof before));
  EXPECT_FALSE(set_working_directory("/nonexistent/velnor"));
  ASSERT_TRUE(set_working_directory("/"));
  ASSERT_TRUE(get_working_directory(now, sizeof now));
  EXPECT_STREQ(now, "/");
  EXPECT_FALSE(get_working_directory(now, 1));
  ASSERT_TRUE(set_working_directory(before));
}

TEST(PlatformSystem, MathErrorsWithoutUnderflow) {
  volatile double zero = 0.0, tiny = 1e-300, huge = 1e308, minus_one = -1.0;
  volatile double result;
  math_errors_clear();
  result = tiny * tiny;  // underflow only
  EXPECT_FALSE(math_errors_raised());
  for (int which = 0; which < 3; which++) {
    math_errors_clear();
    if (which == 0) result = 1.0 / zero;
    if (which == 1) result = huge * 10.0;
    if (which == 2) result = std::sqrt(minus_one);
    EXPECT_TRUE(math_errors_raised()) << which;
  }
  (void)result;
  math_errors_clear();
}

TEST(PlatformSystem, PrinterDevices) {
  const char* table[][2] = {{"LPT1", "/dev/lp0"},   {"LPT2", "/dev/lp1"},   {"lpt3", "/dev/lp2"},
                            {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"COM3", "/dev/ttyS2"}};
  for (auto& row : table) EXPECT_STREQ(printer_path(row[0]), row[1]);
  EXPECT_EQ(printer_path("PRN"), nullptr);
  set_printer_path("LPT2", "printed.txt");
  EXPECT_STREQ(printer_path("LPT2"), "printed.txt");
  EXPECT_STREQ(printer_path("LPT1"), "/dev/lp0");
  set_printer_path("LPT2", nullptr);
  EXPECT_STREQ(printer_path("LPT2"), "/dev/lp1");
}
