// Case values read from a line that lies whole in a read buffer: the fast
// path of the batch run's input and of the characteristics files. A line is
// taken with the token rules of read_token (blanks and tabs separate; a
// token keeps at most 31 characters, and the character after the 31st is
// dropped with the separator), and each token is converted as token_value
// converts it, to the last bit of strtod.
//
// A plain decimal ("0.1234", "-12.5", "7") is converted in the same pass
// that finds its end, exactly as strtod converts it; any other token goes
// through token_value. Everything is inline: these loops run once per value
// of files of millions of values.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/file_scan.h"      // token_value
#include "files/file_services.h"  // value_in_range

inline constexpr size_t TOKEN_KEEP = 31;  // characters of a token, as read_token keeps them

// What scan_line_values found.
enum LineScan {
  SCAN_OK = 0,   // every value was stored
  SCAN_NO_VALUE, // no token where the first value should stand (an empty line)
  SCAN_SHORT,    // the line ended before the last value
  SCAN_RANGE,    // a value failed value_in_range (or overflowed)
  SCAN_REFUSED,  // the store refused a value
};

inline bool is_value_separator(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit_byte(char c) { return (unsigned char)(c - '0') < 10; }

// Exact powers of ten: every one up to 1e22 is a double without rounding.
inline constexpr double POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common number in one pass: a plain decimal (optional sign, digits,
// optional point and digits) at p. When its digits, taken as an integer m,
// are at most 2^53 and at most 22 of them follow the point, m / 10^decimals
// is one correctly rounded division of two exact doubles, the value strtod
// gives; and it lies within +-[1.E-22, 2^53] or is 0, inside the allowed
// range. Returns the end of its digits with *out set, or null for any
// other text. The bytes are read up to the first that is no digit or
// point, which must lie before the end of the buffer.
inline const char* plain_decimal(const char* p, double* out) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  const char* first = p;
  uint64_t m = 0;
  while (is_digit_byte(*p)) m = m * 10 + (uint64_t)(*p++ - '0');
  int decimals = 0, point = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    point = 1;
    while (is_digit_byte(*p)) m = m * 10 + (uint64_t)(*p++ - '0');
    decimals = (int)(p - fraction);
  }
  // 18 digits cannot overflow m; a point alone is no number.
  long digits = (long)(p - first) - point;
  if (digits < 1 || digits > 18 || decimals > 22 || m > (1ull << 53)) return nullptr;
  double v = (double)m / POWERS_OF_TEN[decimals];
  *out = negative ? -v : v;
  return p;
}

// The common token: a plain decimal (plain_decimal) ending at a blank, a
// tab or `end`. Returns the end of the token with *out set, or null for
// any other token (the general path).
//
// p < end; the byte at `end` (a line end, CR or LF, or a terminating NUL)
// is readable and no digit or point, so that it stops every run without a
// bounds test.
inline const char* plain_token(const char* p, const char* end, double* out) {
  const char* stop = plain_decimal(p, out);
  if (!stop || (stop != end && !is_value_separator(*stop))) return nullptr;
  return stop;
}

// Reads `count` values from the line [p, end) (without its line end), as
// read_token would read them one after the other, and gives each to
// store(i, value), which returns 0 to go on or SCAN_REFUSED to stop. Values
// out of range are not given to it. The byte at `end` is readable (see
// plain_token).
template <class Store>
inline int scan_line_values(const char* p, const char* end, int count, Store&& store) {
  bool ended = false;  // the token before ended the line
  for (int i = 0; i < count; i++) {
    if (ended) return SCAN_SHORT;
    while (p < end && is_value_separator(*p)) p++;
    // A token that starts with a NUL byte reads as empty, as in the line buffer.
    if (p == end || *p == '\0') return i == 0 ? SCAN_NO_VALUE : SCAN_SHORT;
    double v;
    int r;
    if (const char* stop = plain_token(p, end, &v)) {
      p = stop;  // in range by construction
      r = store(i, v);
    } else {
      const char* token = p;
      const char* keep = end - p > (long)TOKEN_KEEP ? p + TOKEN_KEEP : end;
      while (p < keep && !is_value_separator(*p)) p++;
      v = token_value(token, (size_t)(p - token));
      r = std::isinf(v) || !value_in_range(v) ? SCAN_RANGE : store(i, v);
    }
    if (p == end) ended = true;
    else p++;  // the blank or tab, or whatever follows a 31st character
    if (r != SCAN_OK) return r;
  }
  return SCAN_OK;
}
