// The configuration file: its layout in both programs, the reader's checks
// and messages, the writer (safe save, fault loop), and the hand-over to
// the program of another variant.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "problem/model.h"
#include "files/config.h"
#include "shell/handover.h"
#include "files/file_services.h"
#include "problem/config.h"
#include "files_support.h"
#include "platform/keyboard.h"
#include "platform/heap.h"
#include "platform/pfile.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using files_test::has;
using files_test::other_files;
using files_test::screen_after;

namespace {

// The line that parts defining from classifying names. It stands first because the example texts
// below are built from it when the program starts, and objects of one source file are initialised
// in the order of their definition.
const std::string dashes(60, '-');

// The factor line of this program.
std::string factors(int max_defs = 80, int max_cases = 100, const char* reals = "0.5 0.6 0.9 0.0001",
                    int presentation = 0, int left = 4, int right = 2) {
  // The two digit counts come last among the parameters but third and fourth in the line, and only
  // in the analog program. With 120, 50 and digits 6 and 0 the line starts "120 50 6 0", in the
  // binary one "120 50" and then the reals. These are passed as text so that a test can put a word
  // among them.
  char line[200];
  if (is_binary)
    std::snprintf(line, sizeof line, "%d %d %s %d", max_defs, max_cases, reals, presentation);
  else
    std::snprintf(line, sizeof line, "%d %d %d %d %s %d", max_defs, max_cases, left, right, reals, presentation);
  return line;
}

// One definition as the file holds it. The separator counts as one too and has a range line of its
// own in the analog layout.
struct Def {
  std::string range;  // analog minimum/maximum line
  std::string name;
};

// A configuration file of this program; `defs` include the separator line.
std::string fig(const std::string& front, const std::string& factor_line, const std::vector<Def>& defs,
                const std::string& version = version_word) {
  // The range lines are left out in the binary program, so one list of definitions serves both
  // layouts and the tests need not tell them apart.
  std::string text = version + "\n" + front + "\n" + factor_line + "\n";
  for (const Def& d : defs) text += (is_binary ? "" : d.range + "\n") + d.name + "\n";
  return text;
}

// Two defining names, the separator and one classifying name: four lines for the front numbers "2
// 0 1", since the lines must number inputs plus outputs plus one.
const std::vector<Def> example_defs = {{"0 100", "Speed"}, {"0 100", "Load"}, {"0 0", dashes}, {"0 1", "Alarm"}};

// The example problem exactly as both writers put it.
const std::string analog_example = "analog\n2 0 1 \n80 100 4 2 0.500000 0.600000 0.900000 0.000100 0\n"
                                   "0 100\nSpeed\n0 100\nLoad\n0 0\n" + dashes + "\n0 1\nAlarm\n";
// The middle number of the front line is the number of hidden nodes. The reals follow as output
// threshold, learning rate, momentum and learning threshold, and the last number is the
// presentation. The writer gives the reals six decimals, so a byte comparison needs them here as
// well.
const std::string binary_example = "binary\n2 0 1 \n80 100 0.500000 0.600000 0.900000 0.000100 0\n"
                                   "Speed\nLoad\n" + dashes + "\nAlarm\n";
const std::string& own_example = is_binary ? binary_example : analog_example;

// Fixture with nothing loaded, only the problem name set, from which the code under test forms the
// file names. The helpers write alarm.fig and then run the reader with the keys for its boxes.
class FilesConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
  }
  // Reads alarm.fig holding `text`; returns the screen after the read.
  std::string read(const std::string& text, const char* keys, int* result) {
    write_file("alarm.fig", text);
    return screen_after(keys, [] { return read_configuration(0, 0); }, result);
  }
  // The same read followed by what the shell does with a file of another
  // program: the hand-over.
  std::string read_and_hand_over(const std::string& text, const char* keys, int* result) {
    write_file("alarm.fig", text);
    return screen_after(keys, [] { return read_with_hand_over(); }, result);
  }
  // Static, so that lambdas without a capture can call it. It returns 0 after a hand-over that
  // came back as well as after a plain refusal; a null program in the request is what says that no
  // other program was asked for.
  static int read_with_hand_over() {
    if (read_configuration(0, 0)) return 1;
    if (hand_over_request.program) hand_over_to_other_program();
    return 0;
  }
  TempDir dir;
};

// Lists the names with the separator among them, so the example gives four entries and not three.
std::vector<std::string> names() {
  std::vector<std::string> v;
  for (int i = 0; i < config.definition_lines; i++) v.push_back(config.names[i]);
  return v;
}

// --- Layout --------------------------------------------------------------------

TEST_F(FilesConfig, ReadsTheExampleOfBothLayouts) {
  int r;
  read(own_example, "", &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"Speed", "Load", dashes, "Alarm"}));
  // The reader leaves the plain counts from the front line, here 2, 0 and 1. The extra unit in the
  // input and output layers appears only after load_problem, so tests of the writer load the
  // problem first.
  EXPECT_EQ(model.layer_units[0], 2);
  EXPECT_EQ(model.layer_units[1], 0);
  EXPECT_EQ(model.layer_units[2], 1);
  EXPECT_EQ(config.max_definitions, 80);
  EXPECT_EQ(config.max_cases, 100);
  EXPECT_EQ(config.output_threshold, 0.5f);
  EXPECT_EQ(config.learning_rate, 0.6f);
  EXPECT_EQ(config.momentum, 0.9f);
  EXPECT_EQ(config.learning_threshold, 0.0001f);
  EXPECT_EQ(config.value_width, is_binary ? 4 : 8);
  EXPECT_EQ(config.value_decimals, 2);
  EXPECT_EQ(config.load_status, LOAD_OK);
  if (is_analog) {
    EXPECT_EQ(config.minimums[0], 0.0f);
    EXPECT_EQ(config.maximums[0], 100.0f);
    // The "0 0" of the separator is not kept as a range: both ends become NO_VALUE, which tells
    // this slot from a real characteristic.
    EXPECT_EQ(config.minimums[2], NO_VALUE);
    EXPECT_EQ(config.maximums[2], NO_VALUE);
    EXPECT_EQ(config.maximums[3], 1.0f);
    EXPECT_EQ(config.maximums[79], 100.0f);  // slots beyond the definitions
  }
}

// Loads alarm.fig as the program does (no cases, no network).
int load_alarm() {
  // A case file with a count of 0 gives the load something to find, and with the warnings off no
  // box waits for a key. They are switched on again because the writer tests that follow look for
  // boxes.
  write_file("alarm.chr", "0\n");
  files.show_warnings = 0;
  int r = load_problem();
  files.show_warnings = 1;
  return r;
}

TEST_F(FilesConfig, WriterGivesTheExampleByteForByte) {
  write_file("alarm.fig", own_example);
  ASSERT_EQ(load_alarm(), 1);
  // The old file is removed first, so the text compared below can only have come from the writer.
  std::remove("alarm.fig");
  EXPECT_EQ(write_configuration(), 1);
  EXPECT_EQ(read_file("alarm.fig"), own_example);
}

TEST_F(FilesConfig, WriterRules) {
  // Several factors sit at the edge of what the reader takes: a learning rate of 0.01 passes where
  // 0.001 is refused, and 6 digits pass where 7 are refused. The front line asks for 7 hidden
  // nodes, but the writer takes their number from the factor table, so the 3.7 set below gives 3.
  write_file("alarm.fig", fig("2 7 1", factors(120, 50, "0.25 0.01 0 3", 1, 6, 0), example_defs));
  ASSERT_EQ(load_alarm(), 1);
  config.factor_table[FACTOR_HIDDEN_NODES] = 3.7f;  // truncated
  if (is_analog) config.minimums[2] = 5.0f;           // the dashes are always "0 0"
  ASSERT_EQ(write_configuration(), 1);
  std::string expect = is_binary
      ? "binary\n2 3 1 \n120 50 0.250000 0.010000 0.000000 3.000000 1\nSpeed\nLoad\n" + dashes + "\nAlarm\n"
      : "analog\n2 3 1 \n120 50 6 0 0.250000 0.010000 0.000000 3.000000 1\n0 100\nSpeed\n0 100\nLoad\n0 0\n" +
            dashes + "\n0 1\nAlarm\n";
  EXPECT_EQ(read_file("alarm.fig"), expect);
}

TEST_F(FilesConfig, WriterWithoutDefiningCharacteristicsWritesZero) {
  write_file("alarm.fig", fig("0 0 1", factors(), {{"0 0", dashes}, {"1e-05 0.5", "Alarm"}}));
  ASSERT_EQ(load_alarm(), 1);
  // With no defining characteristic the loaded layer still has its one extra unit. The writer has
  // to take it off again and put 0 in the front line.
  ASSERT_EQ(model.layer_units[0], 1);
  ASSERT_EQ(write_configuration(), 1);
  std::string text = read_file("alarm.fig");
  // The version word has 6 characters in both programs, its line end is one more and the front
  // line takes 7, which makes 14.
  EXPECT_EQ(text.substr(0, 14), std::string(version_word) + "\n0 0 1 \n");
  if (is_analog) {
    EXPECT_TRUE(has(text, "\n1e-05 0.5\nAlarm\n"));
  }
}

// A range saved and loaded again is the range that was saved: six
// significant digits where they hold the value, more where they do not.
TEST_F(FilesConfig, WriterKeepsEveryRangeExactly) {
  if (is_binary) GTEST_SKIP() << "binary characteristics have no ranges";
  struct Case {
    const char* read;     // the minimum/maximum line of the file
    const char* written;  // the line the writer gives for it
  } table[] = {
      {"0 100", "0 100"},
      {"-2.5 1e-05", "-2.5 1e-05"},
      {"0 123456.78", "0 123456.78"},         // "%g" alone: 123457
      {"1.000001 1.000002", "1.000001 1.000002"},  // "%g" alone: "1 1", which no longer loads
      {"0 9.9999996e34", "0 9.999999e+34"},     // "%g" alone: 1e+35, out of range when read
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.read);
    write_file("alarm.fig", fig("2 0 1", factors(), {{c.read, "Speed"}, {"0 100", "Load"}, {"0 0", dashes}, {"0 1", "Alarm"}}));
    ASSERT_EQ(load_alarm(), 1);
    // The loaded floats are the reference, not the text of the table, because reading may already
    // have rounded it. The second load overwrites the arrays, so they are copied first and then
    // compared for exact equality.
    const float low = config.minimums[0], high = config.maximums[0];
    ASSERT_EQ(write_configuration(), 1);
    EXPECT_TRUE(has(read_file("alarm.fig"), std::string("\n") + c.written + "\nSpeed\n"));
    ASSERT_EQ(load_alarm(), 1);
    EXPECT_EQ(config.minimums[0], low);
    EXPECT_EQ(config.maximums[0], high);
  }
}

TEST_F(FilesConfig, AnEmptyProblemWritesNoFile) {
  // The content is no valid configuration, so finding it unchanged proves that the writer did not
  // touch the file. The result is still 1. The case writer differs here: without cases it does
  // empty an existing file.
  write_file("alarm.fig", "keep me");
  config.definition_lines = 0;
  EXPECT_EQ(write_configuration(), 1);
  EXPECT_EQ(read_file("alarm.fig"), "keep me");
}

// --- The reader's checks ---------------------------------------------------------

struct Refusal {
  const char* what;
  std::string text;
  std::vector<std::string> box;  // lines the box shows
  int status;
};

// Goes through the reader's refusals one after the other. The status separates a first line that
// names no version of this program from damage further down, and the box has to show the lines
// that fit the kind of damage.
TEST_F(FilesConfig, ReaderRefusalsTable) {
  // The binary program indents this line by one blank more than the analog one, and the comparison
  // takes the blanks into account.
  const std::string prefix2 = is_binary ? "  the name of the version, analog, binary, or database:"
                                        : " the name of the version, analog, binary, or database:";
  const std::vector<std::string> format_box = {"Errors encountered reading the configuration file:", "alarm.fig",
                                               "Check to see that the numbers in the front",
                                               "  are formatted properly."};
  const std::vector<std::string> factor_box = {"Network factors out of range in configuration file:", "alarm.fig"};
  const std::vector<std::string> too_many = {"There are too many characteristics in configuration", "    file.",
                                             "Maximum including line with dashes is: ", "80"};
  const std::vector<std::string> not_enough = {"Not enough definitions in configuration file:", "alarm.fig",
                                               "Check if numbers at the front are correct."};
  // The version word must fill its line, so one blank after it is enough for a refusal. A negative
  // count is a format error, while 4294967295 is too many and does not turn into -1. The numbers
  // are checked before the names are read: 40 + 40 + 1 makes 81 lines, which is reported as too
  // many although the file holds only four.
  std::vector<Refusal> table = {
      {"version with a blank", std::string(version_word) + " \n2 0 1\n" + factors() + "\n",
       {"The configuration file is not properly prefixed by", prefix2, "alarm.fig"}, LOAD_OTHER_VARIANT},
      {"empty file", "", {"The configuration file is not properly prefixed by"}, LOAD_OTHER_VARIANT},
      {"garbage word", "\x01\xff\n", {"The configuration file is not properly prefixed by"}, LOAD_OTHER_VARIANT},
      {"two numbers at the front", fig("2 0", "", {}), format_box, LOAD_FAILED},
      {"factor line cut", fig("2 0 1", "80 100 4", {}), format_box, LOAD_FAILED},
      {"a word among the factors", fig("2 0 1", factors(80, 100, "0.5 x 0.9 0.0001"), {}), format_box, LOAD_FAILED},
      {"nan factor", fig("2 0 1", factors(80, 100, "0.5 nan 0.9 0.0001"), {}), format_box, LOAD_FAILED},
      {"negative inputs", fig("-1 0 1", factors(), example_defs), format_box, LOAD_FAILED},
      {"negative outputs", fig("2 0 -5", factors(), example_defs), format_box, LOAD_FAILED},
      {"count of 2^32-1", fig("4294967295 0 1", factors(), example_defs), too_many, LOAD_FAILED},
      {"huge outputs", fig("2 0 99999999999999999999", factors(), example_defs), too_many, LOAD_FAILED},
      {"81 lines", fig("40 0 40", factors(), example_defs), too_many, LOAD_FAILED},
      {"learning rate 0.001", fig("2 0 1", factors(80, 100, "0.5 0.001 0.9 0.0001"), example_defs), factor_box,
       LOAD_FAILED},
      {"momentum 0.91", fig("2 0 1", factors(80, 100, "0.5 0.6 0.91 0.0001"), example_defs), factor_box,
       LOAD_FAILED},
      {"threshold 1.5", fig("2 0 1", factors(80, 100, "1.5 0.6 0.9 0.0001"), example_defs), factor_box,
       LOAD_FAILED},
      {"learning threshold -1", fig("2 0 1", factors(80, 100, "0.5 0.6 0.9 -1"), example_defs), factor_box,
       LOAD_FAILED},
      {"presentation 2", fig("2 0 1", factors(80, 100, "0.5 0.6 0.9 0.0001", 2), example_defs), factor_box,
       LOAD_FAILED},
      {"max cases 0", fig("2 0 1", factors(80, 0), example_defs), factor_box, LOAD_FAILED},
      {"max cases 2^31", fig("2 0 1", factors(80, 2147483647), example_defs), factor_box, LOAD_FAILED},
      {"max definitions 2", fig("2 0 1", factors(2, 100), example_defs), factor_box, LOAD_FAILED},
      {"max definitions -80", fig("2 0 1", factors(-80, 100), example_defs), factor_box, LOAD_FAILED},
      {"hidden nodes 32768", fig("2 32768 1", factors(), example_defs), factor_box, LOAD_FAILED},
      {"hidden nodes -1", fig("2 -1 1", factors(), example_defs), factor_box, LOAD_FAILED},
      {"definitions missing", fig("2 0 1", factors(), {{"0 100", "Speed"}}), not_enough, LOAD_FAILED},
      {"no definition at all", fig("2 0 1", factors(), {}), not_enough, LOAD_FAILED},
  };
  if (is_analog) {
    const std::vector<std::string> improper = {"Improper minimums or maximums in configuration file: ", "alarm.fig",
                                               "Either a minimum is >= maximum or numbers are",
                                               " out of range +-[1.0E-35 to 1.0E+35]"};
    const std::vector<std::string> too_few = {"Improper or not enough minimum and maximum values",
                                              "  in configuration file: ", "alarm.fig"};
    // Puts the range under test on the second characteristic. The first one is valid, so the
    // refusal comes from a range met in the middle of the list.
    auto with_range = [&](const char* range) {
      return fig("2 0 1", factors(), {{"0 100", "Speed"}, {range, "Load"}, {"0 0", dashes}, {"0 1", "Alarm"}});
    };
    // Missing numbers and bad numbers have different boxes: "5" or "low high" is not enough, while
    // "10 5" and "5 5" are improper, as the minimum must lie below the maximum. The separator's
    // range line must hold two numbers although they are not used. A file that ends after a range
    // line lacks a definition.
    std::vector<Refusal> analog_only = {
        {"digits left 7", fig("2 0 1", factors(80, 100, "0.5 0.6 0.9 0.0001", 0, 7, 2), example_defs), factor_box,
         LOAD_FAILED},
        {"digits right 7", fig("2 0 1", factors(80, 100, "0.5 0.6 0.9 0.0001", 0, 4, 7), example_defs), factor_box,
         LOAD_FAILED},
        {"one real", with_range("5"), too_few, LOAD_FAILED},
        {"words", with_range("low high"), too_few, LOAD_FAILED},
        {"separator without reals",
         fig("2 0 1", factors(), {{"0 100", "Speed"}, {"0 100", "Load"}, {"", dashes}, {"0 1", "Alarm"}}), too_few,
         LOAD_FAILED},
        {"minimum above maximum", with_range("10 5"), improper, LOAD_FAILED},
        {"minimum equal to maximum", with_range("5 5"), improper, LOAD_FAILED},
        {"maximum 1.0E+35 as a 32-bit real", with_range("0 1.0E+35"), improper, LOAD_FAILED},
        {"minimum 1.0E-36", with_range("1.0E-36 1"), improper, LOAD_FAILED},
        {"maximum overflows", with_range("0 1e999"), improper, LOAD_FAILED},
        {"end after a range line", fig("2 0 1", factors(), {{"0 100", "Speed"}}) + "0 100\n", not_enough,
         LOAD_FAILED},
    };
    table.insert(table.end(), analog_only.begin(), analog_only.end());
  }
  for (const Refusal& t : table) {
    SCOPED_TRACE(t.what);
    // The state is cleared for each row, so that a status or a definition left by the row before
    // cannot satisfy the checks.
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    int r = -1;
    std::string screen = read(t.text, "\x1b", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config.load_status, t.status);
    for (const std::string& line : t.box) EXPECT_TRUE(has(screen, line)) << line << "\n" << screen;
  }
}

TEST_F(FilesConfig, RangesAtTheLimitsAreAccepted) {
  if (is_binary) GTEST_SKIP() << "binary files hold no ranges";
  int r;
  // The lower limit itself is allowed on both sides of zero, and 0 is allowed at either end even
  // though it is smaller than the limit. With 1.0E-36 as the minimum the table above has a
  // refusal.
  read(fig("2 0 1", factors(), {{"-1.0E-35 1.0E-35", "Speed"}, {"0 1e34", "Load"}, {"0 0", dashes}, {"-1e34 0", "A"}}),
       "", &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(config.minimums[0], -1.0e-35f);
  EXPECT_EQ(config.maximums[1], 1.0e34f);
}

TEST_F(FilesConfig, MissingFile) {
  int r;
  std::string screen = screen_after("\x1b", [] { return read_configuration(0, 0); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
  EXPECT_TRUE(has(screen, "No configuration file was found for this problem: "));
  EXPECT_TRUE(has(screen, "alarm.fig"));
  EXPECT_TRUE(has(screen, "Characteristics will have to be defined and entered."));
  EXPECT_NE(config.names, nullptr);  // the arrays stay allocated for a new problem
  // Without warnings the box is gone, but result and status stay the same, so a caller can still
  // tell that the file is missing.
  files.show_warnings = 0;
  screen = screen_after("", [] { return read_configuration(0, 0); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
  EXPECT_FALSE(has(screen, "No configuration file"));
}

TEST_F(FilesConfig, TolerantReading) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  };
  std::string base = own_example;
  std::string blank_lines = fig("2 0 1", factors() + "\n\n   \n", example_defs);
  // The text of the separator line does not matter, even when it is empty: the reader stores the
  // dashes in its place, so names() shows them in each of these rows.
  std::string any_separator = fig("2 0 1", factors(), {{"0 100", "Speed"}, {"0 100", "Load"}, {"0 0", ""}, {"0 1", "A"}});
  // The three front numbers may be spread over several lines with blank ones between them, because
  // a line end counts as a blank there.
  std::string split_front = fig("2\n0\n\n1", factors(), example_defs);
  std::string upper = fig("2 0 1", factors(), example_defs, is_binary ? "BINARY" : "Analog");
  std::string indented = fig("2 0 1", factors(), {{"0 100", "   Speed"}, {"0 100", "  Load"}, {"0 0", "x"}, {"0 1", "A"}});
  std::string crlf;
  for (char c : own_example) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // A name keeps its first 119 characters. The rest of the line has to be read and dropped; if it
  // stayed, it would become the next range or name and push "Load" out of its place. The name of
  // 10,000 characters checks the same for a very long remainder.
  std::string long_name = fig("2 0 1", factors(), {{"0 100", std::string(130, 'n')}, {"0 100", "Load"}, {"0 0", dashes},
                                                   {"0 1", "Alarm"}});
  std::string huge_name = fig("2 0 1", factors(), {{"0 100", std::string(10000, 'h')}, {"0 100", "Load"},
                                                   {"0 0", dashes}, {"0 1", "Alarm"}});
  std::vector<Case> table = {
      {"blank lines after the factor line", blank_lines, {"Speed", "Load", dashes, "Alarm"}},
      {"any separator text", any_separator, {"Speed", "Load", dashes, "A"}},
      {"front numbers on several lines", split_front, {"Speed", "Load", dashes, "Alarm"}},
      {"version word in another case", upper, {"Speed", "Load", dashes, "Alarm"}},
      {"CR LF line ends", crlf, {"Speed", "Load", dashes, "Alarm"}},
      {"CR LF without the last LF", crlf.substr(0, crlf.size() - 1), {"Speed", "Load", dashes, "Alarm"}},
      {"130-character name", long_name, {std::string(119, 'n'), "Load", dashes, "Alarm"}},
      {"10,000-character name", huge_name, {std::string(119, 'h'), "Load", dashes, "Alarm"}},
      // The closing "\n" of the factor line's format takes the first name's leading blanks.
      {"leading blanks", indented, {is_binary ? "Speed" : "   Speed", "  Load", dashes, "A"}},
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    int r = -1;
    read(t.text, "", &r);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(names(), t.names);
  }
}

TEST_F(FilesConfig, OtherMaximaAreReadInASecondPass) {
  int r;
  read(fig("2 0 1", factors(120, 50), example_defs), "", &r);
  ASSERT_EQ(r, 1);
  EXPECT_EQ(config.max_definitions, 120);
  EXPECT_EQ(config.max_cases, 50);
  EXPECT_EQ(names(), (std::vector<std::string>{"Speed", "Load", dashes, "Alarm"}));
  model.cases.values[50 * 120 - 1] = CaseValue(1);  // the CaseStore has the new size
  if (is_analog) {
    // This slot exists only if the arrays were made again for 120 definitions, as the earlier size
    // of 80 ends at index 79. It also shows that the unused slots of the larger arrays are filled.
    EXPECT_EQ(config.maximums[119], 100.0f);
  }
}

TEST_F(FilesConfig, KeepSizesKeepsTheMaximaAndTakesTheHiddenNodes) {
  write_file("alarm.fig", fig("2 9 1", factors(120, 50), example_defs));
  // The first argument makes the reader keep the sizes in memory, 80 and 100, instead of the 120
  // and 50 in the file. The second replaces the 9 hidden nodes of the file by 5, which must reach
  // both the layer and the factor table, since the writer uses the table.
  EXPECT_EQ(read_configuration(1, 5), 1);
  EXPECT_EQ(config.max_definitions, 80);
  EXPECT_EQ(config.max_cases, 100);
  EXPECT_EQ(model.layer_units[1], 5);
  EXPECT_EQ(config.factor_table[FACTOR_HIDDEN_NODES], 5.0f);
}

TEST_F(FilesConfig, GarbageNeverCrashes) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; round++) {
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    std::string text;
    int n = (int)(random() % 400);
    // Odd rounds start with a true beginning of the example, cut at a random place, so that the
    // random text also reaches the checks behind the version line.
    if (round % 2) text = own_example.substr(0, random() % own_example.size());
    // In one round of three the text is drawn from 16 characters that numbers and line ends are
    // made of, which gets further into the number parsing than random bytes do.
    for (int i = 0; i < n; i++) text += (char)(round % 3 ? random() % 256 : "0123456789 -.\n\re"[random() % 16]);
    write_file("alarm.fig", text);
    kb_script_clear();
    kb_script_text("\x1b\x1b\x1b");
    int r = read_configuration(0, 0);
    EXPECT_TRUE(r == 0 || r == 1);
    if (r == 1) {
      // Random text may happen to be valid. A successful read must then still satisfy the rule for
      // the number of lines and stay within the maximum.
      EXPECT_EQ(config.definition_lines, model.layer_units[0] + model.layer_units[2] + 1);
      EXPECT_LE(config.definition_lines, config.max_definitions);
    }
  }
  kb_script_clear();
}

// Every allocation of a read that fails gives its box and no crash or leak.
TEST_F(FilesConfig, HeapFailureLoop) {
  bool succeeded = false;
  for (long n = 1; n < 60 && !succeeded; n++) {
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    write_file("alarm.fig", own_example);
    kb_script_clear();
    kb_script_text("\x1b\x1b");
    heap_fail_at(n, 0);
    int r = read_configuration(0, 0);
    heap_fail_clear();
    // Both Esc keys are still there, so no box came up: the read got by with fewer than n
    // allocations, and each of them has failed in an earlier round. The limit of 60 rounds keeps
    // the loop from running on if that does not happen.
    if (kb_script_left() == 2) {
      ASSERT_EQ(r, 1) << n;
      succeeded = true;
    } else {
      EXPECT_EQ(r, 0) << n;
      EXPECT_TRUE(has(screen_text(), "insufficient memory") || has(screen_text(), "memory")) << screen_text();
    }
    kb_script_clear();
  }
  EXPECT_TRUE(succeeded);
}

// A device error at any step of the read: the retry box; Esc gives up
// (status 2), Enter reads the file again.
TEST_F(FilesConfig, ReadFaultLoop) {
  // Written once before the loop, since reading leaves the file as it is. The writer's loops have
  // to put their file back in each round.
  write_file("alarm.fig", own_example);
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    pf_fault_at(n, EIO, 1);
    kb_script_text("\x1b");
    int r = read_configuration(0, 0);
    int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) {
      EXPECT_EQ(r, 1);
      break;
    }
    // The number of keys left tells whether a box appeared: one left means that the Esc was not
    // needed. It is then removed, so that it cannot answer a box of the next round.
    if (kb_script_left() == 1) {  // closing the file after the last line failed: nothing lost
      EXPECT_EQ(r, 1);
      EXPECT_EQ(names(), (std::vector<std::string>{"Speed", "Load", dashes, "Alarm"}));
      kb_script_clear();
      continue;
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config.load_status, LOAD_FAILED);
    EXPECT_TRUE(has(screen_text(), "Disk errors detected reading configuration file:"));
    EXPECT_EQ(kb_script_left(), 0);

    reset_program_state();
    std::strcpy(config.problem_name, "alarm");
    // With 0 as the last argument the fault does not come back, so Enter leads to a complete
    // second reading. The reset before it makes sure that the names come from that reading.
    pf_fault_at(n, EIO, 0);
    kb_script_text("\r");
    EXPECT_EQ(read_configuration(0, 0), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Speed", "Load", dashes, "Alarm"}));
    EXPECT_EQ(kb_script_left(), 0);
    pf_fault_clear();
    ASSERT_LT(n, 100);
  }
}

// --- The writer's faults -----------------------------------------------------------

class FilesConfigWriter : public FilesConfig {
 protected:
  void SetUp() override {
    // The problem is loaded in full, because the writer expects the layer counts as a load leaves
    // them. The directory is listed at the end, after alarm.chr has been made, so that only files
    // the writer leaves behind count as new.
    FilesConfig::SetUp();
    write_file("alarm.fig", own_example);
    ASSERT_EQ(load_alarm(), 1);
    config.learning_rate = 0.25f;  // the new version differs from the file
    old_text = own_example;
    new_text = own_example;
    // Both numbers have 8 characters, so the learning rate is replaced in place and the rest of
    // the expected file is the same as the old one.
    new_text.replace(new_text.find("0.600000"), 8, "0.250000");
    keep = list_directory(".");
  }
  std::string old_text, new_text;
  std::vector<std::string> keep;
};

TEST_F(FilesConfigWriter, DeviceErrorLoop) {
  // A full disk is treated like a device error: both give the box in which Enter tries again, so
  // one loop serves for the two.
  for (int err : {EIO, ENOSPC}) {
    for (long n = 1;; n++) {
      SCOPED_TRACE(std::to_string(err) + " at call " + std::to_string(n));
      // The retry of the round before has left the new text in the file. Without putting the old
      // one back, the check that a given-up save keeps it would fail.
      write_file("alarm.fig", old_text);
      pf_fault_at(n, err, 1);
      int r, boxed;
      std::string screen = files_test::screen_if_box("\x1b", [] { return write_configuration(); }, &r, &boxed);
      int hit = pf_fault_hit();
      pf_fault_clear();
      if (!hit) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(read_file("alarm.fig"), new_text);
        break;
      }
      if (!boxed) {  // a failure after the new file was in place (its directory's sync)
        EXPECT_EQ(r, 1);
        EXPECT_EQ(read_file("alarm.fig"), new_text);
        continue;
      }
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(has(screen, "Disk errors detected writing configuration file:")) << screen;
      EXPECT_TRUE(has(screen, "alarm.fig"));
      // After Esc the old file must be complete and no partly written file may remain, so the new
      // text cannot have been written straight into alarm.fig.
      EXPECT_EQ(read_file("alarm.fig"), old_text);
      EXPECT_EQ(other_files(keep), std::vector<std::string>{});

      write_file("alarm.fig", old_text);
      pf_fault_at(n, err, 0);
      screen = screen_after("\r", [] { return write_configuration(); }, &r);
      pf_fault_clear();
      EXPECT_EQ(r, 1);
      EXPECT_EQ(read_file("alarm.fig"), new_text);
      EXPECT_EQ(other_files(keep), std::vector<std::string>{});
      ASSERT_LT(n, 100);
    }
  }
}

// A failure that is no device error: a file that cannot be created, or a
// write the system refuses. The old file stays.
TEST_F(FilesConfigWriter, OtherFailureLoop) {
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    write_file("alarm.fig", old_text);
    // The first call creates the file, and being denied it has its own message. The later calls
    // fail with an error that counts neither as a device error nor as a full disk, which leads to
    // the box about storing the definitions.
    pf_fault_at(n, n == 1 ? EACCES : EINVAL, 1);
    int r, boxed;
    std::string screen = files_test::screen_if_box("\x1b", [] { return write_configuration(); }, &r, &boxed);
    int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) break;
    if (!boxed) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(read_file("alarm.fig"), new_text);
      continue;
    }
    EXPECT_EQ(r, 0);
    if (n == 1) {
      EXPECT_TRUE(has(screen, "Configuration file cannot be created to save")) << screen;
      EXPECT_TRUE(has(screen, " configuration: "));
      EXPECT_TRUE(has(screen, "Check if there is space on the disk."));
    } else {
      EXPECT_TRUE(has(screen, "There was an error storing characteristic")) << screen;
      EXPECT_TRUE(has(screen, " definitions on disk."));
    }
    EXPECT_EQ(read_file("alarm.fig"), old_text);
    EXPECT_EQ(other_files(keep), std::vector<std::string>{});
    ASSERT_LT(n, 100);
  }
}

// --- The hand-over ---------------------------------------------------------------------

const char* other_word = is_binary ? "analog" : "binary";

// Only the first line matters, because the reader stops at the word of another program. The rest
// can stay the same for all words, although it has no digit counts, as an analog file would, and
// holds only one of its names.
std::string other_variant_fig(const char* word) {
  return std::string(word) + "\n2 0 1 \n80 100 0.500000 0.600000 0.900000 0.000100 0\nSpeed\n";
}

TEST_F(FilesConfig, HandOverDeclined) {
  // The word is recognised in upper or mixed case, but the box repeats it as the file has it.
  std::string word = is_binary ? "ANALOG" : "Binary";  // shown as the file has it
  int r;
  std::string screen = read_and_hand_over(other_variant_fig(word.c_str()), "\x1b", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_OTHER_VARIANT);
  EXPECT_TRUE(has(screen, "That problem requires another version:"));
  EXPECT_TRUE(has(screen, word));
  EXPECT_TRUE(has(screen, "Strike the Enter key to load the appropriate version,"));
  EXPECT_TRUE(has(screen, " or strike Esc to try another selection."));
  EXPECT_EQ(config.definition_lines, 0);
  // A missing file leaves these arrays allocated for a new problem; a file of another program does
  // not.
  EXPECT_EQ(config.names, nullptr);  // the problem was cleared
}

// The test program's directory holds no analog, binary or database program.
TEST_F(FilesConfig, HandOverThatCannotStart) {
  for (const char* word : {other_word, "database"}) {
    SCOPED_TRACE(word);
    int r;
    // Enter accepts the hand-over and Esc closes the box that reports its failure. The result and
    // the status are then the same as after a refusal by the user, so the shell can go on with
    // another selection.
    std::string screen = read_and_hand_over(other_variant_fig(word), "\r\x1b", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config.load_status, LOAD_OTHER_VARIANT);
    EXPECT_TRUE(has(screen, "Could not load the correct version:"));
    EXPECT_TRUE(has(screen, word));
    EXPECT_TRUE(has(screen_row(1), std::string("Loading the correct version: ") + word)) << screen_row(1);
  }
}

// Runs `op` in a batch run in a child process; returns its standard output.
template <class Op>
std::string batch_output(Op op) {
  // The child must end itself with code 1. If op returns, _exit(0) ends it with the wrong code and
  // the check fails. The output goes through a file because the death test looks only at standard
  // error, and what the child changes in memory does not come back to this process.
  EXPECT_EXIT(
      {
        int fd = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        set_batch_mode(1);
        op();
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  std::string out = read_file("stdout.txt");
  std::remove("stdout.txt");
  return out;
}

// The reader itself shows nothing for a file of another program: it leaves
// the request to the shell.
TEST_F(FilesConfig, OtherVariantIsARequestNotABox) {
  int r;
  std::string screen = read(other_variant_fig(other_word), "", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_OTHER_VARIANT);
  // An ASSERT, because the string comparisons below need a program name to compare.
  ASSERT_NE(hand_over_request.program, nullptr);
  EXPECT_STREQ(hand_over_request.program, other_word);
  EXPECT_STREQ(hand_over_request.word, other_word);
  EXPECT_FALSE(has(screen, "That problem requires another version:"));
  EXPECT_EQ(config.definition_lines, 0);
}

TEST_F(FilesConfig, BatchRunEndsAtTheOtherVariant) {
  write_file("alarm.fig", other_variant_fig(other_word));
  // In a batch run nobody can answer, so the text of the box goes to standard output, the choice
  // between Enter and Esc is left out, and the process ends.
  EXPECT_EQ(batch_output([] { read_with_hand_over(); }),
            std::string("That problem requires another version:\n") + other_word + "\n\n\nAbnormal exit.\n");
}

TEST_F(FilesConfig, BatchRunEndsAtAMalformedFile) {
  // The refused learning rate of 0.001 shows that an ordinary reader box ends a batch run in the
  // same way, without the hand-over being involved.
  write_file("alarm.fig", fig("2 0 1", factors(80, 100, "0.5 0.001 0.9 0.0001"), example_defs));
  EXPECT_EQ(batch_output([] { read_configuration(0, 0); }),
            "Network factors out of range in configuration file:\nalarm.fig\n\n\nAbnormal exit.\n");
}

}  // namespace
