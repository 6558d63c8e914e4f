// The classification run over a file: every case of the input file
// (problem name + input extension, one case per line, the I defining
// values) is classified and one line of the O network outputs, each with
// "%f ", goes to the output file (problem name + output extension).
//
// Speed: a complete line in the read buffer is parsed in place (the fast
// path, with the token rules of read_token: blanks and tabs separate, at
// most 31 characters, a CR before the LF is the line end); only a line that
// runs past the end of the buffer, or ends the file without a newline, goes
// through read_token itself. Numbers are converted with from_chars and
// printed with to_chars into a buffer written in large blocks. Memory does
// not depend on the length of the file.
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/forward.h"
#include "engine/model.h"
#include "files/batch.h"
#include "files/config.h"
#include "files/file_scan.h"
#include "platform/pfile.h"
#include "tui/boxes.h"

// What reading one case gave.
enum Case {
  CASE_OK,         // the values are in the per-line arrays
  CASE_END,        // no value on the line, or the end of the file: the input ends
  CASE_SHORT,      // fewer than I values
  CASE_RANGE,      // a value out of range
  CASE_INVALID,    // binary: a value other than 0 or 1
  CASE_DISK_ERROR, // a device error while reading
};

static constexpr size_t TOKEN_KEEP = 31;  // characters of a token, as read_token keeps them

static PFile* input;
static PFile* output;
static char out_buffer[64 * 1024];  // output lines waiting to be written
static size_t out_used;             // bytes of out_buffer in use

// Stores value i of the case: a 32-bit real in analog, 0 or 1 in binary.
static int take_value(int i, const char* token, size_t length) {
  double v = token_value(token, length);
  if (std::isinf(v) || !value_in_range(v)) return CASE_RANGE;
  if constexpr (is_analog) {
    config.line_values[i] = (float)v;
  } else {
    double whole = std::trunc(v);  // 1.9 counts as 1, -0.5 as 0
    if (whole != 0.0 && whole != 1.0) return CASE_INVALID;
    config.line_marks[i] = (uint8_t)(whole == 1.0);
  }
  return CASE_OK;
}

// A complete line [p, end) (without its line end) read as read_token would.
static int parse_line(const char* p, const char* end, int inputs) {
  int ended = 0;  // the token before ended the line
  for (int i = 0; i < inputs; i++) {
    if (i > 0 && ended) return CASE_SHORT;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    // A token that starts with a NUL byte reads as empty, as in the line buffer.
    if (p == end || *p == '\0') return i == 0 ? CASE_END : CASE_SHORT;
    const char* token = p;
    const char* limit = end - p > (long)TOKEN_KEEP ? p + TOKEN_KEEP : end;
    while (p < limit && *p != ' ' && *p != '\t') p++;
    size_t length = (size_t)(p - token);
    if (p == end) ended = 1;
    else p++;  // the blank or tab, or whatever follows a 31st character
    int r = take_value(i, token, length);
    if (r != CASE_OK) return r;
  }
  return CASE_OK;
}

// The same through read_token, for a line the buffer does not hold whole.
static int read_case_slowly(int inputs) {
  int end = 0;
  for (int i = 0; i < inputs; i++) {
    if (i > 0 && (end == '\n' || end < 0)) return CASE_SHORT;
    end = read_token(input);
    if (files.disk_error || pf_error(input)) return CASE_DISK_ERROR;
    if (files.line_buffer[0] == '\0') return i == 0 ? CASE_END : CASE_SHORT;
    int r = take_value(i, files.line_buffer, std::strlen(files.line_buffer));
    if (r != CASE_OK) return r;
  }
  if (end >= 0 && end != '\n') {
    int c;
    do c = pf_getc(input);
    while (c >= 0 && c != '\n');
    if (files.disk_error || pf_error(input)) return CASE_DISK_ERROR;
  }
  return CASE_OK;
}

static int read_case(int inputs) {
  const char* data;
  size_t available = pf_buffered(input, &data);
  const char* newline = available ? (const char*)std::memchr(data, '\n', available) : nullptr;
  if (!newline) return read_case_slowly(inputs);
  const char* end = newline > data && newline[-1] == '\r' ? newline - 1 : newline;
  int r = parse_line(data, end, inputs);
  pf_advance(input, (size_t)(newline - data) + 1);
  return r;
}

// Returns 1 when every byte waiting reached the output stream.
static int flush_output() {
  size_t n = out_used;
  out_used = 0;
  return n == 0 || pf_write(output, out_buffer, n) == n;
}

// The real
// times 10^6 is exact in a double (a 24-bit mantissa times 15625 * 2^6
// fits in 53 bits), so rounding it to an integer to nearest, ties to even,
// rounds the exact value as printf does; only magnitudes beyond 9.2e12
// take the general conversion.
char* put_fixed6(char* p, char* end, float value) {
  double scaled = (double)value * 1.0e6;
  if (!(std::fabs(scaled) < 9.0e18)) return std::to_chars(p, end, (double)value, std::chars_format::fixed, 6).ptr;
  uint64_t whole = (uint64_t)std::fabs(std::nearbyint(scaled));
  if (std::signbit(value)) *p++ = '-';
  p = std::to_chars(p, end, whole / 1000000).ptr;
  uint32_t fraction = (uint32_t)(whole % 1000000);
  *p++ = '.';
  for (int i = 5; i >= 0; i--) {
    p[i] = (char)('0' + fraction % 10);
    fraction /= 10;
  }
  return p + 6;
}

// Appends the output line of the case; returns 0 when a write failed.
static int put_outputs(int inputs, int outputs) {
  const float* values = config.line_values + inputs + 1;
  for (int k = 0; k < outputs; k++) {
    if (sizeof out_buffer - out_used < 64 && !flush_output()) return 0;
    char* p = put_fixed6(out_buffer + out_used, out_buffer + sizeof out_buffer - 1, values[k]);
    *p++ = ' ';
    out_used = (size_t)(p - out_buffer);
  }
  if (out_used == sizeof out_buffer && !flush_output()) return 0;
  out_buffer[out_used++] = '\n';
  return 1;
}

// Ends the run: the waiting output written, both files closed. Returns 1
// when all of it succeeded.
static int close_files() {
  int ok = flush_output();
  if (output) ok = pf_close(output) && ok;
  if (input) pf_close(input);
  output = input = nullptr;
  return ok;
}

// The box of a failed case; returns 0. Lines written before it stay in the file.
static int case_failed(int r, const char* input_extension) {
  close_files();
  if (r == CASE_DISK_ERROR) {
    retry_box("Disk errors detected reading characteristics file:", problem_file_name(input_extension), "", "");
  } else if (r == CASE_SHORT) {
    error_box("Not enough data found in characteristics file:", problem_file_name(input_extension),
              "Check number of characteristics per case.", "");
  } else if (r == CASE_RANGE) {
    error_box("Characteristic values out of range in file: ", problem_file_name(input_extension),
              "Make sure all values are in range +-[1.E-35 to 1.E+35]", "");
  } else if (r == CASE_INVALID) {
    error_box("Input data is invalid in characteristics file:", problem_file_name(input_extension),
              "Only 0 or 1 is allowed in the binary version.", "");
  }
  return 0;
}

static int output_failed(const char* output_extension) {
  close_files();
  files.disk_error = 1;
  error_box("There was an error storing output on disk:", problem_file_name(output_extension),
            "Check if there is enough disk space.", "");
  return 0;
}

static int open_files(const char* input_extension, const char* output_extension) {
  config.load_status = LOAD_OK;
  files.disk_error = 0;
  input = pf_open(problem_file_name(input_extension), PF_READ_TEXT);
  if (!input) {
    if (files.disk_error) {
      retry_box("Disk errors detected reading characteristics file:", files.file_name, "", "");
    } else {
      error_box("No characteristics file was found:", files.file_name, "", "");
      config.load_status = LOAD_MISSING;
    }
    return 0;
  }
  files.disk_error = 0;
  output = pf_open(problem_file_name(output_extension), PF_WRITE_DIRECT);
  if (!output) {
    pf_close(input);
    input = nullptr;
    if (files.disk_error)
      retry_box("Disk errors detected writing output file:", files.file_name, "", "");
    else
      error_box("Output file cannot be created to save", " classifications: ", files.file_name,
                "Check if there is space on the disk.");
    return 0;
  }
  return 1;
}

// Returns 1 when the whole input file was classified and every output line
// reached the output file; 0 after its box.
int run_batch_classification(const char* input_extension, const char* output_extension) {
  if (!open_files(input_extension, output_extension)) return 0;
  out_used = 0;
  const int inputs = model.layer_units[0] > 1 ? model.layer_units[0] - 1 : 0;
  const int outputs = model.layer_units[2] > 1 ? model.layer_units[2] - 1 : 0;
  while (inputs > 0) {  // without defining values there is no case to read
    int r = read_case(inputs);
    if (r == CASE_END) break;
    if (r != CASE_OK) return case_failed(r, input_extension);
    classify_case(config.line_marks, 0);
    if (!put_outputs(inputs, outputs)) return output_failed(output_extension);
    if (files.disk_error) {
      close_files();
      retry_box("Disk errors detected writing output file:", problem_file_name(output_extension), "", "");
      return 0;
    }
  }
  if (files.disk_error || pf_error(input)) return case_failed(CASE_DISK_ERROR, input_extension);
  if (!close_files()) return output_failed(output_extension);
  return 1;
}
