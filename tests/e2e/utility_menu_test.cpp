// The utility's menu in a real terminal (tmux, 80 x 25): its look, help on
// its lines, an import and an export through the prompts and file lists
// (an existing file replaced only when the user says so), and the transfer from a program's advanced options to the utility and
// back to the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

const char* const utility_title = "\u2550 Velnor Utility \u2550";
const char* const utility_keys = "Esc - quit    \u2191\u2193 - scroll    Enter - select option    F1 - help";

class UtilityMenu : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    fs::copy_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris.csv", "iris.csv");
    fs::copy_file(std::string(VELNOR_DATA_DIR) + "/velnor.hlp", "velnor.hlp");
  }
  static void quit(TmuxSession& t) {
    t.type("Q");
    t.key("Enter");
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
};

TEST_F(UtilityMenu, ShowsItsLinesKeyLineAndHelp) {
  TmuxSession t(dir.path(), {bin("utility")});
  ASSERT_TRUE(t.wait_for(utility_title)) << t.screen();
  EXPECT_TRUE(t.has("Velnor Utility; no problem chosen"));
  EXPECT_TRUE(t.has("Import a CSV file into a new problem..."));
  EXPECT_TRUE(t.has("Return to Velnor"));
  EXPECT_EQ(t.row(25).find(utility_keys), 0u) << t.row(25);
  t.key("F1");
  ASSERT_TRUE(t.wait_for("IMPORT A CSV FILE INTO A NEW PROBLEM")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys)) << t.screen();
  t.key("Up");  // wraps to the last line
  t.key("F1");
  ASSERT_TRUE(t.wait_for("QUIT THE UTILITY")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys));
  // A command that needs a problem says so.
  t.key("Down");
  t.key("Down");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("No problem has been chosen yet.")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys));
  quit(t);
}

TEST_F(UtilityMenu, ImportsAndExportsThroughThePrompts) {
  TmuxSession t(dir.path(), {bin("utility")});
  ASSERT_TRUE(t.wait_for(utility_title)) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Choose the data file:")) << t.screen();
  EXPECT_TRUE(t.has(" iris.csv ")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Enter the name of the new problem:")) << t.screen();
  t.type("flowers");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Target columns")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Percent of the rows held out as test cases")) << t.screen();
  t.key("Enter");  // the 20 it offers
  ASSERT_TRUE(t.wait_for("Made the analog problem flowers from iris.csv (150 rows).")) << t.screen();
  EXPECT_TRUE(t.has("30 test cases in flowers.tst"));
  t.key("Escape");
  ASSERT_TRUE(t.wait_for("problem is flowers (analog)")) << t.screen();
  EXPECT_EQ(read_file("flowers.chr").substr(0, 4), "120\n");
  // Export the test cases to the file it offers.
  t.key("Down");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Export which file:")) << t.screen();
  t.key("F2");
  t.type("tst");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Enter the name of the CSV file to write:")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("Wrote the cases of flowers.tst to flowers.csv.")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys));
  std::string csv = read_file("flowers.csv");
  EXPECT_EQ(csv.rfind("Sepal length (cm),", 0), 0u);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 31);
  quit(t);
}

// The name Export offers is usually the table the problem came from: the
// menu asks before it replaces that file, or any other that exists.
TEST_F(UtilityMenu, ExportAsksBeforeReplacingAFile) {
  std::string import = shell_quote(bin("utility")) + " import iris.csv iris --holdout 20 >/dev/null";
  ASSERT_EQ(std::system(import.c_str()), 0);
  const std::string table = read_file("iris.csv");
  write_file("notes.csv", "mine\n");
  TmuxSession t(dir.path(), {bin("utility"), "iris"});
  ASSERT_TRUE(t.wait_for("Velnor Utility; problem is iris (analog)")) << t.screen();
  t.key("Down");  // the menu stays on the Export line after each export
  auto export_to = [&t](const char* name) {
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Export which file:")) << t.screen();
    t.key("Enter");  // chr
    ASSERT_TRUE(t.wait_for("Enter the name of the CSV file to write:")) << t.screen();
    if (name) {
      t.key("F2");
      t.type(name);
    }
    t.key("Enter");
  };
  export_to(nullptr);  // the iris.csv it offers
  ASSERT_TRUE(t.wait_for("That file is the table the problem was made from:")) << t.screen();
  EXPECT_TRUE(t.has("iris.csv"));
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys)) << t.screen();
  EXPECT_EQ(read_file("iris.csv"), table);
  export_to("notes.csv");
  ASSERT_TRUE(t.wait_for("That file exists already:")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys)) << t.screen();
  EXPECT_EQ(read_file("notes.csv"), "mine\n");
  export_to("notes.csv");
  ASSERT_TRUE(t.wait_for("That file exists already:")) << t.screen();
  t.key("Enter");  // replace it
  ASSERT_TRUE(t.wait_for("Wrote the cases of iris.chr to notes.csv.")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys)) << t.screen();
  EXPECT_EQ(split_lines(read_file("notes.csv")).size(), 121u);
  EXPECT_EQ(read_file("iris.csv"), table);
  quit(t);
}

// "Test the network on the test cases" runs the problem's own program's
// test and shows its report in the window.
TEST_F(UtilityMenu, TestLineShowsTheEvaluationOfTheTestCases) {
  for (const char* ext : {".fig", ".chr", ".cls", ".in", ".tst"})
    fs::copy_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris" + ext, std::string("iris") + ext);
  std::string learn = shell_quote(bin("analog")) + " iris LEARN >/dev/null";
  ASSERT_EQ(std::system(learn.c_str()), 0);
  TmuxSession t(dir.path(), {bin("utility"), "iris"});
  ASSERT_TRUE(t.wait_for("Velnor Utility; problem is iris (analog)")) << t.screen();
  for (int i = 0; i < 3; i++) t.key("Down");
  t.key("Enter");
  ASSERT_TRUE(t.wait_for("\u2550 Test \u2550")) << t.screen();
  EXPECT_TRUE(t.has("Test cases: 30 (iris.tst)")) << t.screen();
  EXPECT_TRUE(t.has("Accuracy: 28 of 30 (93.33 %)")) << t.screen();
  t.key("Escape");
  ASSERT_TRUE(t.wait_for(utility_keys)) << t.screen();
  EXPECT_FALSE(fs::exists(".utility-iris.log"));
  quit(t);
}

struct Transfer {
  const char* program;
  const char* csv;
  const char* import_option;
};

// From the advanced options to the utility with the problem, and back.
TEST_F(UtilityMenu, TransferFromTheAdvancedOptionsAndBack) {
  fs::copy_file(std::string(VELNOR_EXAMPLES_DIR) + "/digits.csv", "digits.csv");
  for (const Transfer& x : {Transfer{"analog", "iris", ""}, Transfer{"binary", "digits", " --binary"}}) {
    std::string import = shell_quote(bin("utility")) + " import " + x.csv + ".csv " + x.csv + x.import_option +
                         " >/dev/null";
    ASSERT_EQ(std::system(import.c_str()), 0);
    // An empty PATH: the utility is found beside the program.
    TmuxSession t(dir.path(), {bin(x.program), x.csv}, {"PATH=/nonexistent"});
    ASSERT_TRUE(t.wait_for("No network file was found for this problem: ")) << t.screen();
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("F1 - help")) << t.screen();
    t.type("S");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("\u2550 Advanced Options \u2550")) << t.screen();
    t.type("T");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for(std::string("Velnor Utility; problem is ") + x.csv + " (" + x.program + ")")) << t.screen();
    t.type("R");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("No network file was found for this problem: ")) << t.screen();
    t.key("Escape");
    ASSERT_TRUE(t.wait_for(std::string("; problem is ") + x.csv)) << t.screen();
    t.type("Q");
    t.key("Enter");
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
  }
}

}  // namespace
