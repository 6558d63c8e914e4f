// The utility's CSV reader: quoting, delimiters, byte-order mark, line ends,
// ragged rows and empty fields, and the line numbers it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/csv.h"
#include "velnor_test.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

struct CsvCase {
  const char* name;
  std::string text;
  char delimiter;     // 0: detected
  Records records;    // every record read
  int end;            // the result after the last record
  std::vector<long> lines;  // the line each record starts on
};

// Reads every record of `text`; the fields as strings.
Records read_all(const std::string& text, char delimiter, int* end, std::vector<long>* lines) {
  write_file("data.csv", text);
  CsvReader r;
  EXPECT_EQ(csv_open(&r, "data.csv", delimiter), 1);
  Records records;
  while ((*end = csv_read(&r)) == CSV_RECORD) {
    std::vector<std::string> fields;
    for (int i = 0; i < r.field_count; i++) fields.emplace_back(csv_field(&r, i), csv_field_length(&r, i));
    records.push_back(fields);
    lines->push_back(r.line);
  }
  csv_close(&r);
  return records;
}

class CsvReading : public ::testing::TestWithParam<CsvCase> {
 protected:
  TempDir dir;
};

TEST_P(CsvReading, ReadsTheRecords) {
  const CsvCase& c = GetParam();
  int end = 99;
  std::vector<long> lines;
  EXPECT_EQ(read_all(c.text, c.delimiter, &end, &lines), c.records);
  EXPECT_EQ(end, c.end);
  if (!c.lines.empty()) {
    EXPECT_EQ(lines, c.lines);
  }
}

const std::string bom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Table, CsvReading,
    ::testing::Values(
        CsvCase{"comma_lf", "a,b\n1,2\n", 0, {{"a", "b"}, {"1", "2"}}, CSV_END, {1, 2}},
        CsvCase{"crlf_and_no_final_line_end", "a,b\r\n1,2\r\n3,4", 0, {{"a", "b"}, {"1", "2"}, {"3", "4"}}, CSV_END, {1, 2, 3}},
        CsvCase{"lone_cr_ends_a_line", "a,b\r1,2\r", 0, {{"a", "b"}, {"1", "2"}}, CSV_END, {1, 2}},
        CsvCase{"semicolon_detected", "a;b;c\n1,5;2;3\n", 0, {{"a", "b", "c"}, {"1,5", "2", "3"}}, CSV_END, {}},
        CsvCase{"tab_detected", "a\tb\n1\t2\n", 0, {{"a", "b"}, {"1", "2"}}, CSV_END, {}},
        CsvCase{"commas_win_a_tie", "a,b;c\n", 0, {{"a", "b;c"}}, CSV_END, {}},
        CsvCase{"quoted_delimiters_do_not_count", "\"a;b;c\",d\n", 0, {{"a;b;c", "d"}}, CSV_END, {}},
        CsvCase{"delimiter_given", "a,b;c\n", ';', {{"a,b", "c"}}, CSV_END, {}},
        CsvCase{"byte_order_mark", bom + "name,x\n", 0, {{"name", "x"}}, CSV_END, {}},
        CsvCase{"quoted_fields", "\"a,1\",\"say \"\"hi\"\"\",\"\"\n", 0, {{"a,1", "say \"hi\"", ""}}, CSV_END, {}},
        CsvCase{"line_break_in_quotes", "\"two\nlines\",x\r\n\"cr\r\nlf\",y\nz,w\n", 0,
                {{"two\nlines", "x"}, {"cr\nlf", "y"}, {"z", "w"}}, CSV_END, {1, 3, 5}},
        CsvCase{"text_after_a_closing_quote", "\"ab\"c,d\n", 0, {{"abc", "d"}}, CSV_END, {}},
        CsvCase{"quote_inside_unquoted_field", "5\" pipe,x\n", 0, {{"5\" pipe", "x"}}, CSV_END, {}},
        CsvCase{"empty_fields", ",,\n1,,\n", 0, {{"", "", ""}, {"1", "", ""}}, CSV_END, {}},
        CsvCase{"ragged_rows_as_they_are", "a,b,c\n1,2\n1,2,3,4\n", 0, {{"a", "b", "c"}, {"1", "2"}, {"1", "2", "3", "4"}},
                CSV_END, {}},
        CsvCase{"empty_lines_skipped", "a\n\n\r\nb\n", 0, {{"a"}, {"b"}}, CSV_END, {1, 4}},
        CsvCase{"unclosed_quote", "a,b\n\"open,2\n3,4\n", 0, {{"a", "b"}}, CSV_OPEN_QUOTE, {1}},
        CsvCase{"empty_file", "", 0, {}, CSV_END, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvReader, RewindStartsAgainAfterTheByteOrderMark) {
  TempDir dir;
  write_file("data.csv", bom + "h1,h2\n1,2\n");
  CsvReader r;
  ASSERT_EQ(csv_open(&r, "data.csv", 0), 1);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  ASSERT_EQ(csv_rewind(&r), 1);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  EXPECT_STREQ(csv_field(&r, 0), "h1");
  EXPECT_EQ(r.line, 1);
  csv_close(&r);
}

TEST(CsvReader, LongRecordsGrowTheBuffersAndTrimmingLeavesTheText) {
  TempDir dir;
  std::string wide, field(10000, 'x');
  for (int i = 0; i < 500; i++) wide += (i ? "," : "") + std::to_string(i);
  write_file("data.csv", wide + "\n  " + field + " \t,b\n");
  CsvReader r;
  ASSERT_EQ(csv_open(&r, "data.csv", 0), 1);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  EXPECT_EQ(r.field_count, 500);
  EXPECT_STREQ(csv_field(&r, 499), "499");
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  size_t n;
  const char* p = csv_trimmed(&r, 0, &n);
  EXPECT_EQ(std::string(p, n), field);
  csv_close(&r);
}

// Records across the reader's buffer of 64 KB: every field of every row
// comes back, whatever byte of it the buffer ends on.
TEST(CsvReader, RecordsAcrossBufferBoundaries) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 9000; i++) text += "plain" + std::to_string(i) + ",\"q,\"\"" + std::to_string(i) + "\",  7.5 \r\n";
  write_file("data.csv", text);
  CsvReader r;
  ASSERT_EQ(csv_open(&r, "data.csv", 0), 1);
  for (int i = 0; i < 9000; i++) {
    ASSERT_EQ(csv_read(&r), CSV_RECORD) << i;
    ASSERT_EQ(r.field_count, 3) << i;
    ASSERT_EQ(std::string(csv_field(&r, 0)), "plain" + std::to_string(i));
    ASSERT_EQ(std::string(csv_field(&r, 1)), "q,\"" + std::to_string(i));
    size_t n;
    const char* p = csv_trimmed(&r, 2, &n);
    ASSERT_EQ(std::string(p, n), "7.5");
    ASSERT_EQ(r.line, i + 1);
  }
  EXPECT_EQ(csv_read(&r), CSV_END);
  csv_close(&r);
}

// Plain lines (no quote: split in one pass from the buffer) among quoted
// ones, across the buffer's boundaries: the same fields and line numbers
// either way, and `plain` says which lines needed no quoting.
TEST(CsvReader, PlainLinesAmongQuotedOnesAcrossBufferBoundaries) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 12000; i++) {
    const std::string n = std::to_string(i);
    text += i % 3 == 0 ? "\"q," + n + "\",x\n" : "plain" + n + ",," + n + ".25" + (i % 3 == 1 ? "\r\n" : "\n");
  }
  write_file("data.csv", text);
  CsvReader r;
  ASSERT_EQ(csv_open(&r, "data.csv", 0), 1);
  for (int i = 0; i < 12000; i++) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(csv_read(&r), CSV_RECORD) << i;
    ASSERT_EQ(r.line, i + 1);
    if (i % 3 == 0) {
      ASSERT_EQ(r.field_count, 2) << i;
      ASSERT_EQ(std::string(csv_field(&r, 0)), "q," + n);
      ASSERT_EQ(r.plain, 0);
      continue;
    }
    ASSERT_EQ(r.field_count, 3) << i;
    ASSERT_EQ(std::string(csv_field(&r, 0)), "plain" + n);
    ASSERT_EQ(csv_field_length(&r, 1), 0u);
    ASSERT_EQ(std::string(csv_field(&r, 2)), n + ".25");
  }
  EXPECT_EQ(csv_read(&r), CSV_END);
  csv_close(&r);
}

// A NUL byte stays in its field, quoted or not, and the record says where
// the first one stands; the next record starts without one.
TEST(CsvReader, ANulByteIsKeptAndNoted) {
  TempDir dir;
  write_file("data.csv", std::string("a,b\n1,2\0x\n\"\0\",\0\n3,4\n", 20));
  CsvReader r;
  ASSERT_EQ(csv_open(&r, "data.csv", 0), 1);
  const int expected[] = {-1, 1, 0, -1};
  for (int want : expected) {
    ASSERT_EQ(csv_read(&r), CSV_RECORD);
    EXPECT_EQ(r.nul_field, want) << r.line;
  }
  EXPECT_EQ(csv_read(&r), CSV_END);
  ASSERT_EQ(csv_rewind(&r), 1);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  ASSERT_EQ(csv_read(&r), CSV_RECORD);
  EXPECT_EQ(std::string(csv_field(&r, 1), csv_field_length(&r, 1)), std::string("2\0x", 3));
  csv_close(&r);
}

}  // namespace
