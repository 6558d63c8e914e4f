// The setup file velnor.set, which keeps the hardware system factors, and
// the help file velnor.hlp, read one topic at a time.
//
// velnor.set: one line per selected setting, in index order: the video
// interface, the video adaptor, the printer device ("RAM", "CO80", "LPT1").
// velnor.hlp: text lines; a line beginning with '#' ends a topic and starts
// the next. Topic 0 is the text before the first '#' line.
#include "files/setup_file.h"

#include <cstring>
#include <string>

#include "files/file_services.h"
#include "platform/console.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "problem/config.h"
#include "tui/boxes.h"
#include "tui/screen.h"

static const char* const setup_file_name = "velnor.set";
static const char* const help_file_name = "velnor.hlp";

// --- Setup file ------------------------------------------------------------------

// Line 1: the video interface; anything but "bios" keeps RAM.
static void take_interface(const char* line) {
  if (!ascii_equal_ignoring_case(line, "bios")) return;
  hardware.selected[HW_BIOS] = 1;
  hardware.selected[HW_RAM] = 0;
}

// Line 2: the video adaptor; anything unknown (also "co80") keeps CO80.
static void take_adaptor(const char* line) {
  static const int adaptors[4] = {HW_BW80, HW_MONO, HW_BWRH, HW_BWRV};
  for (int setting : adaptors) {
    if (!ascii_equal_ignoring_case(line, hardware_setting_names[setting])) continue;
    hardware.selected[setting] = 1;
    hardware.selected[HW_CO80] = 0;
    return;
  }
}

// Line 3: the printer device; blank, long or unknown text keeps LPT1.
static void take_printer(const char* line) {
  if (is_blank(line) || std::strlen(line) > 4) return;
  for (int setting = HW_LPT1; setting <= HW_COM3; setting++) {
    if (!ascii_equal_ignoring_case(line, hardware_setting_names[setting])) continue;
    hardware.selected[HW_LPT1] = 0;
    hardware.selected[setting] = 1;
    return;
  }
}

// Returns 1 when velnor.set was read; 0 when it does not exist (defaults
// kept, no message) or after the box of a device error.
int read_setup_file() {
  files.disk_error = 0;
  reset_hardware_factors();
  PFile* f = pf_open(setup_file_name, PF_READ_TEXT);
  // A setup file that exists but cannot be read (no permission, a pipe)
  // is reported like a device error; only a missing one goes unmentioned.
  int failed = !f && (files.disk_error || pf_open_failure() != PF_FAILURE_MISSING);
  if (!f && !failed) return 0;
  void (*const take[3])(const char*) = {take_interface, take_adaptor, take_printer};
  for (int i = 0; f && i < 3 && !files.disk_error; i++) {
    if (!read_line(f) || pf_error(f)) break;
    take[i](files.line_buffer);
  }
  if (f) {
    failed = failed || pf_error(f);
    pf_close(f);
  }
  if (!failed && !files.disk_error) return 1;
  error_box("Disk error detected trying to read setup file:", setup_file_name,
            "Correct error and restart program.", "");
  return 0;
}

// Returns 1 when velnor.set was written; 0 after its box. The previous
// file stays as it was unless the whole new one was written.
int write_setup_file() {
  files.disk_error = 0;
  hardware.selected[HW_SEPARATOR1] = 0;
  hardware.selected[HW_SEPARATOR2] = 0;
  PFile* f = pf_open(setup_file_name, PF_WRITE_SAFE);
  if (!f && !files.disk_error) {
    error_box("Setup file cannot be created to save", " hardware system factors: ", setup_file_name,
              "Check if there is space on the disk.");
    return 0;
  }
  int written = f != nullptr;
  for (int i = 0; written && i < HW_COUNT; i++)
    if (hardware.selected[i] && pf_printf(f, "%s\n", hardware_setting_names[i]) < 0) written = 0;
  if (f) {
    if (written && !files.disk_error)
      written = pf_close(f);
    else
      pf_discard(f);
  }
  if (written && !files.disk_error) return 1;
  error_box("Disk error detected trying to write setup file:", setup_file_name,
            "Correct error and restart program.", "");
  return 0;
}

// --- Help file -----------------------------------------------------------------------

// The help file of the current directory, else the one installed with the
// programs (beside them, or in ../share/velnor). Null when none opens.
static PFile* open_help_file() {
  PFile* f = pf_open(help_file_name, PF_READ_TEXT);
  if (f || files.disk_error || pf_open_failure() != PF_FAILURE_MISSING) return f;
  const char* directory = program_directory();
  if (!directory || !*directory) return nullptr;
  static const char* const places[2] = {"/", "/../share/velnor/"};
  for (const char* place : places) {
    std::string path = std::string(directory) + place + help_file_name;
    f = pf_open(path.c_str(), PF_READ_TEXT);
    if (f || files.disk_error || pf_open_failure() != PF_FAILURE_MISSING) return f;
  }
  return nullptr;
}

// Reads lines up to and including the next '#' line or the end of the file.
static void skip_topic(PFile* f) {
  while (!files.disk_error && read_line(f))
    if (files.line_buffer[0] == '#') return;
}

// Control characters of a damaged file are shown as blanks, so that they
// cannot ring the bell or move the cursor.
static void show_help_line(const char* format) {
  char line[sizeof files.line_buffer];
  size_t length = std::strlen(files.line_buffer);
  if (length >= sizeof line) length = sizeof line - 1;
  std::memcpy(line, files.line_buffer, length);
  line[length] = '\0';
  for (char* s = line; *s; s++)
    if ((unsigned char)*s < 32 || *s == 127) *s = ' ';
  con_printf(format, line);
}

// Writes the topic's lines into the current window at the cursor, the
// first with one leading blank, every further one at the start of the next
// row. Returns 1 when the help file could be read (a topic past the last
// writes nothing); 0 after its box.
int read_help_topic(int topic) {
  files.disk_error = 0;
  PFile* f = open_help_file();
  if (!f) {
    files.disk_error = 1;  // a missing help file is reported like a device error
  } else {
    for (int t = 0; t < topic && !files.disk_error; t++) skip_topic(f);
    for (int first = 1; !files.disk_error && read_line(f) && !pf_error(f); first = 0) {
      if (files.line_buffer[0] == '#') break;
      show_help_line(first ? " %s" : "\n\r %s");
    }
    if (pf_error(f)) files.disk_error = 1;  // an endless line is reported like a device error
  }
  if (f) pf_close(f);
  if (!files.disk_error) return 1;
  error_box("Disk error detected trying to read help file:", help_file_name,
            "Correct problem for help windows.", "");
  return 0;
}

int set_up_screen() {
  int read = read_setup_file();
  apply_hardware_factors();
  measure_cursor_shapes();
  set_cursor_shape(video.hidden_cursor_shape);
  con_text_background(0);
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  con_clear();
  return read;
}
