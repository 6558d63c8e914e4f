// Characteristics files: the layouts of both programs, the reader's checks
// and messages, oversize files read in segments, locate_case, and the
// writer (safe save, fault loop).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/model_memory.h"
#include "files/file_services.h"
#include "problem/model.h"
#include "files/cases_file.h"
#include "problem/config.h"
#include "files_support.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pfile.h"
#include "shell/state.h"
#include "variant/variant.h"
#include "velnor_test.h"

using files_test::has;
using files_test::other_files;
using files_test::screen_after;
using files_test::screen_if_box;

namespace {

// A problem of I defining and O classifying characteristics in memory, as
// a load leaves it, with room for `max_cases` cases.
void set_up_problem(int inputs, int outputs, int max_cases = 100) {
  // The reset goes first, as the fields set below must outlast it. It also means that a test which
  // changes another setting, such as files.show_warnings, does so after this call.
  reset_program_state();
  std::strcpy(config.problem_name, "prob");
  config.max_cases = (int16_t)max_cases;
  // A failed ASSERT in a helper leaves only the helper, so a test that calls this function from
  // its own body goes on with a half-made problem.
  ASSERT_EQ(allocate_model(0), 1);
  ASSERT_EQ(allocate_model(1), 1);
  // Each layer has one unit more than its characteristics: the usual problem of 2 defining and 1
  // classifying gives 3 and 2 units.
  model.layer_units[0] = (int16_t)(inputs + 1);
  model.layer_units[2] = (int16_t)(outputs + 1);
  config.definition_lines = 0;
}

// Column c of case k in memory, as a number.
double value(int k, int c) { return (double)case_row(k)[c]; }

// A characteristics file of n cases, case k holding k, k+1 (and k+2 as its
// classifying value); analog values as numbers, binary as the parity.
std::string numbered_cases(int n, int count_line = -1) {
  // A negative count_line, the default, gives a count that matches the cases; any other value is
  // written as it is, true or not.
  std::string text = std::to_string(count_line < 0 ? n : count_line) + "\n";
  for (int k = 0; k < n; k++) {
    // Case 1 becomes "10" and "1" in the binary program, "1 2 " and "3 " in the analog one. The
    // blank after each analog value is what the writer puts there, so this text can be compared
    // with a saved file byte for byte.
    if (is_binary)
      text += std::to_string(k % 2) + std::to_string((k + 1) % 2) + "\n" + std::to_string(k % 2) + "\n";
    else
      text += std::to_string(k) + " " + std::to_string(k + 1) + " \n" + std::to_string(k + 2) + " \n";
  }
  return text;
}

// The value case k of numbered_cases holds in column c.
double numbered(int k, int c) { return is_binary ? (c == 1 ? (k + 1) % 2 : k % 2) : k + c; }

// Fixture for a problem of 2 defining characteristics and 1 classifying one, so columns 0 and 1 of
// a case come from its first line and column 2 from its second. Tests that loop over a table call
// set_up_problem again for each row, so that no values or status are left over from the row
// before.
class FilesCases : public ::testing::Test {
 protected:
  void SetUp() override { set_up_problem(2, 1); }
  // For texts that should read without a box: no key is scripted here to answer one.
  int read(const std::string& text, const char* extension = ".chr") {
    write_file(std::string("prob") + extension, text);
    return read_cases(extension);
  }
  // Reads with `keys` for the boxes; returns the screen.
  std::string read_boxed(const std::string& text, const char* keys, int* r, const char* extension = ".chr") {
    // In these tests Esc gives up at an error box or passes a warning, while Enter at a disk error
    // box tries again.
    write_file(std::string("prob") + extension, text);
    std::string ext = extension;
    return screen_after(keys, [&] { return read_cases(ext.c_str()); }, r);
  }
  TempDir dir;
};

// --- Layouts ---------------------------------------------------------------------

TEST_F(FilesCases, WriterGivesTheExampleByteForByte) {
  CaseValue* a = case_row(0);
  CaseValue* b = case_row(1);
  if (is_binary) {
    a[0] = 1, a[1] = 0, a[2] = 1;
    b[0] = 0, b[1] = 7, b[2] = 0;  // any byte but 0 is written as "1"
  } else {
    a[0] = 12.5f, a[1] = 7, a[2] = 1;
    b[0] = 3, b[1] = 0.25f, b[2] = 0;
  }
  // The rows were filled directly, so the count has to be set by hand; the writer saves as many
  // cases as it says.
  model.cases.case_count = 2;
  ASSERT_EQ(write_cases(".chr"), 1);
  EXPECT_EQ(read_file("prob.chr"), is_binary ? "2\n10\n1\n01\n0\n" : "2\n12.5 7 \n1 \n3 0.25 \n0 \n");
}

TEST_F(FilesCases, ReadsTheExample) {
  // The text is the one the writer's test expects, which ties both directions to a single layout.
  ASSERT_EQ(read(is_binary ? "2\n10\n1\n01\n0\n" : "2\n12.5 7 \n1 \n3 0.25 \n0 \n"), 1);
  EXPECT_EQ(model.cases.case_count, 2);
  EXPECT_EQ(model.cases.contents, CONTENTS_SAMPLE);
  EXPECT_EQ(model.cases.oversize, 0);
  std::vector<double> expect = is_binary ? std::vector<double>{1, 0, 1, 0, 1, 0}
                                         : std::vector<double>{12.5, 7, 1, 3, 0.25, 0};
  std::vector<double> got = {value(0, 0), value(0, 1), value(0, 2), value(1, 0), value(1, 1), value(1, 2)};
  EXPECT_EQ(got, expect);
}

TEST_F(FilesCases, SixSignificantDigitsRoundTrip) {
  if (is_binary) GTEST_SKIP();
  // GTEST_SKIP leaves the test only at run time. The constexpr condition also keeps these
  // real-number stores out of the binary program's code.
  if constexpr (is_analog) {
    case_row(0)[0] = 123.4567f;
    case_row(0)[1] = -1.0e-5f;
    case_row(0)[2] = 1.0e30f;
  }
  model.cases.case_count = 1;
  ASSERT_EQ(write_cases(".cls"), 1);
  // Digits after the sixth are lost on saving: 123.4567 is written as 123.457, and the read below
  // brings back 123.457, not the value first stored.
  EXPECT_EQ(read_file("prob.cls"), "1\n123.457 -1e-05 \n1e+30 \n");
  ASSERT_EQ(read_cases(".cls"), 1);
  EXPECT_EQ(case_row(0)[0], 123.457f);
  // The contents mark follows the extension: .cls gives classification here, .chr gives the sample
  // in ReadsTheExample.
  EXPECT_EQ(model.cases.contents, CONTENTS_CLASSIFICATION);
}

TEST_F(FilesCases, TolerantReading) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    // Left empty for a count of 0, where there is no first case to compare.
    std::vector<double> first;  // the first case's three values
  };
  std::vector<Case> table;
  if (is_binary) {
    // Only the first two characters of a defining line and the first of a classifying line count
    // here; the rest of the line is passed over. A CR as the last byte of the file ends its line
    // as CR LF would.
    table = {
        {"count 0", "0\n", 0, {}},
        {"blank lines after the last case", "1\n10\n1\n\n \t\n", 1, {1, 0, 1}},
        {"CR LF", "1\r\n10\r\n1\r\n", 1, {1, 0, 1}},
        {"CR LF without the last LF", "1\r\n01\r\n1\r", 1, {0, 1, 1}},
        {"blank lines after the count", "1\n\n\n10\n1\n", 1, {1, 0, 1}},
        {"text after the values", "1\n10 comment\n1xyz\n", 1, {1, 0, 1}},
        {"a DOS end-of-file mark", "1\r\n10\r\n1\r\n\x1a", 1, {1, 0, 1}},
    };
  } else {
    // The classifying value comes from the second line even when the first holds a value to spare:
    // "1 2 3" then "4" gives 1, 2, 4. A token counts as far as it is numeric, so "12abc" is 12 and
    // "abc" is 0, not an error.
    table = {
        {"count 0", "0\n", 0, {}},
        {"blank lines after the last case", "1\n1 2 \n3 \n\n \t\n", 1, {1, 2, 3}},
        {"CR LF", "1\r\n1 2 \r\n3 \r\n", 1, {1, 2, 3}},
        {"CR LF without the last LF", "1\r\n1 2\r\n3\r", 1, {1, 2, 3}},
        {"blanks and tabs", "1\n\t 1\t\t2  \n   3\n", 1, {1, 2, 3}},
        {"extra values ignored", "1\n1 2 9 9 9\n3 8\n", 1, {1, 2, 3}},
        {"classifying values on the defining line", "1\n1 2 3\n4\n", 1, {1, 2, 4}},
        {"longest numeric prefix", "1\n12abc +5\nabc\n", 1, {12, 5, 0}},
        {"last line without a newline", "1\n1 2\n3", 1, {1, 2, 3}},
        {"a DOS end-of-file mark", "1\r\n1 2 \r\n3 \r\n\x1a", 1, {1, 2, 3}},
    };
  }
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    set_up_problem(2, 1);
    // Set after set_up_problem, which starts again from the reset state.
    files.show_warnings = 0;
    ASSERT_EQ(read(t.text), 1);
    EXPECT_EQ(model.cases.case_count, t.count);
    if (!t.first.empty()) {
      EXPECT_EQ((std::vector<double>{value(0, 0), value(0, 1), value(0, 2)}), t.first);
    }
  }
}

// --- The reader's checks -----------------------------------------------------------

TEST_F(FilesCases, MissingFiles) {
  int r;
  // A missing .chr file is an ordinary start for a new problem, yet the read still returns 0;
  // LOAD_MISSING is what tells it from a file that failed.
  std::string screen = screen_after("\x1b", [] { return read_cases(".chr"); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
  EXPECT_TRUE(has(screen, "No characteristics file was found:"));
  EXPECT_TRUE(has(screen, "prob.chr"));
  EXPECT_TRUE(has(screen, "One will be created when you enter"));
  EXPECT_TRUE(has(screen, " some characteristics."));
  // The upper-case extension counts as the classification file too, and the contents mark is set
  // although nothing was read.
  screen = screen_after("", [] { return read_cases(".CLS"); }, &r);  // never reported
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
  EXPECT_EQ(model.cases.contents, CONTENTS_CLASSIFICATION);
  // With warnings off no key is scripted for the .chr file either, but the status must still be
  // set.
  files.show_warnings = 0;
  screen_after("", [] { return read_cases(".chr"); }, &r);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
}

TEST_F(FilesCases, RefusalsTable) {
  struct Refusal {
    const char* what;
    std::string text;
    std::vector<std::string> box;
    // The read returns 0 for every row, but load_status is LOAD_FAILED only for a bad count or a
    // bad character. Short cases and values out of range leave LOAD_OK, so a caller has to test
    // the return value as well.
    int status;
  };
  const std::vector<std::string> count_box = {"Errors encountered reading the characteristics file:", "prob.chr",
                                              "Check to see that the numbers in the front",
                                              "  are formatted properly."};
  const std::vector<std::string> short_box = {"Not enough data found in characteristics file:", "prob.chr",
                                              "Case count or characteristics per case incorrect.",
                                              " Were new definitions inserted? Correct or erase file."};
  std::vector<Refusal> table = {
      {"no count", "x\n", count_box, LOAD_FAILED},
      {"empty file", "", count_box, LOAD_FAILED},
      {"count above the cases", is_binary ? "2\n10\n1\n" : "2\n1 2\n3\n", short_box, LOAD_OK},
  };
  if (is_binary) {
    const std::string bad = "Bad character found in the Characteristics file :";
    table.push_back({"a blank between values", "1\n1 0\n1\n", {bad, "Only 0 and 1 are allowed."}, LOAD_FAILED});
    table.push_back({"a 2", "1\n12\n1\n", {bad, "2"}, LOAD_FAILED});
    // A CR ends a line only before LF or at the end of the file; in the middle of a line it is
    // content, and so a bad character.
    table.push_back({"a lone CR", "1\n1\r0\n1\n", {bad}, LOAD_FAILED});
    table.push_back({"short defining line", "1\n1\n1\n", short_box, LOAD_OK});
    table.push_back({"end of the file mid-case", "1\n10\n", short_box, LOAD_OK});
  } else {
    const std::vector<std::string> range_box = {"Characteristic values out of range in file: ", "prob.chr",
                                                "Make sure all values are in range +-[1.E-35 to 1.E+35]"};
    // 1.0E-40 is not 0 but lies below the smallest size allowed, 1.E-35. The next two rows pass
    // the upper limit, one by overflowing and one with a negative classifying value, so both lines
    // of a case are checked for range.
    table.push_back({"1.0E-40", "1\n1.0E-40 2\n3\n", range_box, LOAD_OK});
    table.push_back({"overflow", "1\n1 1e999\n3\n", range_box, LOAD_OK});
    table.push_back({"2e35", "1\n1 2\n-2e35\n", range_box, LOAD_OK});
    table.push_back({"short defining line", "1\n1\n3\n", short_box, LOAD_OK});
    table.push_back({"empty classifying line", "1\n1 2\n\n", short_box, LOAD_OK});
  }
  for (const Refusal& t : table) {
    SCOPED_TRACE(t.what);
    set_up_problem(2, 1);
    // Starts at a value the reader does not return, so an r that was left unset cannot pass for a
    // refusal.
    int r = -1;
    std::string screen = read_boxed(t.text, "\x1b", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config.load_status, t.status);
    for (const std::string& line : t.box) EXPECT_TRUE(has(screen, line)) << line << "\n" << screen;
  }
}

TEST_F(FilesCases, BinaryBadBlankShowsASingleBlank) {
  if (is_analog) GTEST_SKIP();
  int r;
  std::string screen = read_boxed("1\n1 0\n1\n", "\x1b", &r);
  // The second line of the box is the blank itself: the row after the
  // first line holds nothing but the box's frame.
  int row = 0;
  // The box is found by its text, not by a fixed row; row stays 0 if it is not on the screen, and
  // the ASSERT then stops the test before it looks at the wrong cells.
  for (int y = 1; y <= 25; y++)
    if (has(screen_row(y), "Bad character found")) row = y;
  ASSERT_GT(row, 0);
  for (int x = 12; x <= 68; x++) EXPECT_EQ(con_cell(x, row + 1).ch, (char32_t)' ') << x;
  EXPECT_TRUE(has(screen_row(row + 2), "Only 0 and 1 are allowed."));
}

// A short case does not stop the reading: the next line is still its
// classifying line and the cases after it are read before the box.
TEST_F(FilesCases, ShortCaseReadsOnToTheEnd) {
  if (is_binary) GTEST_SKIP();
  int r;
  // Case 1 has only "4" on its defining line, one value of two. The "5" after it is still taken as
  // its classifying value, so case 2 starts at "6 7" and not one line off. Column 1 of case 1 was
  // not given and is not checked.
  read_boxed("3\n1 2\n3\n4\n5\n6 7\n8\n", "\x1b", &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(value(1, 0), 4);
  EXPECT_EQ(value(1, 2), 5);
  EXPECT_EQ(value(2, 0), 6);
  EXPECT_EQ(value(2, 2), 8);
}

TEST_F(FilesCases, OversizeWarnings) {
  set_up_problem(2, 1, 100);
  int r;
  std::string text100 = numbered_cases(100), text101 = numbered_cases(101);
  // Exactly as many cases as there is room for is not oversize, so no key is scripted; one case
  // more sets the flag and brings the warning.
  read_boxed(text100, "", &r);
  EXPECT_EQ(model.cases.oversize, 0);
  set_up_problem(2, 1, 100);
  std::string screen = read_boxed(text101, "\x1b", &r);
  // The oversize box is a warning and not a refusal: after Esc the read still returns 1.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(model.cases.oversize, 1);
  EXPECT_TRUE(has(screen, "Characteristics file is oversize:"));
  EXPECT_TRUE(has(screen, "It will be read in segments during learning"));
  EXPECT_TRUE(has(screen, " and changes cannot be made in the file."));
  set_up_problem(2, 1, 100);
  screen = read_boxed(text101, "\x1b", &r, ".cls");
  EXPECT_TRUE(has(screen, " and changes cannot be made in the file."));
  EXPECT_TRUE(has(screen, "New classifications will not be written to disk."));
  EXPECT_FALSE(has(screen, "It will be read in segments"));
}

// --- Oversize segments ---------------------------------------------------------------

class FilesSegments : public FilesCases {
 protected:
  // Does not call the base SetUp, as it makes the same problem itself. Warnings are off so that an
  // oversize read does not stop at its box. Tests call it again inside their loops to go back to a
  // state with no segment read.
  void SetUp() override {
    set_up_problem(2, 1, 100);
    files.show_warnings = 0;
  }
  // Reads the next segment and checks that it holds cases first .. first+count-1.
  void next_segment(uint32_t first, int count) {
    // Needs a count of at least 1. The first and last case are compared with their numbers in the
    // file, so a segment that starts or ends one case off is noticed.
    SCOPED_TRACE("segment from " + std::to_string(first));
    ASSERT_EQ(read_cases(".chr"), 1);
    EXPECT_EQ(model.cases.segment_first, first);
    EXPECT_EQ(model.cases.case_count, count);
    EXPECT_EQ(model.cases.segment_position, 0);
    for (int k : {0, count - 1})
      for (int c = 0; c < 3; c++) EXPECT_EQ(value(k, c), numbered((int)first + k, c));
  }
};

TEST_F(FilesSegments, TwoHundredFiftyCasesInSegmentsOfAHundred) {
  for (int keep_open = 0; keep_open < 2; keep_open++) {
    SCOPED_TRACE(keep_open ? "file kept open" : "file closed between segments");
    SetUp();
    // Both ways must give the same segments: with 0 the file is closed after each one and the next
    // read has to find its place again, with 1 it stays open in between.
    segments.keep_cases_file_open = (int16_t)keep_open;
    write_file("prob.chr", numbered_cases(250));
    next_segment(0, 100);
    EXPECT_EQ(model.cases.oversize, 1);
    EXPECT_EQ(model.cases.file_case_count, 250u);
    EXPECT_EQ(segments.cases_file_open, keep_open);
    next_segment(100, 100);
    next_segment(200, 50);
    // Set to the size of the last segment once that has been read; a value of 0 or more tells the
    // caller that the end of the file was reached.
    EXPECT_EQ(segments.last_segment_count, 50);
    next_segment(0, 100);  // starts over
    // A number past the end means the last case: 260 becomes 249, which is place 49 in the segment
    // from 200. The result is a place in memory, so it only makes sense together with
    // segment_first. Case 205 needs no other segment, while 5 and then 150 bring in the segments
    // from 0 and from 100.
    EXPECT_EQ(locate_case(260), 49);
    EXPECT_EQ(model.cases.segment_first, 200u);
    EXPECT_EQ(locate_case(205), 5);
    EXPECT_EQ(locate_case(5), 5);
    EXPECT_EQ(model.cases.segment_first, 0u);
    EXPECT_EQ(locate_case(150), 50);
    EXPECT_EQ(model.cases.segment_first, 100u);
    // The next round writes prob.chr anew, so a handle kept open must not outlive this one.
    close_cases_file();
  }
}

// Lines of every shape the token rules know, most read whole from the read
// buffer and some across its end (through read_token), shifted so that each
// shape meets the buffer's end somewhere: every case holds its values.
TEST_F(FilesSegments, LinesAcrossTheReadBufferHoldTheirValues) {
  const std::string t31 = "0000000000000000000000000000001";  // 31 characters: 1
  struct Shape {
    std::string defining, classifying;
    double values[3];
  };
  // The 31-digit shape is cut at the token limit: the 9 after it is used up as the token's end, so
  // the values are 1 and 3. The string with a NUL in it is built with an explicit length, since a
  // plain literal would stop there; the NUL ends the number 5.
  const std::vector<Shape> shapes = is_binary ? std::vector<Shape>{
      {"10", "1", {1, 0, 1}}, {"01\r", "0\r", {0, 1, 0}}, {"11 and words", "1 ", {1, 1, 1}},
      {"00", "1\t1", {0, 0, 1}}}
                                              : std::vector<Shape>{
      {"15 25 ", "7 ", {15, 25, 7}}, {"  15\t\t25   trailing words", "  7\r", {15, 25, 7}},
      {"12abc +5", "1e1", {12, 5, 10}}, {"0.125 -2.5\r", "-0", {0.125, -2.5, 0}},
      {t31 + "9 3", "4 5 6", {1, 3, 4}}, {"1e-30 1E30", ".5", {(double)1e-30f, (double)1e30f, 0.5}},
      {std::string("4 5\0junk", 9), "abc", {4, 5, 0}}, {"0.99999999999999999 2.", "+3.25", {1, 2, 3.25}}};
  for (size_t shift : {0, 1, 7, 13, 29}) {
    SCOPED_TRACE(shift);
    SetUp();
    std::string text;
    int cases = 0;
    for (; text.size() < 3 * 64 * 1024; cases++) {
      const Shape& s = shapes[cases % shapes.size()];
      // The blanks follow the first defining line, where they change no value but move all later
      // lines by that many bytes. Every third case ends its defining line with CR LF; as 3 has no
      // common factor with the 8 or 4 shapes, each shape meets both line ends.
      text += s.defining + (cases == 0 ? std::string(shift, ' ') : "") + (cases % 3 ? "\n" : "\r\n");
      text += s.classifying + "\n";
    }
    // The number of cases is known only once the text is long enough, so the count line is put in
    // front at the end.
    write_file("prob.chr", std::to_string(cases) + "\n" + text);
    for (int first = 0; first < cases; first += 100) {
      ASSERT_EQ(read_cases(".chr"), 1) << first;
      ASSERT_EQ(model.cases.segment_first, (uint32_t)first);
      // The shape is chosen by the case's number in the file, first + k, not by its place in the
      // segment. The expected value goes through float because that is the precision the analog
      // cases are held in.
      for (int k = 0; k < model.cases.case_count; k++)
        for (int c = 0; c < 3; c++)
          ASSERT_EQ(value(k, c), (double)(float)shapes[(first + k) % shapes.size()].values[c])
              << "case " << first + k << " column " << c;
    }
  }
}

// The count line must be met exactly, in a file that fits as in an
// oversize one: a file cut short, or holding cases its count leaves out, is
// refused with a box (at the segment that finds it), never taken for whole;
// a count that is no 32-bit count is refused at once.
TEST_F(FilesSegments, TheCountMustBeMetExactly) {
  const std::string not_enough = "Not enough data found in characteristics file:";
  const std::string count_box = "Errors encountered reading the characteristics file:";
  std::string cases250 = numbered_cases(250);
  cases250 = cases250.substr(cases250.find('\n') + 1);
  auto first_cases = [&](int n) {  // the first n cases of cases250, without a count line
    size_t end = 0;
    // A case takes two lines, so the first n cases end after newline number 2n.
    for (int line = 0; line < 2 * n; line++) end = cases250.find('\n', end) + 1;
    return cases250.substr(0, end);
  };
  struct Case {
    const char* what;
    std::string count, cases;
    // With room for 100, a count of 300 over 250 cases gives two good segments, 200 cases, and the
    // box at the third. A count of 150 over 250 gives 100: the second segment holds the last 50
    // counted cases and finds more behind them. A count of 1000 over 100 is refused at the first
    // segment, although that one could be filled.
    long read;            // the cases of the segments read before the box, or of the whole file
    std::string box;      // "" when the whole file reads
    int status;           // load_status after the box
  } table[] = {
      {"in memory, exact", "3", first_cases(3), 3, "", LOAD_OK},
      {"oversize, exact", "250", cases250, 250, "", LOAD_OK},
      {"exact, blank lines after", "150", first_cases(150) + "\n \t\n\n", 150, "", LOAD_OK},
      {"in memory, fewer", "5", first_cases(3), 0, not_enough, LOAD_OK},
      {"oversize, 1000 with 100", "1000", first_cases(100), 0, not_enough, LOAD_OK},
      {"oversize, fewer", "300", cases250, 200, not_enough, LOAD_OK},
      {"oversize, cut in a defining line", "250", cases250.substr(0, first_cases(249).size() + 1), 200,
       not_enough, LOAD_OK},
      {"oversize, last case without its classifying line", "250", first_cases(249) + (is_binary ? "10\n" : "1 2\n"), 200, not_enough,
       LOAD_OK},
      {"2^32-1 with 3", "4294967295", first_cases(3), 0, not_enough, LOAD_OK},
      {"in memory, more", "2", first_cases(3), 0, count_box, LOAD_FAILED},
      {"oversize, more", "150", cases250, 100, count_box, LOAD_FAILED},
      {"0 with cases", "0", first_cases(3), 0, count_box, LOAD_FAILED},
      {"-5", "-5", first_cases(3), 0, count_box, LOAD_FAILED},
      {"-0", "-0", "", 0, count_box, LOAD_FAILED},
      {"2^32", "4294967296", first_cases(3), 0, count_box, LOAD_FAILED},
      {"twenty digits", "99999999999999999999", first_cases(3), 0, count_box, LOAD_FAILED},
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    SetUp();
    write_file("prob.chr", t.count + "\n" + t.cases);
    long read = 0;
    std::string screen;
    int r = 1, boxed = 0;
    // The limit of 10 ends the loop even if the end of the file is never reported; the longest
    // good row needs three reads.
    for (int segment = 0; segment < 10; segment++) {
      screen = screen_if_box("\x1b", [] { return read_cases(".chr"); }, &r, &boxed);
      if (!r) break;
      read += model.cases.case_count;
      // Without this stop the next read would start over at case 0 and its cases would be counted
      // twice.
      if (!model.cases.oversize || segments.last_segment_count >= 0) break;
    }
    EXPECT_EQ(read, t.read);
    EXPECT_EQ(r, t.box.empty() ? 1 : 0);
    EXPECT_EQ(boxed, !t.box.empty());
    if (!t.box.empty()) {
      EXPECT_TRUE(has(screen, t.box)) << screen;
      EXPECT_TRUE(has(screen, "prob.chr")) << screen;
      EXPECT_EQ(config.load_status, t.status);
    }
    EXPECT_EQ(segments.cases_file_open, 0);
  }
}

TEST_F(FilesSegments, ReadingTheOtherFileEndsTheOversizeState) {
  // Keeps prob.chr open while prob.cls is read, so the reader has to close it and forget its
  // place: the next .chr segment is the one from 0, not from 200.
  segments.keep_cases_file_open = 1;
  write_file("prob.chr", numbered_cases(250));
  write_file("prob.cls", numbered_cases(3));
  next_segment(0, 100);
  next_segment(100, 100);
  ASSERT_EQ(read_cases(".cls"), 1);
  EXPECT_EQ(model.cases.oversize, 0);
  EXPECT_EQ(model.cases.case_count, 3);
  EXPECT_EQ(segments.cases_file_open, 0);
  next_segment(0, 100);
  close_cases_file();
}

TEST_F(FilesSegments, DeviceErrorRereadsTheSameSegment) {
  write_file("prob.chr", numbered_cases(250));
  next_segment(0, 100);
  pf_fault_at(2, EIO, 0);  // the segment's read
  int r;
  std::string screen = screen_after("\r", [] { return read_cases(".chr"); }, &r);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(has(screen, "Disk errors detected reading characteristics file:"));
  // The failed try must not move the place in the file. Enter reads cases 100 to 199 again,
  // neither skipping to 200 nor going back to 0.
  EXPECT_EQ(model.cases.segment_first, 100u);
  EXPECT_EQ(value(0, 0), numbered(100, 0));
  pf_fault_clear();
}

TEST_F(FilesCases, LocateCaseInAFileThatFits) {
  write_file("prob.chr", numbered_cases(10));
  ASSERT_EQ(read_cases(".chr"), 1);
  EXPECT_EQ(locate_case(3), 3);
  // There are no segments here, so a case's number is its place, and a number past the end gives
  // the last case, 9.
  EXPECT_EQ(locate_case(500), 9);
}

TEST_F(FilesCases, ReadFaultLoop) {
  const std::string text = numbered_cases(5);
  // Each round makes the next file operation fail, n = 1, 2 and so on, until a read ends without
  // meeting the fault. That way every operation of the read is tried without the test knowing how
  // many there are.
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    set_up_problem(2, 1);
    write_file("prob.chr", text);
    pf_fault_at(n, EIO, 1);
    int r, boxed;
    std::string screen = screen_if_box("\x1b", [] { return read_cases(".chr"); }, &r, &boxed);
    // Asked before pf_fault_clear, so that the answer belongs to this round's fault.
    int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) {
      EXPECT_EQ(r, 1);
      break;
    }
    if (!boxed) continue;  // the close after the last line
    EXPECT_EQ(r, 0);
    EXPECT_EQ(config.load_status, LOAD_FAILED);
    EXPECT_TRUE(has(screen, "Disk errors detected reading characteristics file:"));
    set_up_problem(2, 1);
    // The last argument is 0 here, for a fault that does not come back, so Enter can succeed where
    // the round above, with 1, gave up with Esc.
    pf_fault_at(n, EIO, 0);
    screen_after("\r", [] { return read_cases(".chr"); }, &r);
    pf_fault_clear();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(model.cases.case_count, 5);
    ASSERT_LT(n, 100);
  }
}

TEST_F(FilesCases, GarbageNeverCrashes) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 300; round++) {
    // Every fourth round has room for only 3 cases, which lets small counts reach the oversize
    // path as well; the sizes of both layers change too.
    set_up_problem(2 + round % 3, 1 + round % 2, round % 4 ? 100 : 3);
    // Odd rounds start with a good file cut off after 0 to 39 characters, even ones with just a
    // count of 0 to 19.
    std::string text = round % 2 ? numbered_cases(5).substr(0, random() % 40) : std::to_string(random() % 20) + "\n";
    int n = (int)(random() % 300);
    // Two rounds of three add arbitrary bytes; the third draws from characters that mean something
    // to the reader. Index 10 is the literal's closing NUL, so NUL bytes are mixed in there too.
    for (int i = 0; i < n; i++) text += (char)(round % 3 ? random() % 256 : "01 \t\n\r-.e5"[random() % 11]);
    write_file("prob.chr", text);
    files.show_warnings = 0;
    kb_script_clear();
    kb_script_text("\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b");
    for (int segment = 0; segment < 4; segment++) {
      int r = read_cases(".chr");
      EXPECT_TRUE(r == 0 || r == 1);
      EXPECT_LE(model.cases.case_count, config.max_cases);
      if (!r || !model.cases.oversize) break;
    }
    // Any number may be asked for, even after a refused read; the result is not checked, the call
    // only has to return.
    locate_case(random());
  }
  // Esc keys that no box used must not be left for the next test.
  kb_script_clear();
}

// --- The writer --------------------------------------------------------------------

// With no case in memory a missing file is not created, but an existing one
// is emptied: the user deleted its cases, and they must not come back.
TEST_F(FilesCases, NoCaseInMemoryEmptiesAnExistingFileOnly) {
  int r;
  screen_after("", [] { return write_cases(".chr"); }, &r);
  EXPECT_EQ(r, 1);
  // The message appears even though there is nothing to write and no file is made.
  EXPECT_TRUE(has(screen_row(1), "Saving..."));
  EXPECT_FALSE(file_exists("prob.chr"));

  write_file("prob.chr", "1\n1 2 \n3 \n");
  ASSERT_EQ(write_cases(".chr"), 1);
  EXPECT_EQ(read_file("prob.chr"), "0\n");
  // The "0" file reads back as a good file without cases, not as a damaged one.
  ASSERT_EQ(read_cases(".chr"), 1);
  EXPECT_EQ(model.cases.case_count, 0);
}

// A segment of an oversize file in memory is not the file: never written over it.
TEST_F(FilesCases, AnOversizeSegmentIsNeverWrittenOverItsFile) {
  files.show_warnings = 0;
  std::string text = numbered_cases(150);
  write_file("prob.chr", text);
  ASSERT_EQ(read_cases(".chr"), 1);
  ASSERT_EQ(model.cases.oversize, 1);
  // The writer returns 1 though it wrote nothing, so a 1 does not prove that the file was changed.
  // Memory holds 100 of the 150 cases here; writing them would lose the other 50.
  EXPECT_EQ(write_cases(".chr"), 1);
  EXPECT_EQ(read_file("prob.chr"), text);
}

// Memory holds 40 cases while prob.chr on disk holds 3, so after each save the file shows which
// happened: new_text for a completed save, old_text for a failed one, and anything else for a file
// half written.
class FilesCasesWriter : public FilesCases {
 protected:
  void SetUp() override {
    FilesCases::SetUp();
    old_text = numbered_cases(3);
    write_file("prob.chr", numbered_cases(40));
    ASSERT_EQ(read_cases(".chr"), 1);
    new_text = numbered_cases(40);
    // Only after the 40 cases were read from prob.chr can the old text take its place.
    write_file("prob.chr", old_text);
    // Listed while prob.chr exists, so other_files(keep) reports only what a save leaves behind,
    // such as a temporary file.
    keep = list_directory(".");
  }
  std::string old_text, new_text;
  std::vector<std::string> keep;
};

TEST_F(FilesCasesWriter, DeviceErrorLoop) {
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    write_file("prob.chr", old_text);
    pf_fault_at(n, EIO, 1);
    int r, boxed;
    std::string screen = screen_if_box("\x1b", [] { return write_cases(".chr"); }, &r, &boxed);
    int hit = pf_fault_hit();
    pf_fault_clear();
    // A fault that brings no box must not have harmed the save: the new file has to be complete.
    // The loop then goes on, and ends only when no operation was left to fail.
    if (!hit || !boxed) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(read_file("prob.chr"), new_text);
      if (!hit) break;
      continue;
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(has(screen, "Disk errors detected writing characteristics file:")) << screen;
    EXPECT_TRUE(has(screen, "prob.chr"));
    // Giving up leaves the old file whole, and the line below checks that no partly written file
    // stays beside it.
    EXPECT_EQ(read_file("prob.chr"), old_text);
    EXPECT_EQ(other_files(keep), std::vector<std::string>{});

    write_file("prob.chr", old_text);
    pf_fault_at(n, EIO, 0);
    screen_after("\r", [] { return write_cases(".chr"); }, &r);
    pf_fault_clear();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(read_file("prob.chr"), new_text);
    EXPECT_EQ(other_files(keep), std::vector<std::string>{});
    ASSERT_LT(n, 100);
  }
}

TEST_F(FilesCasesWriter, OtherFailureLoop) {
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    write_file("prob.chr", old_text);
    // These codes are not taken for disk errors, so they lead to other boxes than EIO does.
    // Operation 1 is the one that creates the file, which is why only n = 1 expects the message
    // that it cannot be created; later failures are reported as an error storing the cases.
    pf_fault_at(n, n == 1 ? EACCES : EINVAL, 1);
    int r, boxed;
    std::string screen = screen_if_box("\x1b", [] { return write_cases(".chr"); }, &r, &boxed);
    int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) break;
    if (!boxed) continue;
    EXPECT_EQ(r, 0);
    if (n == 1) {
      EXPECT_TRUE(has(screen, "Characteristics file cannot be created to save")) << screen;
      EXPECT_TRUE(has(screen, " characteristics: "));
    } else {
      EXPECT_TRUE(has(screen, "There was an error storing cases on disk.")) << screen;
      EXPECT_TRUE(has(screen, "Check if there is enough disk space."));
    }
    // Whatever the message, the rule is the same as for a device error: the old file stays and
    // nothing is left beside it.
    EXPECT_EQ(read_file("prob.chr"), old_text);
    EXPECT_EQ(other_files(keep), std::vector<std::string>{});
    ASSERT_LT(n, 100);
  }
}

}  // namespace
