// Characteristics files: the sample cases (".chr") and the classification
// cases (".cls"), read into the CaseStore and written back from it.
//
//   1. State, opening and closing
//   2. Reading one case: the value groups of analog and binary
//   3. read_cases: a fresh read, or the next segment of an oversize file
//   4. locate_case
//   5. write_cases
//
// Layout: a count line ("%d"), then two lines per case, the I defining
// values and the O classifying values. analog writes each value with "%g "
// (the line ends with a blank); binary writes one '0' or '1' per value.
//
// A file with more cases than "Maximum cases in memory" is oversize: it is
// read one segment of at most that many cases per call, from the file
// offset where the previous segment ended, starting over after the last.
#include <cmath>
#include <cstring>

#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/file_scan.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "files/value_scan.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/screen.h"

// --- 1. State, opening and closing ----------------------------------------------

SegmentState segments = {0, 0, -1, 0, 0};

static PFile* cases_file;  // open from the start of a read to its end, or between segments
static int short_case;     // a case line ended before all its values were read

void close_cases_file() {
  if (cases_file) pf_close(cases_file);
  cases_file = nullptr;
  segments.cases_file_open = 0;
}

void reset_segments() {
  close_cases_file();
  segments = SegmentState{0, 0, -1, 0, 0};
  short_case = 0;
}

static int defining_count() { return model.layer_units[0] > 1 ? model.layer_units[0] - 1 : 0; }
static int classifying_count() { return model.layer_units[2] > 1 ? model.layer_units[2] - 1 : 0; }

static int is_classification(const char* extension) {
  const char* cls = ".cls";
  for (int i = 0; i < 5; i++) {
    int c = (unsigned char)extension[i];
    if (c >= 'A' && c <= 'Z') c += 32;
    if (c != cls[i]) return 0;
  }
  return 1;
}

static int read_failed() { return files.disk_error || pf_error(cases_file); }

// The next character; a CR that is the last byte of the file ends its line.
static int next_char() {
  int c = pf_getc(cases_file);
  if (c == '\r' && pf_peek(cases_file) < 0) return '\n';
  return c;
}

static void skip_line() {
  int c;
  do c = pf_getc(cases_file);
  while (c >= 0 && c != '\n');
}

// The line at the read position when the read buffer holds it whole: its
// bytes [*line, *end) without the line end (a CR before the LF is part of
// the line end, as text mode reads it). Returns the length to consume with its newline, or 0 when the line
// runs past the buffer (or the file ends without a newline): the readers
// then take the line through read_token and the stream, which refill.
static size_t buffered_line(const char** line, const char** end) {
  const char* data;
  const size_t available = pf_buffered(cases_file, &data);
  const char* newline = available ? (const char*)std::memchr(data, '\n', available) : nullptr;
  if (!newline) return 0;
  *line = data;
  *end = newline > data && newline[-1] == '\r' ? newline - 1 : newline;
  return (size_t)(newline - data) + 1;
}

// White space, and the DOS end-of-file mark (Ctrl-Z) that some DOS tools
// leave after the last line.
static int is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1A; }

// 1 when nothing but white space is left before the end of the file; the
// read position stays where it was otherwise. An oversize file's segments
// end there (a blank line after the last case is no case). Usually the
// next byte in the buffer already says no.
static int at_end_of_cases() {
  const char* data;
  const size_t available = pf_buffered(cases_file, &data);
  for (size_t i = 0; i < available; i++)
    if (!is_white((unsigned char)data[i])) return 0;
  int64_t position = pf_tell(cases_file);
  int c;
  while (is_white(c = pf_peek(cases_file))) pf_getc(cases_file);
  if (c < 0 && !read_failed()) return 1;
  pf_seek(cases_file, position);
  return 0;
}

// --- 2. Reading one case -------------------------------------------------------------

enum Group {
  GROUP_DONE,       // every value of the line stored
  GROUP_SHORT,      // the line ended first (short_case set)
  GROUP_END,        // the file ended among the defining values of an oversize file
  GROUP_DISK_ERROR, // a device error
  GROUP_RANGE,      // analog: a value out of range
  GROUP_REFUSED,    // binary: a bad character, its box shown
  GROUP_EOF,        // binary: the file ended where a value should stand
};

// analog: `count` values of a line that the read buffer holds whole.
static int analog_group_in_buffer(CaseValue* row, int count, const char* line, const char* end) {
  int r = scan_line_values(line, end, count, [row](int d, double v) {
    row[d] = (CaseValue)(float)v;  // only ever reached in analog's layout
    return SCAN_OK;
  });
  if (r == SCAN_OK) return GROUP_DONE;
  if (r == SCAN_RANGE) return GROUP_RANGE;
  short_case = 1;  // no value, or too few
  return GROUP_SHORT;
}

// analog: `count` tokens into row[0 .. count-1]. A line that holds no
// values of the group (count 0) is skipped whatever it holds.
static int read_analog_group(CaseValue* row, int count, int defining) {
  const char *line, *end;
  if (const size_t length = buffered_line(&line, &end)) {
    const int r = count == 0 ? GROUP_DONE : analog_group_in_buffer(row, count, line, end);
    pf_advance(cases_file, length);
    return r;
  }
  if (count == 0) {
    skip_line();
    return read_failed() ? GROUP_DISK_ERROR : GROUP_DONE;
  }
  int end_char = 0;
  for (int d = 0; d < count; d++) {
    if (d > 0 && end_char == '\n') {
      short_case = 1;
      return GROUP_SHORT;
    }
    end_char = read_token(cases_file);
    if (read_failed()) return GROUP_DISK_ERROR;
    if (files.line_buffer[0] == '\0') {
      if (defining && end_char < 0 && model.cases.oversize) return GROUP_END;
      short_case = 1;
      return GROUP_SHORT;
    }
    double v = number_prefix(files.line_buffer);
    if (std::isinf(v) || !value_in_range(v)) return GROUP_RANGE;
    row[d] = (CaseValue)(float)v;  // only ever reached in analog's layout
  }
  if (end_char >= 0 && end_char != '\n') skip_line();
  return read_failed() ? GROUP_DISK_ERROR : GROUP_DONE;
}

static int bad_character(int c) {
  char shown[2] = {(char)c, '\0'};
  error_box("Bad character found in the Characteristics file :", shown, "Only 0 and 1 are allowed.", "");
  return GROUP_REFUSED;
}

// binary: `count` characters of a line that the read buffer holds whole.
static int binary_group_in_buffer(CaseValue* row, int count, const char* line, const char* end) {
  for (int d = 0; d < count; d++) {
    if (line + d == end) {
      short_case = 1;
      return GROUP_SHORT;
    }
    const char c = line[d];
    if (c != '0' && c != '1') return bad_character((unsigned char)c);
    row[d] = (CaseValue)(c == '1');
  }
  return GROUP_DONE;
}

// binary: one character per value, '0' or '1'.
static int read_binary_group(CaseValue* row, int count, int defining) {
  const char *line, *end;
  if (const size_t length = buffered_line(&line, &end)) {
    const int r = binary_group_in_buffer(row, count, line, end);
    pf_advance(cases_file, length);
    return r;
  }
  if (count == 0) {
    skip_line();
    return read_failed() ? GROUP_DISK_ERROR : GROUP_DONE;
  }
  for (int d = 0; d < count; d++) {
    int c = next_char();
    if (read_failed()) return GROUP_DISK_ERROR;
    if (c < 0) return defining && model.cases.oversize ? GROUP_END : GROUP_EOF;
    if (c == '\n') {
      short_case = 1;
      return GROUP_SHORT;
    }
    if (c != '0' && c != '1') return bad_character(c);
    row[d] = (CaseValue)(c == '1');
  }
  skip_line();
  return read_failed() ? GROUP_DISK_ERROR : GROUP_DONE;
}

static int read_group(CaseValue* row, int count, int defining) {
  if (binary_layout()) return read_binary_group(row, count, defining);
  return read_analog_group(row, count, defining);
}

// --- 3. read_cases -----------------------------------------------------------------

enum Read { READ_FAILED = 0, READ_DONE = 1, READ_DISK_ERROR = 2, READ_REFUSED = 3 };

static const char* const CASES_UNREADABLE = "Characteristics file cannot be read:";

static void not_enough_data() {
  error_box("Not enough data found in characteristics file:", files.file_name,
            "Case count or characteristics per case incorrect.",
            " Were new definitions inserted? Correct or erase file.");
}

// Reads the rows of the segment (or the whole file). The segment ends early
// at the end of an oversize file.
static int read_rows() {
  CaseStore& cs = model.cases;
  const int inputs = defining_count(), outputs = classifying_count();
  for (int k = 0; k < cs.case_count; k++) {
    CaseValue* row = case_row(k);
    int r = cs.oversize && at_end_of_cases() ? GROUP_END : read_group(row, inputs, 1);
    if (r == GROUP_DONE || r == GROUP_SHORT) r = read_group(row + inputs, outputs, 0);
    if (r == GROUP_DONE || r == GROUP_SHORT) continue;
    if (r == GROUP_END) {
      cs.case_count = (int16_t)k;
      segments.last_segment_count = (int16_t)k;
      break;
    }
    if (r == GROUP_DISK_ERROR) return READ_DISK_ERROR;
    if (r == GROUP_REFUSED) return READ_REFUSED;
    if (r == GROUP_EOF) {
      not_enough_data();
      return READ_FAILED;
    }
    error_box("Characteristic values out of range in file: ", files.file_name,
              "Make sure all values are in range +-[1.E-35 to 1.E+35]", "");
    return READ_FAILED;
  }
  if (short_case) {
    not_enough_data();
    return READ_FAILED;
  }
  return READ_DONE;
}

// A fresh read: the count line, and the oversize state when it holds more
// cases than fit.
static int read_count(int sample) {
  CaseStore& cs = model.cases;
  uint32_t count = 0;
  int r = scan_count(cases_file, &count);
  if (read_failed()) return READ_DISK_ERROR;
  if (r != 1) {
    close_cases_file();
    error_box("Errors encountered reading the characteristics file:", files.file_name,
              "Check to see that the numbers in the front", "  are formatted properly.");
    config.load_status = LOAD_FAILED;
    return READ_REFUSED;
  }
  // The "\n" after the count skips white space; with no defining values the
  // first case's empty defining line is its own line and stays.
  if (defining_count() == 0) skip_line();
  else scan_space(cases_file);
  if (read_failed()) return READ_DISK_ERROR;
  cs.file_case_count = count;
  cs.segment_first = 0;
  segments.first_case_position = pf_tell(cases_file);
  if (count <= (uint32_t)config.max_cases) {
    cs.case_count = (int16_t)count;
    return READ_DONE;
  }
  cs.case_count = config.max_cases;
  cs.oversize = 1;
  cs.segment_position = 0;
  segments.last_segment_count = -1;
  segments.next_segment_position = segments.first_case_position;  // a retry starts over
  if (files.show_warnings) {
    if (sample)
      warning_box("Characteristics file is oversize:", files.file_name, "It will be read in segments during learning",
                  " and changes cannot be made in the file.");
    else
      warning_box("Characteristics file is oversize:", files.file_name, " and changes cannot be made in the file.",
                  "New classifications will not be written to disk.");
  }
  return READ_DONE;
}

// The next segment of an oversize file: at most "Maximum cases in memory"
// cases, and never more than the count line leaves.
static int continue_segment() {
  CaseStore& cs = model.cases;
  if (cs.segment_first >= cs.file_case_count) segments.next_segment_position = segments.first_case_position;
  if (segments.next_segment_position == segments.first_case_position) cs.segment_first = 0;
  if (!pf_seek(cases_file, segments.next_segment_position)) return READ_DISK_ERROR;
  cs.segment_position = 0;
  uint32_t left = cs.file_case_count - cs.segment_first;
  cs.case_count = left < (uint32_t)config.max_cases ? (int16_t)left : config.max_cases;
  return READ_DONE;
}

uint32_t upcoming_segment_first() {
  const CaseStore& cs = model.cases;
  const uint32_t first = cs.segment_first + (uint32_t)config.max_cases;  // as read_cases advances it
  if (first >= cs.file_case_count || segments.next_segment_position == segments.first_case_position) return 0;
  return first;
}

// Where the next segment starts, once a segment has been read.
static void note_next_segment() {
  CaseStore& cs = model.cases;
  uint64_t read_to = (uint64_t)cs.segment_first + (uint64_t)cs.case_count;
  if (at_end_of_cases() || read_to >= cs.file_case_count) {
    segments.next_segment_position = segments.first_case_position;
    segments.last_segment_count = cs.case_count;
  } else {
    segments.next_segment_position = pf_tell(cases_file);
  }
}

// The count line must tell the truth: after the cases it counts the file
// ends (white space aside), and before the last of them it does not. A
// file cut short, or one with cases its count leaves out, is refused, not
// taken for whole. Returns READ_DONE, READ_FAILED after the box, or
// READ_DISK_ERROR.
static int end_as_counted() {
  const CaseStore& cs = model.cases;
  const int last = !cs.oversize || (uint64_t)cs.segment_first + (uint64_t)cs.case_count >= cs.file_case_count;
  const int at_end = at_end_of_cases();
  if (read_failed()) return READ_DISK_ERROR;
  if (at_end == last) return READ_DONE;
  if (at_end) {
    not_enough_data();  // fewer cases than the count
    return READ_FAILED;
  }
  error_box("Errors encountered reading the characteristics file:", files.file_name,
            "Check to see that the numbers in the front", "  are formatted properly.");
  config.load_status = LOAD_FAILED;
  return READ_FAILED;
}

// One attempt at the read from its retry point: the opening, the count or
// the segment start, then the rows.
static int read_attempt(const char* extension, int sample) {
  CaseStore& cs = model.cases;
  cs.case_count = 0;
  cs.reads++;  // the rows are replaced
  files.disk_error = 0;
  problem_file_name(extension);
  if (!(cs.oversize && segments.cases_file_open)) {
    close_cases_file();
    cases_file = pf_open(files.file_name, PF_READ_TEXT);
    if (!cases_file) {
      if (files.disk_error) return READ_DISK_ERROR;
      if (!open_failed_missing(CASES_UNREADABLE)) return READ_FAILED;
      if (sample && files.show_warnings)
        warning_box("No characteristics file was found:", files.file_name, "One will be created when you enter",
                    " some characteristics.");
      config.load_status = LOAD_MISSING;
      return READ_REFUSED;
    }
    segments.cases_file_open = 1;
  }
  int r = cs.oversize ? continue_segment() : read_count(sample);
  if (r != READ_DONE) return r;
  short_case = 0;
  r = read_rows();
  if (r == READ_DONE) r = end_as_counted();
  if (r == READ_DISK_ERROR) return r;
  if (r == READ_REFUSED) {
    close_cases_file();
    config.load_status = LOAD_FAILED;
    return r;
  }
  if (cs.oversize) note_next_segment();
  if (r == READ_DONE && cs.oversize && segments.keep_cases_file_open) return READ_DONE;
  close_cases_file();
  return r;
}

// Returns 1 when the cases (or the next segment) are in memory; 0 after its
// box, or for a missing file (load_status 3; a missing classification file
// is not reported).
int read_cases(const char* extension) {
  CaseStore& cs = model.cases;
  config.load_status = LOAD_OK;
  segments.last_segment_count = -1;
  int sample = !is_classification(extension);
  int16_t before = cs.contents;
  cs.contents = sample ? CONTENTS_SAMPLE : CONTENTS_CLASSIFICATION;
  if (cs.contents != before) {
    cs.segment_first = 0;
    cs.oversize = 0;
  } else {
    cs.segment_first += (uint32_t)config.max_cases;
  }
  for (;;) {
    int r = read_attempt(extension, sample);
    if (r != READ_DISK_ERROR) return r == READ_DONE;
    int refused = cases_file && read_refused(cases_file, CASES_UNREADABLE);
    close_cases_file();
    if (refused) return 0;
    if (retry_box("Disk errors detected reading characteristics file:", problem_file_name(extension), "", "")) {
      config.load_status = LOAD_FAILED;
      return 0;
    }
  }
}

// --- 4. locate_case ------------------------------------------------------------------

// Returns the index in memory of case `number` of the file (the file's last
// case for a number beyond it), reading segments as needed; -1 when a read
// failed or the file holds no case.
long locate_case(uint32_t number) {
  CaseStore& cs = model.cases;
  if (!cs.oversize) {
    if (cs.case_count <= 0) return -1;
    return number < (uint32_t)cs.case_count ? (long)number : cs.case_count - 1;
  }
  uint64_t n = number;
  if (n < cs.segment_first) segments.next_segment_position = segments.first_case_position;
  for (;;) {
    int16_t last = segments.last_segment_count;
    if (last > 0 && cs.segment_first + (uint64_t)last - 1 < n) return last - 1;
    if (cs.segment_first <= n && n < cs.segment_first + (uint64_t)cs.case_count) return (long)(n - cs.segment_first);
    if (last == 0) {
      // The segment after the last case is empty: the last case is the one
      // before it, in the previous segment.
      if (cs.segment_first == 0) return -1;
      n = cs.segment_first - 1;
      segments.next_segment_position = segments.first_case_position;
    }
    if (!read_cases(cs.contents == CONTENTS_SAMPLE ? ".chr" : ".cls")) return -1;
    if (!cs.oversize) return locate_case((uint32_t)n);  // the file changed meanwhile
  }
}

// --- 5. write_cases ----------------------------------------------------------------

enum Write { WRITE_FAILED = 0, WRITE_DONE = 1, WRITE_DISK_ERROR = 2 };

static PFile* out_file;  // the file being written

// One line of values; returns 0 when writing failed.
static int write_group(const CaseValue* row, int count) {
  if (binary_layout()) {
    char line[256];
    for (int d = 0; d < count;) {
      int n = 0;
      for (; d < count && n < (int)sizeof line; d++) line[n++] = row[d] ? '1' : '0';
      if (pf_write(out_file, line, (size_t)n) != (size_t)n) return 0;
    }
  } else {
    for (int d = 0; d < count; d++)
      if (pf_printf(out_file, "%g ", (double)row[d]) < 0) return 0;
  }
  return pf_write(out_file, "\n", 1) == 1;
}

static int store_failed() {
  pf_discard(out_file);
  out_file = nullptr;
  error_box("There was an error storing cases on disk.", "Check if there is enough disk space.", "", "");
  return WRITE_FAILED;
}

static int write_attempt() {
  const CaseStore& cs = model.cases;
  const int inputs = defining_count(), outputs = classifying_count();
  out_file = pf_open(files.file_name, PF_WRITE_SAFE);
  if (!out_file) {
    if (files.disk_error) return WRITE_DISK_ERROR;
    error_box("Characteristics file cannot be created to save", " characteristics: ", files.file_name,
              "Check if there is space on the disk.");
    return WRITE_FAILED;
  }
  int ok = pf_printf(out_file, "%d\n", cs.case_count > 0 ? cs.case_count : 0) >= 0;
  for (int k = 0; ok && !files.disk_error && k < cs.case_count; k++) {
    const CaseValue* row = case_row(k);
    ok = write_group(row, inputs);
    if (ok && !files.disk_error) ok = write_group(row + inputs, outputs);
  }
  if (files.disk_error) return WRITE_DISK_ERROR;
  if (!ok) return store_failed();
  int closed = pf_close(out_file);  // the new file replaces the old one only here
  out_file = nullptr;
  if (closed) return WRITE_DONE;
  return files.disk_error ? WRITE_DISK_ERROR : store_failed();
}

// Returns 1 when the cases in memory were written, or there were none and
// no file to empty; 0 after its box, the previous file intact. With no case
// in memory an existing file is rewritten with a count of 0, so that cases
// the user deleted do not come back at the next load. The segment in memory
// of an oversize file is not the file: it is never written over it.
int write_cases(const char* extension) {
  show_message("Saving...");
  for (;;) {
    files.disk_error = 0;
    problem_file_name(extension);
    if (model.cases.oversize) return 1;
    if (model.cases.case_count <= 0 && !pf_exists(files.file_name)) return 1;
    int r = write_attempt();
    if (r != WRITE_DISK_ERROR) return r == WRITE_DONE;
    if (out_file) pf_discard(out_file);
    out_file = nullptr;
    if (retry_box("Disk errors detected writing characteristics file:", problem_file_name(extension), "", ""))
      return 0;
  }
}
