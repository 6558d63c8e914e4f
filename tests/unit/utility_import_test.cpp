// utility import on small files: the names of the characteristics, their
// ranges, categorical columns, missing values, the memory limits and
// factors written to the configuration file, the stratified holdout, the
// order of the cases, the kinds of columns (classes written as numbers,
// decimal commas, stray words) and the report.
#include <gtest/gtest.h>

#include <algorithm>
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
  // The cases of a case file, each as its two lines joined by "| ", in
  // the file's order.
  static std::vector<std::string> cases_of(const std::string& file) {
    std::vector<std::string> lines = split_lines(read_file(file)), cases;
    for (size_t i = 1; i + 1 < lines.size(); i += 2) cases.push_back(lines[i] + "| " + lines[i + 1]);
    return cases;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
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
      {"123.456\n123.457\n", "123.45595 123.45705"},  // a narrow range keeps the digits it needs
      // Each rounding at the decimal value the file writes, not at the
      // binary real next to it: ends on a step are kept, one step no further.
      {"2.0\n4.4\n", "1.88 4.52"},
      {"-4.4\n-2.0\n", "-4.52 -1.88"},
      {"0.1\n0.3\n", "0.09 0.31"},
      {"0.7\n0.9\n", "0.69 0.91"},
      {"1\n1.1\n", "0.995 1.105"},
      {"0.35\n2.35\n", "0.2 2.5"},     // each end moved by exactly 2.5 % of the span
      {"1e-30\n2e-30\n", "9.5e-31 2.05e-30"},
      {"-1e30\n1e30\n", "-1.1e+30 1.1e+30"},
      {"1e-20\n1e20\n", "-5e+18 1.05e+20"},  // an end too small to matter beside the other
      {"0\n1e-30\n", "-5e-32 1.05e-30"},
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
  EXPECT_EQ(split_lines(read_file("prob.chr"))[0], "4");
  EXPECT_EQ(sorted(cases_of("prob.chr")),
            sorted({"1 1 0 0 | 1 0 0 ", "2 0 1 0 | 0 1 0 ", "3 1 0 0 | 0 0 1 ", "4 0 0 1 | 1 0 0 "}));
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
  EXPECT_EQ(sorted(cases_of("prob.chr")), sorted({"1 3 | 2 4 ", "5 7 | 6 8 "}));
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
  options.force = 1;
  ASSERT_EQ(import("a,b\n1,2\n3,NA\n"), 1);
  EXPECT_TRUE(said("(1 row, 1 bad row skipped)"));
  EXPECT_TRUE(said("1 sample case in prob.chr"));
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
  // 80 definitions of 4 bytes: 2047 cases fit in a block below 640 KB. The
  // learning rate and momentum are those of a table, 0.1 and 0.5.
  EXPECT_EQ(split_lines(read_file("prob.fig"))[2], "80 2047 4 2 0.500000 0.100000 0.500000 0.000100 0");
  EXPECT_TRUE(said("Learning rate 0.1 and momentum 0.5, which suit a table"));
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

// A table sorted by class: 30 rows of class A, then 20 of class B.
std::string sorted_table() {
  std::string rows = "x,class\n";
  for (int i = 0; i < 50; i++) rows += std::to_string(i) + (i < 30 ? ",A\n" : ",B\n");
  return rows;
}

TEST_F(Import, TheCasesAreMixedByTheSeedAndTheTestSetIsTheOneChosenInFileOrder) {
  options.holdout = 20;
  ASSERT_EQ(import(sorted_table()), 1) << messages.back();
  EXPECT_TRUE(said("40 sample cases in prob.chr, in an order drawn from the seed 1."));
  // The rows held out are those the selection picked before the cases were mixed.
  std::vector<std::string> tests = cases_of("prob.tst");
  std::vector<std::string> held;
  for (const std::string& c : tests) held.push_back(c.substr(0, c.find(' ')));
  std::sort(held.begin(), held.end(), [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  EXPECT_EQ(held, (std::vector<std::string>{"15", "20", "21", "23", "24", "25", "32", "46", "47", "49"}));
  // Every other row is a sample case, and the classes are mixed: the first
  // ten cases are not all of class A, as the table's first ten are.
  std::vector<std::string> samples = cases_of("prob.chr");
  ASSERT_EQ(samples.size(), 40u);
  int b_first = 0;
  for (int k = 0; k < 10; k++) b_first += samples[k].find("| 0 1 ") != std::string::npos;
  EXPECT_GT(b_first, 0);
  std::vector<std::string> in = split_lines(read_file("prob.in")), cls = split_lines(read_file("prob.cls"));
  for (size_t k = 0; k < tests.size(); k++) {
    std::string defining = tests[k].substr(0, tests[k].find('|'));
    EXPECT_EQ(in[k], defining);
    EXPECT_EQ(cls[1 + 2 * k], defining);
    EXPECT_EQ(cls[2 + 2 * k], "0 0 ");
  }
  // The same seed gives the same files, also when a pass holds only a few
  // cases (the file is read once for each few); another seed another order.
  const char* const files[] = {"prob.chr", "prob.tst", "prob.in", "prob.cls"};
  std::vector<std::string> first;
  for (const char* f : files) first.push_back(read_file(f));
  options.force = 1;
  for (double pass_text : {0.0, 300.0, 1.0}) {
    options.pass_text = pass_text;
    ASSERT_EQ(import(sorted_table()), 1) << messages.back();
    for (int f = 0; f < 4; f++) EXPECT_EQ(read_file(files[f]), first[f]) << files[f] << " " << pass_text;
  }
  options.seed = 2;
  ASSERT_EQ(import(sorted_table()), 1);
  EXPECT_NE(read_file("prob.chr"), first[0]);
  EXPECT_EQ(sorted(cases_of("prob.chr")).size(), 40u);
}

TEST_F(Import, NumbersNamedByClassAreClassesInTheOrderOfTheirValues) {
  options.classes = {"digit", "size"};
  ASSERT_EQ(import("size,word,digit\n1,x,5\n2,y,0\n1,x,5.0\n3,y,10\n2,z,-0\n"), 1) << messages.back();
  std::vector<std::string> d = definitions();
  ASSERT_EQ(d.size(), 2u * 10);
  EXPECT_EQ(d[1], "size=1");
  EXPECT_EQ(d[5], "size=3");
  EXPECT_EQ(d[7], "word=x");  // a column of words is as it was
  EXPECT_EQ(d[15], "digit=0");  // 0 and -0 are one class, and so are 5 and 5.0
  EXPECT_EQ(d[17], "digit=5");
  EXPECT_EQ(d[19], "digit=10");
  EXPECT_EQ(sorted(cases_of("prob.chr")),
            sorted({"1 0 0 1 0 0 | 0 1 0 ", "0 1 0 0 1 0 | 1 0 0 ", "1 0 0 1 0 0 | 0 1 0 ", "0 0 1 0 1 0 | 0 0 1 ",
                    "0 1 0 0 0 1 | 1 0 0 "}));
  // The held-out rows are chosen within each of these classes.
  std::string rows = "x,digit\n";
  for (int i = 0; i < 60; i++) rows += std::to_string(i) + "," + std::to_string(i / 20) + "\n";
  options.classes = {"digit"};
  options.holdout = 25;
  options.force = 1;
  ASSERT_EQ(import(rows), 1);
  int per_class[3] = {0, 0, 0};
  for (const std::string& c : cases_of("prob.tst")) per_class[std::stoi(c) / 20]++;
  EXPECT_EQ(per_class[0], 5);
  EXPECT_EQ(per_class[1], 5);
  EXPECT_EQ(per_class[2], 5);
  options.classes = {"digits"};
  EXPECT_EQ(import(rows), 0);
  EXPECT_TRUE(said("data.csv has no column \"digits\" (--class)"));
}

struct HintCase {
  const char* values;  // of the last column, separated by blanks
  bool target;         // named by --target
  bool hint;           // the report says how --class would treat it
};

TEST_F(Import, TheReportSaysHowClassWouldTreatALastColumnOfAFewWholeNumbers) {
  const HintCase cases[] = {
      {"0 1 2 3 4 5 6 7 8 9 3 3", false, true},
      {"3 5 8", false, true},
      {"0 1 1 0", false, false},        // 0 and 1: one class already
      {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", false, false},  // too many
      {"1 2 2.5", false, false},        // not whole
      {"0 1 2 3", true, false},         // chosen as a target
  };
  for (const HintCase& c : cases) {
    messages.clear();
    options.force = 1;
    options.targets.clear();
    if (c.target) options.targets = {"digit"};
    std::string rows = "x,digit\n", values = c.values;
    for (size_t at = 0; at != std::string::npos;) {
      size_t blank = values.find(' ', at);
      rows += "1," + values.substr(at, blank == std::string::npos ? std::string::npos : blank - at) + "\n";
      at = blank == std::string::npos ? blank : blank + 1;
    }
    ASSERT_EQ(import(rows), 1) << c.values << messages.back();
    EXPECT_EQ(said("--class digit makes each one a class"), c.hint) << c.values;
  }
  messages.clear();
  options.targets.clear();
  ASSERT_EQ(import("x,digit\n1,0\n2,1\n3,9\n"), 1);
  EXPECT_TRUE(said("Notice: digit holds 3 different whole numbers (0 to 9): it is learned as one number;"));
  EXPECT_TRUE(said("  --class digit makes each one a class, digit=0 to digit=9."));
}

struct CommaCase {
  const char* name;
  std::string csv;
  int decimal;             // a DecimalMark
  const char* definition;  // the first definition line (a name)
  const char* first_values;  // the first column's values in the sample cases, sorted; "" for classes
  bool notice;
};

TEST_F(Import, DecimalCommasInFilesSeparatedBySemicolonsOrTabs) {
  const CommaCase cases[] = {
      {"semicolons", "a;b\n1,5;x\n-0,25;y\n3;x\n", DECIMAL_DETECT, "a", "-0.25 1.5 3", true},
      {"tabs", "a\tb\n1,5\tx\n-0,25\ty\n3\tx\n", DECIMAL_DETECT, "a", "-0.25 1.5 3", true},
      {"points among semicolons", "a;b\n1.5;x\n-0.25;y\n3;x\n", DECIMAL_DETECT, "a", "-0.25 1.5 3", false},
      {"commas separate", "a,b\n\"1,5\",x\n\"-0,25\",y\n3,x\n", DECIMAL_DETECT, "a=1,5", "", false},
      {"forced", "a,b\n\"1,5\",x\n\"-0,25\",y\n3,x\n", DECIMAL_COMMA, "a", "-0.25 1.5 3", false},
      {"turned off", "a;b\n1,5;x\n-0,25;y\n3;x\n", DECIMAL_POINT, "a=1,5", "", false},
      {"thousands", "a;b\n1.234,5;x\n2.000,25;y\n", DECIMAL_DETECT, "a=1.234,5", "", false},
  };
  for (const CommaCase& c : cases) {
    messages.clear();
    options.force = 1;
    options.decimal = c.decimal;
    ASSERT_EQ(import(c.csv), 1) << c.name << messages.back();
    EXPECT_EQ(definitions()[1], c.definition) << c.name;
    EXPECT_EQ(said("Notice: column a has decimal commas (\"1,5\"): read as numbers"), c.notice) << c.name;
    if (!*c.first_values) continue;
    std::vector<std::string> firsts;
    for (const std::string& v : cases_of("prob.chr")) firsts.push_back(v.substr(0, v.find(' ')));
    std::sort(firsts.begin(), firsts.end());
    std::string joined;
    for (const std::string& v : firsts) joined += (joined.empty() ? "" : " ") + v;
    EXPECT_EQ(joined, c.first_values) << c.name;
  }
  options.decimal = DECIMAL_DETECT;
  ASSERT_EQ(import("a;b;c\n1,5;2,5;x\n3;4;y\n"), 1);
  EXPECT_TRUE(said("Notice: 2 columns have decimal commas (a \"1,5\", b \"2,5\"): read as numbers"));
}

TEST_F(Import, AColumnOfNumbersButForAFewIsRefusedWithTheLine) {
  std::string rows = "a,b\n";
  for (int i = 0; i < 40; i++) rows += (i == 16 ? std::string("n/a") : std::to_string(i)) + ",1\n";
  EXPECT_EQ(import(rows), 0);
  EXPECT_TRUE(said("data.csv:18: column 1 (a): \"n/a\" is not a number, and 39 of its 40 values are numbers"))
      << messages.back();
  EXPECT_FALSE(file_exists("prob.fig"));
  // Taken as classes, or with more words than one in twenty, they are words.
  options.classes = {"a"};
  ASSERT_EQ(import(rows), 1);
  EXPECT_EQ(definitions()[1], "a=0");
  options.classes.clear();
  options.force = 1;
  ASSERT_EQ(import("a,b\n1,1\n2,1\nmany,1\n4,1\n5,1\n6,1\n7,1\n8,1\n9,1\n10,1\n"), 1);
  EXPECT_EQ(definitions()[1], "a=1");
  // A point among decimal commas is as stray as a word.
  rows = "a;b\n";
  for (int i = 0; i < 30; i++) rows += std::to_string(i) + (i == 3 ? ".5" : ",5") + ";1\n";
  messages.clear();
  EXPECT_EQ(import(rows), 0);
  EXPECT_TRUE(said("data.csv:5: column 1 (a): \"3.5\" has a decimal point, the column's numbers a decimal comma"))
      << messages.back();
}

TEST_F(Import, AFieldWithANulByteIsRefusedOrSkipped) {
  const std::string rows = std::string("a,b\n1,2\n3", 9) + std::string("\0", 1) + ",4\n5,6\n";
  EXPECT_EQ(import(rows), 0);
  EXPECT_TRUE(said("data.csv:3: column 1 (a) holds a NUL byte")) << messages.back();
  EXPECT_FALSE(file_exists("prob.fig"));
  options.skip_bad_rows = 1;
  ASSERT_EQ(import(rows), 1);
  EXPECT_TRUE(said("(2 rows, 1 bad row skipped)"));
}

}  // namespace
