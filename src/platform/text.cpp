// The ASCII case-insensitive comparison and the UTF-8 decoder.
#include "platform/text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <string>

#include "platform/console.h"

static int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int ascii_equal_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (ascii_lower((unsigned char)*a) != ascii_lower((unsigned char)*b)) return 0;
  return *a == *b;
}

static int continuation(const unsigned char* s, int n) {
  for (int i = 1; i <= n; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return 1;
}

int utf8_decode(const char* text, char32_t* out) {
  const unsigned char* s = (const unsigned char*)text;
  unsigned char b = s[0];
  if (b < 0x80) {
    *out = b;
    return b ? 1 : 0;
  }
  if (b >= 0xC2 && b <= 0xDF && continuation(s, 1)) {
    *out = (char32_t)(b & 0x1F) << 6 | (s[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF && continuation(s, 2) && !(b == 0xE0 && s[1] < 0xA0) &&
      !(b == 0xED && s[1] >= 0xA0)) {
    *out = (char32_t)(b & 0x0F) << 12 | (char32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4 && continuation(s, 3) && !(b == 0xF0 && s[1] < 0x90) &&
      !(b == 0xF4 && s[1] >= 0x90)) {
    *out = (char32_t)(b & 0x07) << 18 | (char32_t)(s[1] & 0x3F) << 12 |
           (char32_t)(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
    return 4;
  }
  *out = con_cp437(b);
  return 1;
}

int locale_is_utf8() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string kept = current ? current : "C";
  if (!setlocale(LC_CTYPE, "")) return 0;
  const int utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  setlocale(LC_CTYPE, kept.c_str());
  return utf8;
}
