// Learning error statistics: the histogram, the status line and the two
// advanced-options screens.
#pragma once
#include <cstdint>
#include <string>
struct Panel;

// Draws (during_learning 0: frame, labels, bounds and bars, errors read as
// reals) or updates (1: count, percent and bar columns only, errors read as
// fixed point) the error histogram in the summary window's interior.
void error_histogram(int during_learning);
// Draws the whole histogram, labels included, from the fixed-point errors of
// a learning run in progress (after a box covered the window).
void redraw_learning_histogram();
// Writes the status line of the learning counters on the message line.
void show_learning_status();
// "Display summary of learning error factors": histogram until Esc.
void show_error_summary(Panel* panel);
// "Display learning error factors": every case error, 20 lines a page.
void show_case_errors(Panel* panel);

// --- Pieces the learning run screen draws with ------------------------------

inline constexpr int ERROR_RANGES = 9;

// The error range (0..8) whose lower bound e reaches first, or -1 when e is
// below every bound (a negative or undefined value).
int error_range_of(float e);

// Counts the cases of each error range (errors read as fixed point when
// during_learning is 1).
void count_error_ranges(uint16_t counts[ERROR_RANGES], int during_learning);
// The per cent of `case_count` (at least 1) that `count` makes, as the
// histogram shows it.
float error_range_percent(uint16_t count, int case_count);
// The summary as plain text lines: titles, the nine ranges with their counts
// and per cents (errors read as reals), and the layer sizes.
std::string error_summary_text();

// Rewrites the count, percent and bar columns for the counts of the nine
// ranges over `case_count` cases (at least 1).
void draw_histogram_bars(const uint16_t counts[ERROR_RANGES], int case_count);

// The figures of the status line, taken at one moment.
struct LearningStatus {
  int32_t events;        // learning_events
  int32_t seconds;       // learning_seconds + pending_seconds; 0 shows no time
  int16_t oversize;      // the case number is shown
  int64_t case_number;   // segment_first + segment_position
};
LearningStatus current_learning_status();
void show_status_of(const LearningStatus& status);
