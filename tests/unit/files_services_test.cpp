// The shared file services: read_line, read_token, the scanf-style field
// readers, the conversion of a value token and the range test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "problem/config.h"
#include "files/file_services.h"
#include "files/file_scan.h"
#include "platform/pfile.h"
#include "shell/state.h"
#include "velnor_test.h"

namespace {

// A text stream over `content`, written to a file of the temporary directory.
struct TextFile {
  // The stream is open for the whole life of the object, and the destructor also closes it when an
  // ASSERT returns from a test early.
  PFile* f;
  // Each object writes the same name, t.txt, so a second one replaces the content of the first.
  // Finish reading one before making another in the same scope.
  explicit TextFile(const std::string& content) {
    write_file("t.txt", content);
    f = pf_open("t.txt", PF_READ_TEXT);
  }
  ~TextFile() { pf_close(f); }
};

class FilesServices : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  TempDir dir;
};

// Each line is copied out of files.line_buffer because the next call reuses it. The loop stops on
// the result of read_line, not on an empty buffer, so empty lines are collected too.
std::vector<std::string> all_lines(const std::string& content) {
  TextFile t(content);
  std::vector<std::string> lines;
  while (read_line(t.f)) lines.push_back(files.line_buffer);
  return lines;
}

TEST_F(FilesServices, ReadLineKeeps119CharactersAndDropsTheRest) {
  const std::string a130(130, 'a'), b120(120, 'b'), c10k(10000, 'c');
  // Of the 130 characters 119 are kept and the other 11 are consumed, so the next call starts at
  // "next" and not in the leftover text.
  EXPECT_EQ(all_lines(a130 + "\nnext\n"), (std::vector<std::string>{std::string(119, 'a'), "next"}));
  EXPECT_EQ(all_lines(b120 + "\n"), (std::vector<std::string>{std::string(119, 'b')}));
  // A line that just fits must still have its line end consumed, or an extra empty line would
  // follow it.
  EXPECT_EQ(all_lines(std::string(119, 'd') + "\n"), (std::vector<std::string>{std::string(119, 'd')}));
  EXPECT_EQ(all_lines(c10k + "\r\nz"), (std::vector<std::string>{std::string(119, 'c'), "z"}));
}

TEST_F(FilesServices, ReadLineLineEnds) {
  // CR LF and LF both end a line, an empty line counts as one, and the last line needs no line
  // end.
  EXPECT_EQ(all_lines("one\r\ntwo\n\r\nthree"), (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_EQ(all_lines("cut\r"), (std::vector<std::string>{"cut"}));         // a CR as the last byte
  EXPECT_EQ(all_lines("a\rb\n"), (std::vector<std::string>{"a\rb"}));      // a lone CR is content
  EXPECT_TRUE(all_lines("").empty());
}

// At the end the buffer still holds the previous line, so a caller has to test the result before
// using the text.
TEST_F(FilesServices, ReadLineAtTheEndLeavesTheBufferAlone) {
  TextFile t("x\n");
  ASSERT_EQ(read_line(t.f), 1);
  EXPECT_EQ(read_line(t.f), 0);
  EXPECT_STREQ(files.line_buffer, "x");
}

// Tokens of `content` with the characters that ended them, up to the end.
std::vector<std::pair<std::string, int>> all_tokens(const std::string& content) {
  TextFile t(content);
  std::vector<std::pair<std::string, int>> tokens;
  // The limit stops the loop if the reader never reports the end of the file.
  for (int i = 0; i < 50; i++) {
    int end = read_token(t.f);
    // Stored before the test for the end, because the last token can carry text together with -1,
    // as "5" does in the table below.
    tokens.push_back({files.line_buffer, end});
    if (end < 0) break;
  }
  return tokens;
}

TEST_F(FilesServices, ReadTokenTable) {
  using T = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(all_tokens("  12 \t34\n"), (T{{"12", ' '}, {"34", '\n'}, {"", -1}}));
  // Leading blanks are skipped but a line end is not: the tab goes, then '\n' ends an empty token.
  // That is how a caller notices an empty line.
  EXPECT_EQ(all_tokens("\t\n5"), (T{{"", '\n'}, {"5", -1}}));
  // CR LF is reported as '\n' alone, and so is a CR that is the last byte.
  EXPECT_EQ(all_tokens("1 2\r\n3\r"), (T{{"1", ' '}, {"2", '\n'}, {"3", '\n'}, {"", -1}}));
  // 31 characters are kept; the 32nd ends the token whatever it is, and
  // what follows is the next token.
  const std::string t31(31, '7');
  // The 8 is the 32nd character, so it is returned as the end and belongs to no token; the next
  // one starts at 9.
  EXPECT_EQ(all_tokens(t31 + "89 1\n"), (T{{t31, '8'}, {"9", ' '}, {"1", '\n'}, {"", -1}}));
  EXPECT_EQ(all_tokens(t31 + "\n"), (T{{t31, '\n'}, {"", -1}}));
  EXPECT_EQ(all_tokens(t31 + " x"), (T{{t31, ' '}, {"x", -1}}));
}

TEST_F(FilesServices, TokenValueTakesTheLongestNumericPrefix) {
  const double inf = HUGE_VAL;
  const std::vector<std::pair<const char*, double>> table = {
      {"12abc", 12},  {"abc", 0},    {"+5", 5},        {"+-5", 0},      {"-.5e1", -5}, {"1e", 1},
      {"1e+", 1},     {"2.5E-1x", 0.25}, {".5", 0.5},  {"5.", 5},       {"", 0},       {"-", 0},
      {"+", 0},       {"0x1A", 0},   {"1e400", inf},   {"-1e400", -inf}, {"1e-400", 0}, {"007", 7},
      {"-0", 0},      {"1.0E-40", 1.0e-40}, {"3.4028235e38", 3.4028235e38},
  };
  // An exponent without digits is left out, so "1e+" gives 1, and "0x1A" stops after its 0, where
  // strtod would read hexadecimal. Too large gives infinity, too small gives 0. The sign of a zero
  // is not tested, since -0.0 == 0.0.
  for (const auto& [text, value] : table) EXPECT_EQ(number_prefix(text), value) << text;
  EXPECT_EQ(token_value("12 34", 2), 12);
  EXPECT_EQ(token_value("9\0" "9", 3), 9);  // a NUL byte ends the number
}

TEST_F(FilesServices, ValueInRange) {
  const std::vector<std::pair<double, int>> table = {
      {0.0, 1},     {1.0e-35, 1},  {-1.0e-35, 1}, {1.0e-36, 0},          {1.0e35, 1},
      {(double)1.0e35f, 0},        {-2.0e35, 0},  {1.0, 1},              {NAN, 0},
      {HUGE_VAL, 0}, {-HUGE_VAL, 0}, {1.0e-40, 0}, {(double)1.0e-35f, 1},
  };
  // Zero is in range, and otherwise the magnitude must lie from 1.0e-35 to 1.0e35, both ends
  // included. The bounds are compared as doubles: 1.0e35f widens to slightly more than 1.0e35 and
  // falls outside. NaN and the infinities are out.
  for (const auto& [x, in] : table) EXPECT_EQ(value_in_range(x), in) << x;
}

// Only spaces count as blank, so a tab makes the text not blank, while an empty string is blank.
TEST_F(FilesServices, IsBlank) {
  EXPECT_EQ(is_blank(""), 1);
  EXPECT_EQ(is_blank("   "), 1);
  EXPECT_EQ(is_blank(" \t "), 0);
  EXPECT_EQ(is_blank(" a"), 0);
}

TEST_F(FilesServices, ScanIntLikeScanf) {
  TextFile t("  -12x +7\n\n 99999999999 -99999999999 - 5");
  int v = 0;
  EXPECT_EQ(scan_int(t.f, &v), 1);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(pf_peek(t.f), 'x');
  // A mismatch returns 0 and leaves the 'x' unread. Without the pf_getc that follows, each further
  // call would fail at the same place.
  EXPECT_EQ(scan_int(t.f, &v), 0);
  pf_getc(t.f);
  EXPECT_EQ(scan_int(t.f, &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(scan_int(t.f, &v), 1);
  EXPECT_EQ(v, INT_MAX);  // saturates
  EXPECT_EQ(scan_int(t.f, &v), 1);
  EXPECT_EQ(v, INT_MIN);
  EXPECT_EQ(scan_int(t.f, &v), 0);  // a sign alone
  pf_getc(t.f);
  EXPECT_EQ(scan_int(t.f, &v), 1);
  EXPECT_EQ(v, 5);
  // The end of the input gives -1, which tells it apart from the 0 of text that is no number.
  EXPECT_EQ(scan_int(t.f, &v), -1);
}

// A count that strtoul would wrap or saturate (a sign '-', more than 32
// bits) is no count: read as one it would stand for another number.
TEST_F(FilesServices, ScanCountTakesOnlyCountsWithin32Bits) {
  const std::vector<std::pair<const char*, uint32_t>> table = {
      {"250\n", 250}, {"4294967295", 4294967295u}, {"+3", 3}, {"  \r\n 12", 12}, {"0", 0},
  };
  for (const auto& [text, value] : table) {
    TextFile t(text);
    uint32_t v = 0;
    EXPECT_EQ(scan_count(t.f, &v), 1) << text;
    EXPECT_EQ(v, value) << text;
  }
  for (const char* text : {"abc", "-1", "-5", "-0", "4294967296", "99999999999999999999", "-"}) {
    TextFile bad(text);
    uint32_t v = 7;
    EXPECT_EQ(scan_count(bad.f, &v), 0) << text;
    EXPECT_EQ(v, 7u) << text;
  }
  TextFile empty("  \n");
  uint32_t v;
  EXPECT_EQ(scan_count(empty.f, &v), -1);
}

TEST_F(FilesServices, ScanFloatLikeScanf) {
  TextFile t("100ergs 0.000100 1e400 .5 -.e1");
  float v = 0;
  EXPECT_EQ(scan_float(t.f, &v), 1);
  EXPECT_EQ(v, 100.0f);
  EXPECT_EQ(pf_peek(t.f), 'r');  // scanf takes the 'e' that begins an exponent
  while (pf_peek(t.f) != ' ') pf_getc(t.f);
  EXPECT_EQ(scan_float(t.f, &v), 1);
  EXPECT_EQ(v, 0.0001f);
  EXPECT_EQ(scan_float(t.f, &v), 1);
  EXPECT_TRUE(std::isinf(v));
  EXPECT_EQ(scan_float(t.f, &v), 1);
  EXPECT_EQ(v, 0.5f);
  // "-.e1" has no digit before its exponent, so nothing is converted.
  EXPECT_EQ(scan_float(t.f, &v), 0);

  const char* text = " 0 100";
  float low, high;
  // The call moves text past what it read, so the second call goes on at " 100". At the end of the
  // string the result is 0, not the -1 that scan_int gives for a stream.
  EXPECT_EQ(scan_float_text(&text, &low), 1);
  EXPECT_EQ(scan_float_text(&text, &high), 1);
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, 100.0f);
  EXPECT_EQ(scan_float_text(&text, &high), 0);
}

// A 32-bit real read from text is the one nearest to the decimal number,
// not a double rounded again.
TEST_F(FilesServices, ScanFloatRoundsOnceToSingle) {
  // Just above 1 + 2^-24, the midpoint between 1 and the next float. Rounded to double first, it
  // would become the midpoint itself and then go to the even neighbour, 1.0f; rounded once, it
  // goes up.
  const char* text = "1.00000005960464477539062500000001";
  float v;
  ASSERT_EQ(scan_float_text(&text, &v), 1);
  EXPECT_EQ(v, std::strtof("1.00000005960464477539062500000001", nullptr));
}

// No dot is added, so the caller supplies it. Each call replaces the name left in files.file_name.
TEST_F(FilesServices, ProblemFileNameAppendsTheExtensionAsGiven) {
  std::strcpy(config.problem_name, "alarm");
  EXPECT_STREQ(problem_file_name(".fig"), "alarm.fig");
  EXPECT_STREQ(problem_file_name("dat"), "alarmdat");
  EXPECT_STREQ(files.file_name, "alarmdat");
}

}  // namespace
