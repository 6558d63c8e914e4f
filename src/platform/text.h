// Small text services every layer shares: the one ASCII case-insensitive
// comparison and the one UTF-8 decoder of the program.
#pragma once

// 1 when `a` and `b` are equal with ASCII letters taken without their case,
// else 0. Other bytes compare as they are: the locale never changes a match.
int ascii_equal_ignoring_case(const char* a, const char* b);

// Decodes the character at `text` into *out and returns its bytes (1 to
// 4), or 0 at the terminator (*out 0). A byte that starts no well-formed
// UTF-8 sequence (overlong forms and surrogates included) is one character,
// its code page 437 glyph, so text from old DOS files still shows what it
// showed there.
int utf8_decode(const char* text, char32_t* out);

// 1 when the character set of the user's locale (LC_ALL, LC_CTYPE, LANG) is
// UTF-8, so that text written to standard output may hold characters beyond
// ASCII; 0 in the C locale and every other one. The program's own locale is
// left as it is.
int locale_is_utf8();
