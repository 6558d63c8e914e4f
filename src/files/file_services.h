// The services every problem file reader and writer shares, implemented in
// files/file_services.cpp: the file state (disk_error, the line buffer, the
// file-name buffer), the device-error hook, the line and token readers, the
// tests of a text and a value, and the memory boxes of a load. The
// scanf-style field readers are declared in files/file_scan.h and
// implemented in the same file.
#pragma once
#include <cstdint>

struct PFile;

// State shared by every file operation.
struct FileState {
  int16_t disk_error;        // set by the critical-error handler
  int16_t show_warnings;     // readers warn about missing files only while set
  char line_buffer[120];     // line or token last read
  char file_name[25];        // name of the file being read or written
};
extern FileState files;

// The file state back to its start values (no error, warnings on).
void reset_file_state();

// Sets files.file_name to the problem name + extension and returns it.
const char* problem_file_name(const char* extension);

// The device-error hook: sets disk_error. Installed once at start-up.
void critical_error_handler();

// Reads a line into the line buffer (at most 119 characters kept). Returns
// 1, or 0 at the end of the file before any character (buffer untouched).
int read_line(PFile* f);
// Reads a token of at most 31 characters into the line buffer; returns the
// character that ended it ('\n', ' ', '\t', any character after 31, or -1 at the end).
int read_token(PFile* f);
// 1 when the text is empty or only blanks (a tab is not a blank), else 0.
int is_blank(const char* text);
// 1 for 0 and for magnitudes from 1.0E-35 to 1.0E+35, else 0 (NaN too).
// Inline: the batch run and the utility's classify test every value.
inline int value_in_range(double x) {
  if (x == 0.0) return 1;
  const double a = x < 0 ? -x : x;
  return a >= 1.0e-35 && a <= 1.0e35;
}

// After pf_open of files.file_name returned null without a device error:
// returns 1 when the file does not exist (the caller's "not found" path).
// For any other failure (no permission, not a regular file ...) shows the
// box `title` (such as "Characteristics file cannot be read:"), the file
// name and why, sets load_status to LOAD_FAILED and returns 0: a file that
// exists is never taken for a missing one.
int open_failed_missing(const char* title);
// After a read of `f` failed: returns 1 after that same box when the
// failure was no device error (a line longer than the format allows);
// 0 when it was a device error, for the caller's retry box.
int read_refused(PFile* f, const char* title);
// The box of read_refused for the `failure` (a PFileFailure) of the file
// named in files.file_name; sets load_status to LOAD_FAILED.
void unreadable_file_box(const char* title, int failure);
// The text that tells why the stream or open failed (PFileFailure).
const char* failure_reason(int failure);

// Finishes or undoes the change of the files of the problem `name` that a
// process left when it died in the middle of it (a forced utility import:
// platform/pcommit.h), before anything of the problem is read; every load
// calls it first. Returns 1 when the files are whole (the old set or the
// new one); 0 after the box that names the file and why, load_status
// LOAD_FAILED: the problem must not be read then.
int recover_problem_files(const char* name);

// The box of a load that found no memory for the definition names.
void definitions_memory_error();
// The box of a model memory group that could not be allocated
// (allocate_model returned 0). Always returns 0, so that a caller can
// `return model_memory_box();`.
int model_memory_box();

// The number at the front of `text`: its longest leading decimal prefix
// (sign, digits, point, exponent; a leading '+' or '-' included) as strtod
// takes it; 0 when there is none, plus or minus infinity on an overflow.
double number_prefix(const char* text);
