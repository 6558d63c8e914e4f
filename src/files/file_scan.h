// Field readers shared by the readers of the problem files: the scanf
// conversions the configuration and characteristics formats are read with
// ("%d", "%f", "%lu" and a white-space directive), on a stream or on the
// line buffer, and the number conversion of a case value token.
//
// They take what scanf takes: leading white space (blank, tab, newline,
// vertical tab, form feed, carriage return) is skipped, then the longest
// run of characters that can start a number of that kind. A number too
// large for its type saturates instead of wrapping.
#pragma once
#include <cstddef>
#include <cstdint>

struct PFile;

// Skips white space (the " " and "\n" directives of a format).
void scan_space(PFile* f);

// "%d": returns 1 with *out set, 0 when no number stood there, -1 when the
// file ended first (scanf's EOF).
int scan_int(PFile* f, int* out);
// "%f" into a 32-bit real: same results.
int scan_float(PFile* f, float* out);
// "%lu" into an unsigned 32-bit count, where a sign '-' or a number beyond
// 4294967295 is no count (0), instead of wrapping or saturating as
// strtoul would: otherwise the same results.
int scan_count(PFile* f, uint32_t* out);

// "%f" on a string: returns 1 with *out set and *text moved past the
// number, 0 when no number stood there (or the string ended).
int scan_float_text(const char** text, float* out);

// The value of a case token of `length` bytes: its longest leading decimal
// prefix (sign, digits, point, exponent; a leading '+' allowed), 0 when it
// has none; an overflow gives plus or minus infinity, an underflow 0, as
// strtod does.
double token_value(const char* token, size_t length);
