// utility import on small files: the names of the characteristics, their
// ranges, categorical columns, missing values, the memory limits written to
// the configuration file and the stratified holdout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/common.h"
#include "utility/import.h"
#include "velnor_test.h"

namespace {

std::vector<std::string> messages;  // what the import said, errors first marked "!"

void collect(int error, const char* text) { messages.push_back((error ? "!" : "") + std::string(text)); }


class Import : public ::testing::Test {
 protected:
  TempDir dir;
  ImportOptions options{"data.csv", "prob", {}, 0.0, 1, 0, 0, 0, 0};
  void SetUp() override {
    reset_program_state();
    reset_utility();
    messages.clear();
    utility_output.line = collect;
  }
  void TearDown() override { utility_output.line = nullptr; }
  int import(const std::string& csv) {
    write_file("data.csv", csv);
    return run_import(options);
  }
  // The definition lines of prob.fig after its three lines of numbers.
  std::vector<std::string> definitions() {
    std::vector<std::string> fig = split_lines(read_file("prob.fig"));
    return std::vector<std::string>(fig.begin() + 3, fig.end());
  }
  bool said(const std::string& text) {
    for (const std::string& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
};

struct RangeCase {
  const char* values;  // one column of numbers, a line each
  const char* range;   // as the configuration file holds it
};

TEST_F(Import, NumericRangesAreWidenedAndShort) {
  const RangeCase cases[] = {
      {"0\n100\n", "-5 105"},           // 5 % of the span on each side
      {"4.3\n7.9\n", "4.1 8.1"},        // then rounded outward to two digits of the span
      {"5\n5\n", "4 6"},                // one value: +- 1
      {"-2.5\n", "-3.5 -1.5"},
      {"0.0012\n0.0047\n", "0.001 0.0049"},
      {"1e6\n3e6\n", "900000 3.1e+06"},
      {"123.456\n123.457\n", "123.45595 123.45706"},  // a narrow range keeps the digits it needs
  };
  for (const RangeCase& c : cases) {
    options.force = 1;
    std::string rows = "x,y\n";
    for (const std::string& v : split_lines(c.values)) rows += v + ",1\n";
    ASSERT_EQ(import(rows), 1) << c.values << messages.back();
    EXPECT_EQ(definitions()[0], c.range) << c.values;
  }
}

TEST_F(Import, CategoricalColumnsGiveOneCharacteristicPerValue) {
  ASSERT_EQ(import("size,colour,kind\n1,red,a\n2,blue,b\n3,red,c\n4,12,a\n"), 1) << messages.back();
  std::vector<std::string> d = definitions();
  // size (numeric), then colour=red, colour=blue, colour=12 in the order of appearance.
  ASSERT_EQ(d.size(), 2u * 8);
  EXPECT_EQ(d[1], "size");
  EXPECT_EQ(d[3], "colour=red");
  EXPECT_EQ(d[5], "colour=blue");
  EXPECT_EQ(d[6], "0 1");
  EXPECT_EQ(d[7], "colour=12");  // a number among words is a word
  EXPECT_EQ(d[11], "kind=a");
  std::vector<std::string> chr = split_lines(read_file("prob.chr"));
  EXPECT_EQ(chr[0], "4");
  EXPECT_EQ(chr[1], "1 1 0 0 ");
  EXPECT_EQ(chr[2], "1 0 0 ");
  EXPECT_EQ(chr[7], "4 0 0 1 ");
}

TEST_F(Import, TargetsComeAfterTheDefiningColumnsInFileOrder) {
  options.targets = {"b", "d"};
  ASSERT_EQ(import("a,b,c,d\n1,2,3,4\n5,6,7,8\n"), 1) << messages.back();
  std::vector<std::string> fig = split_lines(read_file("prob.fig"));
  EXPECT_EQ(fig[1], "2 0 2 ");
  EXPECT_EQ(fig[4], "a");
  EXPECT_EQ(fig[6], "c");
  EXPECT_EQ(fig[10], "b");
  EXPECT_EQ(fig[12], "d");
  EXPECT_EQ(split_lines(read_file("prob.chr"))[1], "1 3 ");
  EXPECT_EQ(split_lines(read_file("prob.chr"))[2], "2 4 ");
}

TEST_F(Import, NamesAreCleanedShortenedAndMadeUnique) {
  std::string longer(70, 'n');
  ASSERT_EQ(import("\"two\nlines\"," + longer + "," + longer + "x,a,a,\n1,2,3,4,5,6\n"), 1) << messages.back();
  std::vector<std::string> d = definitions();
  EXPECT_EQ(d[1], "two lines");
  EXPECT_EQ(d[3], std::string(59, 'n'));
  EXPECT_EQ(d[5], std::string(57, 'n') + "~2");
  EXPECT_EQ(d[7], "a");
  EXPECT_EQ(d[9], "a~2");
  EXPECT_EQ(d[13], "Column 6");
  EXPECT_TRUE(said("Notice: the name \"" + longer + "\" became"));
  EXPECT_TRUE(said("the same name was taken"));
}

TEST_F(Import, MissingValuesAreRefusedOrSkipped) {
  for (const char* missing : {"", "NA", "?", "  "}) {
    messages.clear();
    EXPECT_EQ(import(std::string("a,b\n1,2\n3,") + missing + "\n5,6\n"), 0) << missing;
    EXPECT_TRUE(said("data.csv:3: column 2 (b): the value is missing")) << missing;
    EXPECT_FALSE(file_exists("prob.fig"));
  }
  options.skip_bad_rows = 1;
  ASSERT_EQ(import("a,b\n1,2\n3,NA\n5,6,7\n8,9\n"), 1);
  EXPECT_TRUE(said("(2 rows, 2 bad rows skipped)"));
  EXPECT_EQ(split_lines(read_file("prob.chr"))[0], "2");
}

TEST_F(Import, NumbersTheProgramCannotHoldAreRefused) {
  EXPECT_EQ(import("a,b\n1,2\n1e-40,3\n"), 0);
  EXPECT_TRUE(said("data.csv:3: column a: a number outside the range"));
  EXPECT_FALSE(file_exists("prob.fig"));
}

TEST_F(Import, MaximumCasesHoldsEverySampleCaseWhenTheyFit) {
  std::string rows = "a,b\n";
  for (int i = 0; i < 2500; i++) rows += std::to_string(i % 7) + "," + std::to_string(i % 2) + "\n";
  ASSERT_EQ(import(rows), 1);
  // 80 definitions of 4 bytes: 2047 cases fit in a block below 640 KB.
  EXPECT_EQ(split_lines(read_file("prob.fig"))[2], "80 2047 4 2 0.500000 0.600000 0.900000 0.000100 0");
  EXPECT_TRUE(said("read in segments of 2047 cases"));
  options.binary = 1;
  options.force = 1;
  ASSERT_EQ(import(rows), 0);  // a column of 0 to 6 is no binary column
  EXPECT_TRUE(said("column a holds numbers other than 0 and 1"));
}

TEST_F(Import, MoreCharacteristicsThanTheNetworkHoldsAreRefusedWithTheNumbers) {
  std::string header, row;
  for (int c = 0; c < 2000; c++) {
    header += "c" + std::to_string(c) + (c < 1999 ? "," : "\n");
    row += std::string(c % 2 ? "1" : "0") + (c < 1999 ? "," : "\n");
  }
  EXPECT_EQ(import(header + row), 0);
  EXPECT_TRUE(said("1999 defining and 1 classifying characteristics are more than the program can hold: "
                   "with 1 classifying ones at most ")) << messages.back();
  EXPECT_FALSE(file_exists("prob.fig"));
}

// Stratified by the class: each class gives its share, whatever the seed.
TEST_F(Import, HoldoutKeepsTheShareOfEveryClass) {
  std::string rows = "x,class\n";
  for (int i = 0; i < 40; i++) rows += std::to_string(i) + ",A\n";
  for (int i = 0; i < 20; i++) rows += std::to_string(i) + ",B\n";
  options.holdout = 25;
  for (unsigned long long seed : {1ull, 2ull, 99ull}) {
    options.seed = seed;
    options.force = 1;
    ASSERT_EQ(import(rows), 1);
    std::vector<std::string> tst = split_lines(read_file("prob.tst"));
    ASSERT_EQ(tst[0], "15");
    int a = 0;
    for (size_t i = 2; i < tst.size(); i += 2) a += tst[i] == "1 0 ";
    EXPECT_EQ(a, 10) << seed;
    EXPECT_EQ(split_lines(read_file("prob.chr"))[0], "45");
  }
}

}  // namespace
