// The classification run over a file: every case of the input file
// (problem name + input extension, one case per line, the I defining
// values) is classified and one line of the O network outputs, each with
// "%f ", goes to the output file (problem name + output extension).
//
// Speed: a complete line in the read buffer is parsed in place
// (scan_line_values, value_scan.h, with the token rules of read_token; a CR
// before the LF is the line end); only a line that runs past the end of the
// buffer, or ends the file without a newline, goes through read_token
// itself. Cases are classified four at a
// time (classify_block) where the network is small enough, their lines
// written in order; a failure to read a case comes after the lines of the
// cases before it. Outputs are formatted in integers (six decimals as
// printf rounds them) into a buffer written in large blocks. Memory does
// not depend on the length of the file.
//
// Sections: reading a case (values, whole lines, the slow path), writing the outputs (put_fixed6, the output buffer), the run
// (opening, failures and their boxes, run_batch_classification).
#include <cmath>
#include <cstring>

#include "engine/forward.h"
#include "files/batch.h"
#include "files/file_scan.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "files/value_scan.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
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

static PFile* input;
static PFile* output;
static char out_buffer[64 * 1024];  // output lines waiting to be written
static size_t out_used;             // bytes of out_buffer in use

// Whether the problem's values are binary's (0 or 1) for this run: the
// binary program's always, the utility's for a binary problem.
static int binary_values;

// Stores value i of the case (in range) in row[i] (batch_store).
template <bool Binary>
static inline int store_value(float* row, int i, double v) {
  return batch_store<Binary>(row, i, v) ? SCAN_OK : SCAN_REFUSED;
}

static inline int store_any(float* row, int i, double v) {
  return binary_values ? store_value<true>(row, i, v) : store_value<false>(row, i, v);
}

// What reading the line of a case gave.
static int case_result(int scan) {
  switch (scan) {
    case SCAN_OK: return CASE_OK;
    case SCAN_NO_VALUE: return CASE_END;
    case SCAN_SHORT: return CASE_SHORT;
    case SCAN_RANGE: return CASE_RANGE;
    default: return CASE_INVALID;
  }
}

// A value token read by read_token into the line buffer.
static int take_value(float* row, int i, const char* token, size_t length) {
  double v = token_value(token, length);
  if (std::isinf(v) || !value_in_range(v)) return CASE_RANGE;
  return case_result(store_any(row, i, v));
}

// The same through read_token, for a line the buffer does not hold whole.
static int read_case_slowly(float* row, int inputs) {
  int end = 0;
  for (int i = 0; i < inputs; i++) {
    if (i > 0 && (end == '\n' || end < 0)) return CASE_SHORT;
    end = read_token(input);
    if (files.disk_error || pf_error(input)) return CASE_DISK_ERROR;
    if (files.line_buffer[0] == '\0') return i == 0 ? CASE_END : CASE_SHORT;
    int r = take_value(row, i, files.line_buffer, std::strlen(files.line_buffer));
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

// Reads the defining values of the next case into row[0 .. inputs - 1].
static int read_case(float* row, int inputs) {
  const char* data;
  size_t available = pf_buffered(input, &data);
  const char* newline = available ? (const char*)std::memchr(data, '\n', available) : nullptr;
  if (!newline) return read_case_slowly(row, inputs);
  const char* end = newline > data && newline[-1] == '\r' ? newline - 1 : newline;
  int r = binary_values ? scan_line_values(data, end, inputs,
                                           [row](int i, double v) { return store_value<true>(row, i, v); })
                        : scan_line_values(data, end, inputs,
                                           [row](int i, double v) { return store_value<false>(row, i, v); });
  pf_advance(input, (size_t)(newline - data) + 1);
  return case_result(r);
}

// Returns 1 when every byte waiting reached the output stream.
static int flush_output() {
  size_t n = out_used;
  out_used = 0;
  return n == 0 || pf_write(output, out_buffer, n) == n;
}


// Appends the output line of a case; returns 0 when a write failed.
static int put_outputs(const float* values, int outputs) {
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
static const char* const INPUT_UNREADABLE = "Characteristics file cannot be read:";

static int case_failed(int r, const char* input_extension) {
  // A read that failed without a device error: a line longer than any a case has.
  int refused = r == CASE_DISK_ERROR && !files.disk_error && input && pf_error(input) ? pf_failure(input) : 0;
  close_files();
  if (refused) {
    problem_file_name(input_extension);
    unreadable_file_box(INPUT_UNREADABLE, refused);
  } else if (r == CASE_DISK_ERROR) {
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
    } else if (open_failed_missing(INPUT_UNREADABLE)) {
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
    int failure = pf_open_failure();
    if (files.disk_error)
      retry_box("Disk errors detected writing output file:", files.file_name, "", "");
    else if (failure == PF_FAILURE_NO_READER || failure == PF_FAILURE_LINK)
      error_box("Output file cannot be created to save", " classifications: ", files.file_name,
                failure_reason(failure));
    else
      error_box("Output file cannot be created to save", " classifications: ", files.file_name,
                "Check if there is space on the disk.");
    return 0;
  }
  return 1;
}

// Appends the output line of a case; returns 0 after the box of a failed
// write (the lines before it stay in the file).
static int put_line(const float* values, int outputs, const char* output_extension) {
  if (!put_outputs(values, outputs)) return output_failed(output_extension);
  if (files.disk_error) {
    close_files();
    retry_box("Disk errors detected writing output file:", problem_file_name(output_extension), "", "");
    return 0;
  }
  return 1;
}

// --- Classifying: the cases of a block --------------------------------------------

int batch_values_checked(float* row, const double* v, int count, int* why) {
  const bool binary = binary_layout();
  for (int i = 0; i < count; i++) {
    if (std::isinf(v[i]) || !value_in_range(v[i])) {
      *why = BATCH_VALUE_RANGE;
      return i;
    }
    if (!(binary ? batch_store<true>(row, i, v[i]) : batch_store<false>(row, i, v[i]))) {
      *why = BATCH_VALUE_INVALID;
      return i;
    }
  }
  *why = BATCH_VALUE_OK;
  return -1;
}

void batch_classify(int count, const float* in, int in_stride, float* out, int out_stride) {
  const int raw = binary_layout();
  if (!classify_block_fits()) {
    for (int c = 0; c < count; c++) classify_values(in + (long)c * in_stride, out + (long)c * out_stride, raw);
    return;
  }
  for (int c = 0; c < count; c += CLASSIFY_BLOCK) {
    const int n = count - c < CLASSIFY_BLOCK ? count - c : CLASSIFY_BLOCK;
    classify_block(n, in + (long)c * in_stride, in_stride, out + (long)c * out_stride, out_stride, raw);
  }
}

// Cases waiting to be classified together, with their outputs: four at a
// time (classify_block) where the network is small enough; otherwise one,
// its values in the per-line arrays (which have room for every line).
static float block_values[CLASSIFY_BLOCK][CLASSIFY_BLOCK_UNITS];
static float block_outputs[CLASSIFY_BLOCK][CLASSIFY_BLOCK_UNITS];

struct Waiting {
  float* values;   // case c's defining values at values + c * stride
  float* outputs;  // its outputs at outputs + c * stride
  int stride;
  int most;        // cases classified together
};

static Waiting waiting_cases(int inputs) {
  if (classify_block_fits()) return {block_values[0], block_outputs[0], CLASSIFY_BLOCK_UNITS, CLASSIFY_BLOCK};
  return {config.line_values, config.line_values + inputs + 1, 0, 1};
}

// Classifies the `count` cases waiting and appends their output lines.
static int put_cases(const Waiting& w, int count, int outputs, const char* output_extension) {
  batch_classify(count, w.values, w.stride, w.outputs, w.stride);
  for (int c = 0; c < count; c++)
    if (!put_line(w.outputs + (long)c * w.stride, outputs, output_extension)) return 0;
  return 1;
}

// Returns 1 when the whole input file was classified and every output line
// reached the output file; 0 after its box. The lines are written in the
// order of the cases.
int run_batch_classification(const char* input_extension, const char* output_extension) {
  if (!open_files(input_extension, output_extension)) return 0;
  out_used = 0;
  binary_values = binary_layout();
  const int inputs = model.layer_units[0] > 1 ? model.layer_units[0] - 1 : 0;
  const int outputs = model.layer_units[2] > 1 ? model.layer_units[2] - 1 : 0;
  const Waiting w = waiting_cases(inputs);
  int waiting = 0;  // cases read and not yet classified
  while (inputs > 0) {  // without defining values there is no case to read
    int r = read_case(w.values + (long)waiting * w.stride, inputs);
    if (r == CASE_OK) {
      if (++waiting == w.most) {
        if (!put_cases(w, waiting, outputs, output_extension)) return 0;
        waiting = 0;
      }
      continue;
    }
    // The cases before the end, or before the failure, are written first;
    // a device error of the reading is not one of their writing.
    if (waiting > 0) {
      const int read_error = files.disk_error;
      files.disk_error = 0;
      if (!put_cases(w, waiting, outputs, output_extension)) return 0;
      files.disk_error |= read_error;
      waiting = 0;
    }
    if (r == CASE_END) break;
    return case_failed(r, input_extension);
  }
  if (files.disk_error || pf_error(input)) return case_failed(CASE_DISK_ERROR, input_extension);
  if (!close_files()) return output_failed(output_extension);
  return 1;
}
