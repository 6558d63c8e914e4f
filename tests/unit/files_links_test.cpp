// Every save of the program's own files (configuration, both
// characteristics files, network, setup file) with a symbolic link planted
// under the file's name: the save replaces the link by the new file and
// succeeds, and the file the link leads to is neither changed nor created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "files/cases_file.h"
#include "files/config.h"
#include "files/network_file.h"
#include "files/setup_file.h"
#include "files_support.h"
#include "learnscreen_fixtures.h"
#include "outside_folder.h"
#include "platform/keyboard.h"
#include "velnor_test.h"

namespace {

struct Save {
  const char* file;
  std::function<int()> op;
};

TEST(FilesLinks, SavesReplaceALinkUnderTheirNameAndNothingElsewhereChanges) {
  TempDir dir;
  OutsideFolder outside;
  reset_program_state();
  TestProblem p;
  fill_cases(p, 4);
  write_problem(p);
  write_file("prob.cls", cases_text(p));
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem("prob"), 1);
  const Save saves[] = {
      {"prob.fig", [] { return write_configuration(); }},
      {"prob.chr", [] { return write_cases(".chr"); }},
      {"prob.cls", [] { return write_cases(".cls"); }},
      {"prob.net", [] { return save_network(); }},
      {"velnor.set", [] { return write_setup_file(); }},
  };
  for (const Save& s : saves) {
    for (const char* target : {"v", "new"}) {  // a file elsewhere, a name not made yet
      SCOPED_TRACE(std::string(s.file) + " -> " + target);
      write_file(outside.path + "/v", "kept\n");
      const auto before = outside.files();
      std::remove(s.file);
      ASSERT_EQ(symlink((outside.path + "/" + target).c_str(), s.file), 0);
      int r = 0;
      files_test::screen_after("", s.op, &r);
      EXPECT_EQ(r, 1);
      struct stat st;
      ASSERT_EQ(lstat(s.file, &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_GT(st.st_size, 0);
      EXPECT_EQ(outside.files(), before);
    }
  }
}

}  // namespace
