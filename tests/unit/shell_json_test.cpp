// The JSON strings of TEST's report: what is escaped, what UTF-8 is kept,
// and which bytes become U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "shell/test_command.h"

namespace {

TEST(JsonString, EscapesAndKeepsWellFormedUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ /", "\"say \\\"hi\\\" \\\\ /\""},
      {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb1", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb1\""},  // é € 🌱
      {"\xff", "\"\\ufffd\""},
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},              // an overlong NUL
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},   // a surrogate written in UTF-8
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // above U+10FFFF
      {"ab\xe2\x82", "\"ab\\ufffd\\ufffd\""},           // cut at the end
      {"\xe2(x", "\"\\ufffd(x\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace
