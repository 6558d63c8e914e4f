// Problem files, the setup file and the help file that exist but cannot be
// read: a FIFO in their place (which would make open() wait for ever) or a
// file of one endless line. Each reader shows its box at once and fails; a
// problem file is never taken for a missing one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "files/network_file.h"
#include "files/batch.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/setup_file.h"
#include "files_support.h"
#include "learnscreen_fixtures.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "velnor_test.h"

namespace {

const char* const NOT_REGULAR = "It is not a regular file (a pipe, device or folder).";
const char* const TOO_LONG = "A line is longer than any the file may hold.";

enum Spoil { FIFO, ENDLESS_LINE };

struct Case {
  const char* file;    // the file put in the way
  Spoil spoil;
  bool loaded_first;   // the problem is loaded before (its no-network warning closed)
  std::function<int()> op;
  const char* line1;   // the box: first line, then the file name and the reason
  bool names_reason;   // the box's third line tells why
};

int load() { return load_problem(); }
int read_cls() { return read_cases(".cls"); }
int batch() { return run_batch_classification(".in", ".prn"); }
int setup() { return read_setup_file(); }
int help() { return read_help_topic(0); }

class UnreadableFiles : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    alarm(20);  // an open that waits fails the test instead of hanging it
    reset_program_state();
    TestProblem p;
    fill_cases(p, 4);
    write_problem(p);
    write_file("prob.cls", cases_text(p));
    write_file("prob.in", "1 2\n");
    write_file("velnor.set", "BIOS\n");
    write_file("velnor.hlp", "help\n");
  }
  void TearDown() override { alarm(0); }
  TempDir dir;
};

TEST_P(UnreadableFiles, ReaderShowsItsBoxAndFails) {
  const Case& c = GetParam();
  if (c.loaded_first) {
    kb_script_text("\x1b");  // no network file yet
    ASSERT_EQ(load_test_problem("prob"), 1);
  } else {
    std::strcpy(config.problem_name, "prob");
  }
  unlink(c.file);
  if (c.spoil == FIFO) ASSERT_EQ(mkfifo(c.file, 0644), 0);
  else write_file(c.file, std::string(PF_LINE_MOST + 1, '0'));
  const std::string content = c.spoil == FIFO ? "" : read_file(c.file);

  int result = -1;
  std::string screen = files_test::screen_after("\x1b", c.op, &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(files_test::has(screen, c.line1)) << screen;
  EXPECT_TRUE(files_test::has(screen, c.file)) << screen;
  if (c.names_reason) {
    EXPECT_TRUE(files_test::has(screen, c.spoil == FIFO ? NOT_REGULAR : TOO_LONG)) << screen;
    EXPECT_EQ(config.load_status, LOAD_FAILED);  // not LOAD_MISSING: nothing will replace it
  }
  if (c.spoil == ENDLESS_LINE) {
    EXPECT_EQ(read_file(c.file), content);
  }
}

const Case cases[] = {
    {"prob.fig", FIFO, false, load, "Configuration file cannot be read:", true},
    {"prob.fig", ENDLESS_LINE, false, load, "Configuration file cannot be read:", true},
    {"prob.chr", FIFO, false, load, "Characteristics file cannot be read:", true},
    {"prob.chr", ENDLESS_LINE, false, load, "Characteristics file cannot be read:", true},
    {"prob.cls", FIFO, true, read_cls, "Characteristics file cannot be read:", true},
    {"prob.net", FIFO, false, load, "Network file cannot be read:", true},
    {"prob.in", FIFO, true, batch, "Characteristics file cannot be read:", true},
    {"prob.in", ENDLESS_LINE, true, batch, "Characteristics file cannot be read:", true},
    {"velnor.set", FIFO, false, setup, "Disk error detected trying to read setup file:", false},
    {"velnor.set", ENDLESS_LINE, false, setup, "Disk error detected trying to read setup file:", false},
    {"velnor.hlp", FIFO, false, help, "Disk error detected trying to read help file:", false},
    {"velnor.hlp", ENDLESS_LINE, false, help, "Disk error detected trying to read help file:", false},
};

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (ch == '.') ch = '_';
  return name + (info.param.spoil == FIFO ? "_fifo" : "_endless_line");
}

INSTANTIATE_TEST_SUITE_P(Readers, UnreadableFiles, ::testing::ValuesIn(cases), case_name);

}  // namespace
