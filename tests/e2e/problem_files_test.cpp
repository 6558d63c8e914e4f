// The problem files as the programs meet them from the command line:
// symbolic links planted under their names (a learning run, an import and
// the utility's output files must change nothing outside the folder), and
// count lines that do not match the cases that follow them (a test or
// sample file cut short, or with cases its count leaves out, ends the run
// with status 1 instead of being taken for whole).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixture_problems.h"
#include "outside_folder.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

std::string example(const std::string& name) { return std::string(VELNOR_EXAMPLES_DIR) + "/" + name; }

bool is_link(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
bool is_regular(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void plant(const std::string& target, const std::string& link) {
  std::remove(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

class ProblemFiles : public ::testing::Test {
 protected:
  TempDir dir;
  OutsideFolder outside;
  std::string out(const std::string& name) const { return outside.path + "/" + name; }
};

// --- Links -------------------------------------------------------------------------

// The network file is saved over the link, not through it: the run learns,
// the folder gets its own network file and the one elsewhere stays. The
// sample file may be a link (a shared file is the user's own setup).
TEST_F(ProblemFiles, LearnReplacesALinkedNetworkFileAndLeavesItsTarget) {
  copy_golden("alarm.fig");
  write_file(out("shared.chr"), read_file(std::string(VELNOR_GOLDEN_DIR) + "/alarm.chr"));
  plant(out("shared.chr"), "alarm.chr");
  for (const std::string& target : {out("v.net"), out("new.net")}) {  // a file elsewhere, then nowhere yet
    SCOPED_TRACE(target);
    write_file(out("v.net"), "kept");
    const auto before = outside.files();
    plant(target, "alarm.net");
    CommandOutcome r = run_command("analog", {"alarm", "LEARN"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(is_regular("alarm.net"));
    EXPECT_GT(read_file("alarm.net").size(), 40u);
    EXPECT_EQ(outside.files(), before);
  }
  EXPECT_TRUE(is_link("alarm.chr"));
}

// Every file an import writes is named after the problem: links in their
// place (to files elsewhere with --force, to names not made yet without)
// are replaced by the problem's files.
TEST_F(ProblemFiles, ImportReplacesLinksUnderTheProblemsNames) {
  fs::copy_file(example("iris.csv"), "iris.csv");
  const char* const kinds[] = {".fig", ".chr", ".tst", ".in", ".cls"};
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force over files elsewhere" : "links that lead nowhere");
    for (const char* kind : kinds) {
      if (force) write_file(out(std::string("v") + kind), "kept\n");
      plant(out(std::string(force ? "v" : "new") + kind), std::string("iris") + kind);
    }
    const auto before = outside.files();
    std::vector<std::string> args = {"import", "iris.csv", "iris", "--holdout", "20"};
    if (force) args.push_back("--force");
    CommandOutcome r = run_command("utility", args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* kind : kinds) EXPECT_TRUE(is_regular(std::string("iris") + kind)) << kind;
    EXPECT_EQ(split_lines(read_file("iris.chr"))[0], "120");
    EXPECT_EQ(outside.files(), before);
  }
}

// An output path the user typed may be a link: the file it leads to is
// written, when it is a regular file; a device or a folder is refused.
TEST_F(ProblemFiles, TypedOutputPathsFollowALinkToARegularFileOnly) {
  fs::copy_file(example("iris.csv"), "iris.csv");
  ASSERT_EQ(run_command("utility", {"import", "iris.csv", "iris", "--holdout", "20"}).status, 0);
  write_file(out("cases.csv"), "old\n");
  plant(out("cases.csv"), "cases.csv");
  CommandOutcome r = run_command("utility", {"export", "iris", "tst", "cases.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_link("cases.csv"));
  EXPECT_EQ(split_lines(read_file(out("cases.csv"))).size(), 31u);

  for (const std::string& target : {std::string("/dev/null"), outside.path}) {
    SCOPED_TRACE(target);
    plant(target, "cases.csv");
    const auto before = outside.files();
    r = run_command("utility", {"export", "iris", "tst", "cases.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cases.csv"), std::string::npos) << r.err;
    EXPECT_TRUE(is_link("cases.csv"));
    EXPECT_EQ(outside.files(), before);
  }
}

// --- Counts --------------------------------------------------------------------------

// Test cases as TEST, the utility's export and a learning run read them:
// the count line must be met exactly and be a count, whether the file fits
// in memory (at most 100 cases here) or is read in segments.
TEST_F(ProblemFiles, ACountLineThatIsNotMetEndsTheRunWithStatusOne) {
  copy_golden("alarm.fig");
  copy_golden("alarm.chr");
  ASSERT_GT(learn_fixture_problem("alarm"), 0);
  const std::string net = read_file("alarm.net");
  std::vector<std::string> chr = split_lines(read_file("alarm.chr"));
  auto cases = [&](int n) {  // n cases taken in turn from the sample cases
    std::string text;
    for (int k = 0; k < n; k++) text += chr[1 + 2 * (size_t)(k % 6)] + "\n" + chr[2 + 2 * (size_t)(k % 6)] + "\n";
    return text;
  };
  const std::string not_enough =
      abnormal_exit_text("Not enough data found in characteristics file:", "alarm.tst",
                         "Case count or characteristics per case incorrect.",
                         " Were new definitions inserted? Correct or erase file.");
  const std::string count_box =
      abnormal_exit_text("Errors encountered reading the characteristics file:", "alarm.tst",
                         "Check to see that the numbers in the front", "  are formatted properly.");
  struct Case {
    const char* what;
    std::string text;
    std::string box;  // "" when the file is whole
  } table[] = {
      {"100", "100\n" + cases(100), ""},
      {"250", "250\n" + cases(250), ""},  // in segments
      {"100 cases, count 1000", "1000\n" + cases(100), not_enough},
      {"250 cases, count 260", "260\n" + cases(250), not_enough},
      {"100 cases, count 99", "99\n" + cases(100), count_box},
      {"250 cases, count 120", "120\n" + cases(250), count_box},
      {"count -5", "-5\n" + cases(3), count_box},
      {"count 99999999999999999999", "99999999999999999999\n" + cases(3), count_box},
  };
  // LEARN and TEST write a box's lines on standard error, after "analog: ".
  auto on_standard_error = [](const std::string& box) {
    const std::vector<std::string> l = split_lines(box);
    return command_error_text("analog", l[0], l[1], l[2], l[3]);
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    write_file("alarm.tst", t.text);
    CommandOutcome r = run_command("analog", {"alarm", "TEST"});
    if (t.box.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(split_lines(r.out)[0], "Test cases: " + std::string(t.what) + " (alarm.tst)");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, on_standard_error(t.box));
    }
    std::remove("cases.csv");
    r = run_command("utility", {"export", "alarm", "tst", "cases.csv"});
    EXPECT_EQ(r.status, t.box.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(file_exists("cases.csv"), t.box.empty());

    // The same file as the sample cases of a learning run.
    write_file("alarm.chr", t.text);
    r = run_command("analog", {"alarm", "LEARN", "--events", "2000"});  // beyond one pass over the file
    if (t.box.empty()) {
      EXPECT_NE(r.status, 1) << r.out;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("analog: " + split_lines(t.box)[0] + "\nanalog: alarm.chr\n"), std::string::npos) << r.err;
    }
    write_file("alarm.net", net);
  }
}

}  // namespace
