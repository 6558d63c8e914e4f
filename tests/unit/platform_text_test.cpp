// The shared text services: the ASCII case-insensitive comparison and the
// UTF-8 decoder.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(PlatformText, AsciiComparisonIgnoresOnlyTheCaseOfAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {
      {"BATCH", "batch", 1}, {"Analog", "aNALOG", 1}, {"", "", 1},     {"bios", "bio", 0},
      {"bio", "bios", 0},    {"LPT1", "lpt1", 1},     {"@", "`", 0},   {"[", "{", 0},
      {"\xC4", "\xE4", 0},   {"\xC4x", "\xC4X", 1},   {"a b", "A B", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(PlatformText, Utf8DecoderTakesWellFormedSequencesAndCodePage437Otherwise) {
  struct Case {
    const char* text;
    int bytes;
    char32_t code;
  } cases[] = {
      {"", 0, 0},
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},         // é
      {"\xE2\x95\x90", 3, U'\u2550'},     // ═
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xC3", 1, U'\u251C'},             // cut sequence: code page 437 byte 0xC3 (├)
      {"\xC0\xAF", 1, U'\u2514'},         // overlong form: byte 0xC0 (└)
      {"\xED\xA0\x80", 1, U'\u03C6'},     // surrogate: byte 0xED (φ)
      {"\x82", 1, U'\u00E9'},             // lone continuation byte 0x82 (é in code page 437)
  };
  for (const Case& c : cases) {
    char32_t code = 0xFFFF;
    EXPECT_EQ(utf8_decode(c.text, &code), c.bytes) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

}  // namespace
