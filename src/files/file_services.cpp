// The services every problem file reader and writer shares: the file
// state (disk_error, the line buffer, the file-name buffer), the
// device-error handler, read_line and read_token, the tests of a text and a
// value, and the scanf-style field readers of file_scan.h.
//
// Line ends: streams are opened in text mode, which reads CR LF as LF. A CR
// that is the very last byte of a file (a DOS file cut after its CR) is
// taken as the line end too, so a CR never becomes part of a name or a value.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/file_scan.h"
#include "files/file_services.h"
#include "files/value_scan.h"
#include "platform/pcommit.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "tui/boxes.h"

static constexpr FileState START_FILE_STATE = {.disk_error = 0, .show_warnings = 1, .line_buffer = {}, .file_name = {}};
FileState files = START_FILE_STATE;

void reset_file_state() { files = START_FILE_STATE; }

static constexpr size_t LINE_KEEP = sizeof files.line_buffer - 1;  // 119 characters of a line

const char* problem_file_name(const char* extension) {
  std::snprintf(files.file_name, sizeof files.file_name, "%s%s", config.problem_name, extension);
  return files.file_name;
}

// Runs inside the failing file operation: only marks it, so that the
// operation's own retry box is shown afterwards.
void critical_error_handler() { files.disk_error = 1; }

// The next character of a line: a CR at the very end of the file ends the line.
static int line_char(PFile* f) {
  int c = pf_getc(f);
  if (c == '\r' && pf_peek(f) < 0) return '\n';
  return c;
}

// Returns 0 (buffer untouched) when the file ends before any character.
int read_line(PFile* f) {
  int c = line_char(f);
  if (c < 0) return 0;
  size_t n = 0;
  while (c >= 0 && c != '\n') {
    if (n < LINE_KEEP) files.line_buffer[n++] = (char)c;
    c = line_char(f);
  }
  files.line_buffer[n] = '\0';
  return 1;
}

// Returns the character that ended the token: blank, tab, newline, -1 at
// the end of the file, or whatever followed the 31st character.
int read_token(PFile* f) {
  int c;
  do c = line_char(f);
  while (c == ' ' || c == '\t');
  size_t n = 0;
  while (c >= 0 && c != ' ' && c != '\t' && c != '\n') {
    files.line_buffer[n++] = (char)c;
    c = line_char(f);
    if (n == TOKEN_KEEP) break;
  }
  files.line_buffer[n] = '\0';
  return c;
}

// 1 when the text is empty or only blanks (a tab is not a blank).
int is_blank(const char* text) {
  for (; *text; text++)
    if (*text != ' ') return 0;
  return 1;
}

// 1 for 0 and for magnitudes from 1.0E-35 to 1.0E+35 (NaN fails).
const char* failure_reason(int failure) {
  switch (failure) {
    case PF_FAILURE_DENIED: return "Permission to read the file is denied.";
    case PF_FAILURE_NOT_REGULAR: return "It is not a regular file (a pipe, device or folder).";
    case PF_FAILURE_NO_READER: return "It is a pipe that no program is reading.";
    case PF_FAILURE_LINE_TOO_LONG: return "A line is longer than any the file may hold.";
    case PF_FAILURE_LINK: return "It is a symbolic link, which is not written through.";
    case PF_FAILURE_DEVICE: return "The disk or device reported an error.";
    default: return "The system refused to open it.";
  }
}

void unreadable_file_box(const char* title, int failure) {
  config.load_status = LOAD_FAILED;
  error_box(title, files.file_name, failure_reason(failure), "The file is left as it is.");
}

int open_failed_missing(const char* title) {
  int failure = pf_open_failure();
  if (failure == PF_FAILURE_MISSING) return 1;
  unreadable_file_box(title, failure);
  return 0;
}

int read_refused(PFile* f, const char* title) {
  if (files.disk_error || !pf_error(f)) return 0;
  unreadable_file_box(title, pf_failure(f));
  return 1;
}

int recover_problem_files(const char* name) {
  if (pf_recover(name)) return 1;
  const PFileCommitFailure* f = pf_commit_failure();
  config.load_status = LOAD_FAILED;
  if (f->err == EWOULDBLOCK)
    error_box("Another program is replacing the files of this", "problem:", name,
              "Open it again when that program has finished.");
  else
    error_box("A replacement of this problem's files was cut", "short and cannot be finished or undone here:",
              f->file, std::strerror(f->err));
  return 0;
}

void definitions_memory_error() {
  error_box("There is insufficient memory to store characteristic", "  definitions.", "", "");
}

int model_memory_box() {
  error_box("There is insufficient memory for this model. ",
            "Defining fewer characteristics will use less memory.",
            "So will setting max cases or hidden nodes smaller.", "");
  return 0;
}

// --- Number conversion -------------------------------------------------------------

double token_value(const char* token, size_t length) {
  const char* p = token;
  const char* end = token + length;
  if (p < end && *p == '+') {
    p++;
    if (p < end && (*p == '+' || *p == '-')) return 0.0;  // "+-1" is no number
  }
  double value = 0.0;
  // The plain decimals of scan_line_values, from a copy that ends in a NUL.
  if (end - p <= (long)TOKEN_KEEP) {
    char plain[TOKEN_KEEP + 1];
    const size_t n = (size_t)(end - p);
    std::memcpy(plain, p, n);
    plain[n] = '\0';
    if (n > 0 && plain_token(plain, plain + n, &value)) return value;
  }
  std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc()) return value;
  if (r.ec != std::errc::result_out_of_range) return 0.0;
  // Overflow or underflow: strtod tells which (plus or minus HUGE_VAL, or 0).
  char copy[128];
  size_t n = length < sizeof copy - 1 ? length : sizeof copy - 1;
  std::memcpy(copy, token, n);
  copy[n] = '\0';
  return std::strtod(copy, nullptr);
}

double number_prefix(const char* text) { return token_value(text, std::strlen(text)); }

// --- scanf-style fields --------------------------------------------------------------

// Character sources for the field readers: a stream or a string.
struct StreamSource {
  PFile* f;
  int peek() { return pf_peek(f); }
  void take() { pf_getc(f); }
};
struct TextSource {
  const char* p;
  int peek() { return *p ? (unsigned char)*p : -1; }
  void take() { p++; }
};

static int is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static int is_digit(int c) { return c >= '0' && c <= '9'; }

template <class Source>
static void skip_space(Source& s) {
  while (is_space(s.peek())) s.take();
}

// Sign and digits of "%d" or "%lu": returns 1 with the magnitude (saturated
// at 2^32) and the sign, 0 without digits, -1 at the end.
template <class Source>
static int scan_digits(Source& s, uint64_t* magnitude, int* negative) {
  skip_space(s);
  int c = s.peek();
  if (c < 0) return -1;
  *negative = c == '-';
  if (c == '+' || c == '-') {
    s.take();
    c = s.peek();
  }
  if (!is_digit(c)) return 0;
  uint64_t m = 0;
  for (; is_digit(c); c = s.peek()) {
    s.take();
    m = m * 10 + (uint64_t)(c - '0');
    if (m > 0x100000000ull) m = 0x100000000ull;
  }
  *magnitude = m;
  return 1;
}

void scan_space(PFile* f) {
  StreamSource s{f};
  skip_space(s);
}

int scan_int(PFile* f, int* out) {
  StreamSource s{f};
  uint64_t m = 0;
  int negative = 0;
  int r = scan_digits(s, &m, &negative);
  if (r != 1) return r;
  if (negative) *out = m >= 0x80000000ull ? INT32_MIN : -(int)m;
  else *out = m > 0x7FFFFFFFull ? INT32_MAX : (int)m;
  return 1;
}

// A count is never negative and never larger than 2^32 - 1: "-5" or
// 99999999999999999999 would wrap or saturate into another count, so they
// are no count at all.
int scan_count(PFile* f, uint32_t* out) {
  StreamSource s{f};
  uint64_t m = 0;
  int negative = 0;
  int r = scan_digits(s, &m, &negative);
  if (r != 1) return r;
  if (negative || m > 0xFFFFFFFFull) return 0;
  *out = (uint32_t)m;
  return 1;
}

// Gathers the characters scanf's "%f" takes (sign, digits, point, digits,
// and an exponent letter with its sign and digits, even when no exponent
// digit follows) and converts the longest number among them.
template <class Source>
static int scan_real(Source& s, float* out) {
  skip_space(s);
  if (s.peek() < 0) return -1;
  char text[128];
  size_t n = 0;
  int digits = 0, too_long = 0;
  auto keep = [&](int c) {
    s.take();
    if (n < sizeof text - 1) text[n++] = (char)c;
    else too_long = 1;
  };
  auto keep_digits = [&]() {
    int d = 0;
    while (is_digit(s.peek())) {
      keep(s.peek());
      d++;
    }
    return d;
  };
  auto keep_sign = [&]() {
    if (s.peek() == '+' || s.peek() == '-') keep(s.peek());
  };
  keep_sign();
  digits = keep_digits();
  if (s.peek() == '.') {
    keep('.');
    digits += keep_digits();
  }
  if (!digits) return 0;
  if (s.peek() == 'e' || s.peek() == 'E') {
    keep(s.peek());
    keep_sign();
    keep_digits();
  }
  if (too_long) return 0;  // hundreds of digits: not a number a file of ours holds
  text[n] = '\0';
  const char* p = text[0] == '+' ? text + 1 : text;
  float value = 0.0f;
  std::from_chars_result r = std::from_chars(p, text + n, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) value = std::strtof(text, nullptr);
  *out = value;
  return 1;
}

int scan_float(PFile* f, float* out) {
  StreamSource s{f};
  return scan_real(s, out);
}

int scan_float_text(const char** text, float* out) {
  TextSource s{*text};
  int r = scan_real(s, out);
  *text = s.p;
  return r == 1;
}
