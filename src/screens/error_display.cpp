// Learning error statistics: the error histogram (nine error ranges with
// count, percent and bar), the status line of the learning counters, and the
// two screens of the advanced options that show them.
//
// Positions are column, line inside the current window, counted from 1. The
// histogram lives in the interior of the summary window (69 x 14 cells):
//   line 2        column titles
//   line 3        top of the bar frame (columns 46..67)
//   lines 4..12   one error range each: bounds, then from column 28 the
//                 count, the percent and the bar between two frame lines
//   line 13       bottom of the bar frame
//   line 14       the layer sizes
#include "screens/error_display.h"

#include <cstdio>
#include <string>

#include "engine/learning.h"
#include "platform/console.h"
#include "problem/model.h"
#include "screens/learning_loop.h"
#include "tui/boxes.h"
#include "tui/menu.h"
#include "tui/screen.h"

// A case falls into the first range whose lower bound its error reaches. The
// upper bounds are only printed.
static const float range_lower[ERROR_RANGES] = {1.0001f, 0.5001f, 0.1001f, 0.0501f, 0.0201f,
                                                0.0101f, 0.0051f, 0.0001f, 0.0f};
static const float range_upper[ERROR_RANGES] = {99999.0f, 1.0f, 0.5f,  0.1f,   0.05f,
                                                0.02f,    0.01f, 0.005f, 0.0001f};

static constexpr int BAR_COLUMN = 28;  // column of the count field
static constexpr int FRAME_COLUMN = 46;
static constexpr int BAR_CELLS = 20;   // 5 per cent a cell
static constexpr float LISTED_ERROR_LIMIT = 3.0f;

int error_range_of(float e) {
  for (int b = 0; b < ERROR_RANGES; b++)
    if (e >= range_lower[b]) return b;
  return -1;
}

void count_error_ranges(uint16_t counts[ERROR_RANGES], int during_learning) {
  for (int b = 0; b < ERROR_RANGES; b++) counts[b] = 0;
  for (int i = 0; i < model.cases.case_count; i++) {
    int b = error_range_of(case_error_value(i, during_learning));
    if (b >= 0) counts[b]++;
  }
}

static void frame_edge(char32_t left, char32_t right) {
  con_putch(left);
  for (int i = 0; i < BAR_CELLS; i++) con_putch(U'\u2500');
  con_putch(right);
}

// Titles, frame, range bounds and layer sizes: everything but the bars.
static void draw_histogram_labels() {
  set_emphasis_colour(&summary_panel);
  con_goto(3, 2);
  con_puts("     Error range         Count   Percent         Histogram\n\n\r");
  con_goto(FRAME_COLUMN, 3);
  frame_edge(U'\u250C', U'\u2510');
  con_puts("\n\r");
  for (int b = 0; b < ERROR_RANGES; b++)
    con_printf("   %5.4f   %10.4f\n\r", (double)range_lower[b], (double)range_upper[b]);
  con_puts("\n\r");
  con_printf("  Input nodes: %d     Hidden nodes: %d     Output nodes: %d", model.layer_units[0] - 1,
             model.layer_units[1] - 1, model.layer_units[2] - 1);
  con_goto(FRAME_COLUMN, 13);
  frame_edge(U'\u2514', U'\u2518');
}

float error_range_percent(uint16_t count, int case_count) { return (float)(count * 100.0 / case_count); }

void draw_histogram_bars(const uint16_t counts[ERROR_RANGES], int case_count) {
  set_emphasis_colour(&summary_panel);
  for (int b = 0; b < ERROR_RANGES; b++) {
    float percent = error_range_percent(counts[b], case_count);
    int cells = (int)(percent / 5.0 + 0.5);
    if (cells > BAR_CELLS) cells = BAR_CELLS;
    con_goto(BAR_COLUMN, b + 4);
    con_printf("%4d     %6.2f   ", counts[b], (double)percent);
    con_putch(U'\u2502');
    for (int i = 0; i < BAR_CELLS; i++) con_putch(i < cells ? U'\u2588' : U' ');
    con_putch(U'\u2502');
    if (percent > 0.0f && percent < 2.5f) {  // too short for a whole cell
      con_goto(FRAME_COLUMN + 1, b + 4);
      con_putch(U'\u258C');
    }
  }
}

void error_histogram(int during_learning) {
  uint16_t counts[ERROR_RANGES];
  count_error_ranges(counts, during_learning);
  if (!during_learning) draw_histogram_labels();
  draw_histogram_bars(counts, model.cases.case_count);
}

// The table as text: the titles and the range lines without the bars, then
// the layer sizes, each line ended by a newline.
std::string error_summary_text() {
  uint16_t counts[ERROR_RANGES];
  count_error_ranges(counts, 0);
  const int n = model.cases.case_count > 0 ? model.cases.case_count : 1;
  std::string text = "     Error range         Count   Percent\n";
  char line[96];
  for (int b = 0; b < ERROR_RANGES; b++) {
    snprintf(line, sizeof line, "   %5.4f   %10.4f   %4d     %6.2f\n", (double)range_lower[b],
             (double)range_upper[b], counts[b], (double)error_range_percent(counts[b], n));
    text += line;
  }
  snprintf(line, sizeof line, "  Input nodes: %d     Hidden nodes: %d     Output nodes: %d\n",
           model.layer_units[0] - 1, model.layer_units[1] - 1, model.layer_units[2] - 1);
  return text + line;
}

void redraw_learning_histogram() {
  uint16_t counts[ERROR_RANGES];
  count_error_ranges(counts, 1);
  draw_histogram_labels();
  draw_histogram_bars(counts, model.cases.case_count);
}

LearningStatus current_learning_status() {
  LearningStatus s;
  s.events = model.net.learning_events;
  s.seconds = (int32_t)((uint32_t)model.net.learning_seconds + (uint32_t)learning_clock.pending_seconds);
  s.oversize = model.cases.oversize;
  s.case_number = (int64_t)model.cases.segment_first + model.cases.segment_position;
  return s;
}

void show_status_of(const LearningStatus& s) {
  char text[120];
  int n = snprintf(text, sizeof text, "Learning events completed: %ld", (long)s.events);
  if (s.seconds > 0)
    n += snprintf(text + n, sizeof text - n, ",  elapsed time: %03d:%02d:%02d", s.seconds / 3600,
                  s.seconds % 3600 / 60, s.seconds % 60);
  if (s.oversize) snprintf(text + n, sizeof text - n, ",  case: %ld", (long)s.case_number);
  show_message(text);
}

void show_learning_status() { show_status_of(current_learning_status()); }

void show_error_summary(Panel* panel) {
  show_learning_status();
  show_key_line("Esc - menu");
  draw_panel(panel);
  error_histogram(0);
  wait_key(0);
}

// Nine errors a line of 72 cells, 20 lines a page.
void show_case_errors(Panel* panel) {
  show_learning_status();
  show_key_line("Esc - menu    Enter - display more");
  draw_panel(panel);
  con_goto(1, 1);
  int column = 0, line = 0;
  for (int i = 0; i < model.cases.case_count; i++) {
    float e = model.net.case_error[i];
    if (e > LISTED_ERROR_LIMIT) e = LISTED_ERROR_LIMIT;
    con_printf(" %6.5f", (double)e);
    if (++column < 9) continue;
    column = 0;
    con_puts("\n\r");
    if (++line < 20) continue;
    line = 0;
    if (wait_key(1) == K_ESC) return;
    redraw_list(panel);
    con_goto(1, 1);
  }
  show_key_line("Esc - menu");
  wait_key(0);
}
