#include "utility/common.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/file_scan.h"
#include "files/value_scan.h"
#include "platform/pfile.h"
#include "program/reset.h"
#include "utility/problem_files.h"

static const UtilityOutput START_OUTPUT = {.line = nullptr};

UtilityOutput utility_output = START_OUTPUT;

void reset_utility() {
  reset_program_modules();
  reset_utility_problem();
  utility_output = START_OUTPUT;
}

static void emit(int error, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  if (utility_output.line) utility_output.line(error, text);
}

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(0, format, args);
  va_end(args);
}

int fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(1, format, args);
  va_end(args);
  return 0;
}

int valid_problem_name(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > 8 || name[0] == '-') return 0;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  for (size_t i = 0; i < n; i++)
    if (name[i] == '/' || (unsigned char)name[i] < 32 || name[i] == 127) return 0;
  return 1;
}

static int digits(const char*& p, const char* end) {
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') p++;
  return p > start;
}

// The syntax of a decimal number, the whole of [p, end).
static int decimal_syntax(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) p++;
  int whole = digits(p, end), fraction = 0;
  if (p < end && *p == '.') {
    p++;
    fraction = digits(p, end);
  }
  if (!whole && !fraction) return 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    p++;
    if (p < end && (*p == '+' || *p == '-')) p++;
    if (!digits(p, end)) return 0;
  }
  return p == end;
}

int parse_number(const char* text, size_t length, double* value) {
  if (length == 0) return 0;
  const char* end = text + length;
  // The one-pass conversion of the batch run takes the common plain forms;
  // it needs a byte after the number that is no digit or point.
  if (*end == '\0' || *end == ' ' || *end == '\t') {
    const char* stop = plain_token(text, end, value);
    if (stop == end) return 1;
  }
  if (!decimal_syntax(text, end)) return 0;
  *value = token_value(text, length);
  return 1;
}

int decimal_number(const char* text, size_t length) { return decimal_syntax(text, text + length); }

int missing_value(const char* text, size_t length) {
  return length == 0 || (length == 2 && text[0] == 'N' && text[1] == 'A') || (length == 1 && text[0] == '?');
}

void append_csv_field(std::string& out, const char* text, size_t length, char delimiter) {
  int quote = 0;
  for (size_t i = 0; i < length && !quote; i++)
    quote = text[i] == delimiter || text[i] == '"' || text[i] == '\n' || text[i] == '\r';
  if (!quote) {
    out.append(text, length);
    return;
  }
  out += '"';
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '"') out += '"';
    out += text[i];
  }
  out += '"';
}

void append_float(std::string& out, float value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, (size_t)(result.ptr - text));
}

int write_text(PFile* f, const std::string& text) { return pf_write(f, text.data(), text.size()) == text.size(); }

int to_standard_output(const char* out_name, const PFile* standard_output) {
  return !out_name || (standard_output && std::strcmp(out_name, "-") == 0);
}
