// The three printouts - the characteristic definitions, the sample cases and
// the classified cases - as plain text on the printer device chosen among the
// hardware system factors. No page layout: the device is written like a
// file. Esc interrupts; a printer failure ends in a retry box that starts the
// printout again from the device test.
#include "files/printing.h"

#include "engine/forward.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "platform/printer.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/screen.h"

enum Printout { PRINT_DEFINITIONS, PRINT_SAMPLES, PRINT_CLASSIFIED };

// One attempt at a printout.
struct PrintJob {
  Printer* device;   // the open printer, or null
  int interrupted;   // stopped before the end (Esc or a failure)
  int write_failed;  // a write or a close reported failure
};

// Opens the device, writes a line end and closes it again. Returns 1 when the
// printer took it. A print queue takes a printout as one job, so there the
// line end starts the job and the printer stays open for the printout.
static int test_device(PrintJob* job) {
  Printer* f = printer_open(video.printer_device);
  if (!f) {
    files.disk_error = 1;
    job->interrupted = 1;
    return 0;
  }
  printer_puts(f, "\n");
  if (printer_is_queue(f)) {
    job->device = f;
    return !printer_error(f);
  }
  if (!printer_close(f)) job->write_failed = 1;
  return !files.disk_error && !job->write_failed;
}

// Before each definition line or case: stop on a failure or on Esc (other
// keys are dropped). Returns 1 when printing goes on.
static int may_go_on(PrintJob* job) {
  if (printer_error(job->device)) job->write_failed = 1;
  if (files.disk_error || job->write_failed) {
    job->interrupted = 1;
    return 0;
  }
  if (key_waiting() && get_key() == K_ESC) {
    job->interrupted = 1;
    return 0;
  }
  return 1;
}

static const char* name_of(int line) {
  const char* name = config.names ? config.names[line] : nullptr;
  return name ? name : "";
}


static void print_definitions_to(PrintJob* job) {
  Printer* f = job->device;
  int width = config.value_width, decimals = config.value_decimals;
  for (int i = 0; i < config.definition_lines; i++) {
    if (!may_go_on(job)) return;
    if (is_analog && i != separator_line())
      printer_printf(f, "%*.*f %*.*f ", width, decimals, (double)config.minimums[i], width, decimals,
                     (double)config.maximums[i]);
    printer_printf(f, "%s\n", name_of(i));
  }
}

// One case: its header, then its definition lines (binary: only the lines
// whose value is 1, a classified output line with the network's output).
static void print_case(Printer* f, int k, int classified) {
  unsigned long number = (unsigned long)model.cases.segment_first + (unsigned long)k + 1;
  printer_printf(f, classified ? "\nClassified Case: %lu\n\n" : "\nSample Case: %lu\n\n", number);
  load_case_values(k);
  if (classified) classify_case(config.line_marks);
  int width = config.value_width, decimals = config.value_decimals;
  int separator = separator_line();
  for (int i = 0; i < config.definition_lines; i++) {
    if (i == separator) {
      printer_printf(f, "    %s\n", name_of(i));
    } else if constexpr (is_analog) {
      printer_printf(f, "    %*.*f ", width, decimals, (double)config.line_values[i]);
      printer_printf(f, "%s\n", name_of(i));
    } else if (config.line_marks[i] == 1) {
      printer_printf(f, "    %s", name_of(i));
      if (classified && i > separator)
        printer_printf(f, "  %*.*f\n", width, decimals, (double)config.line_values[i]);
      else
        printer_puts(f, "\n");
    }
  }
  if (is_binary && classified && !model.last_classification_any)
    printer_puts(f, "    No classifications exceeded threshold.\n");
}

// Every case in memory, and for an oversize file every later segment.
static void print_cases_to(PrintJob* job, int classified) {
  const char* extension = classified ? ".cls" : ".chr";
  for (;;) {
    for (int k = 0; k < model.cases.case_count; k++) {
      if (!may_go_on(job)) return;
      print_case(job->device, k, classified);
    }
    if (!model.cases.oversize || segments.last_segment_count >= 0) return;
    int disk_error = files.disk_error;  // the reader clears it; it is the printer's
    int ok = read_cases(extension);
    files.disk_error = (int16_t)disk_error;
    if (!ok) return;
  }
}

static void print_body(PrintJob* job, Printout kind) {
  if (kind == PRINT_DEFINITIONS)
    print_definitions_to(job);
  else
    print_cases_to(job, kind == PRINT_CLASSIFIED);
}

// The frame every printout shares: device test, printing, the closing
// message and the retry box.
static void run_printout(Printout kind) {
  for (;;) {
    PrintJob job = {};
    files.disk_error = 0;
    show_message("Trying to access the printer...");
    if (test_device(&job)) {
      if (!job.device) job.device = printer_open(video.printer_device);
      if (!job.device) {
        files.disk_error = 1;
        job.interrupted = 1;
      } else {
        show_message(kind == PRINT_DEFINITIONS ? "Printing characteristic definitions..."
                                               : "Printing characteristics of cases...");
        show_key_line("Esc - interrupt printing");
        print_body(&job, kind);
      }
    }
    show_message(job.interrupted ? "Printing interrupted." : "Printing has been sent to the printer.");
    if (job.device) {
      if (printer_error(job.device)) job.write_failed = 1;
      if (!printer_close(job.device)) job.write_failed = 1;
    }
    if (!files.disk_error && !job.write_failed) return;
    if (retry_box("Printer error. Check device:", video.printer_device, "", "")) return;
  }
}

void print_definitions() { run_printout(PRINT_DEFINITIONS); }

void print_cases(int classified) {
  // Start an oversize file at its first segment (the read reports the file
  // oversize again). After a failed read, whose box was shown, memory holds
  // no whole segment: nothing is printed.
  if (model.cases.oversize) {
    model.cases.oversize = 0;
    if (!read_cases(classified ? ".cls" : ".chr")) return;
  }
  run_printout(classified ? PRINT_CLASSIFIED : PRINT_SAMPLES);
}
