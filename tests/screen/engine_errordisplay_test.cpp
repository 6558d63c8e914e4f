// The error histogram, the learning status line and the two error screens,
// drawn through the headless console.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/config.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "problem/config.h"
#include "problem/fixed.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "screens/learning_screen.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "velnor_test.h"

namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xC0 | (c >> 6));
    s += (char)(0x80 | (c & 0x3F));
  } else {
    s += (char)(0xE0 | (c >> 12));
    s += (char)(0x80 | ((c >> 6) & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  }
  return s;
}

// Screen cells from column `from` to `to` of `row` as UTF-8.
std::string cells(int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; c++) s += utf8(con_cell(c, row).ch);
  return s;
}

// Line `line` of the summary window's interior (columns 6..74, lines from row 6).
std::string summary_line(int line) { return cells(5 + line, 6, 74); }

// The bar part of range b's line, from the count field to the closing frame line.
std::string bar_of(int b) { return cells(5 + b + 4, 5 + 28, 5 + 67); }

std::string expected_bar(const char* count_and_percent, int blocks, bool half) {
  std::string s = count_and_percent;
  s += "   \u2502";
  for (int i = 0; i < 20; i++) s += i < blocks ? "\u2588" : (i == 0 && half ? "\u258C" : " ");
  return s + "\u2502";
}

class ErrorDisplay : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }

  // A network of 2-3-1 units with n case positions, every error given.
  void cases_with_errors(const std::vector<float>& errors) {
    int n = (int)errors.size();
    config.max_cases = (int16_t)n;
    model.layer_units[0] = 3;
    model.layer_units[1] = 4;
    model.layer_units[2] = 2;
    ASSERT_EQ(allocate_model(2), 1);
    model.cases.case_count = (int16_t)n;
    for (int i = 0; i < n; i++) model.net.case_error[i] = errors[i];
  }

  void draw_summary() {
    draw_panel(&summary_panel);
    error_histogram(0);
  }
};

TEST_F(ErrorDisplay, ErrorRangesTakeTheFirstLowerBoundReached) {
  struct {
    float error;
    int range;
  } table[] = {{3.0f, 0},    {1.0001f, 0}, {1.0f, 1},     {0.5001f, 1},    {0.5f, 2},
               {0.1001f, 2}, {0.1f, 3},    {0.0051f, 6},  {0.005f, 7},     {0.0001f, 7},
               {0.00005f, 8}, {0.0f, 8},   {-0.001f, -1}, {std::nanf(""), -1}};
  for (auto& row : table) EXPECT_EQ(error_range_of(row.error), row.range) << row.error;
}

TEST_F(ErrorDisplay, FreshNetworkShowsEveryCaseInTheTopRange) {
  cases_with_errors(std::vector<float>(5, 3.0f));
  draw_summary();
  const std::string bars0 = "   5     100.00   \u2502" + std::string() + "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588"
                            "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2502";
  const std::string empty = "   0       0.00   \u2502                    \u2502";
  const char* bounds[9] = {"   1.0001   99999.0000", "   0.5001       1.0000", "   0.1001       0.5000",
                           "   0.0501       0.1000", "   0.0201       0.0500", "   0.0101       0.0200",
                           "   0.0051       0.0100", "   0.0001       0.0050", "   0.0000       0.0001"};
  std::string header = "       Error range         Count   Percent         Histogram";
  EXPECT_EQ(summary_line(2), header + std::string(69 - header.size(), ' '));
  std::string edge;
  for (int i = 0; i < 20; i++) edge += "\u2500";
  EXPECT_EQ(summary_line(3), std::string(45, ' ') + "\u250C" + edge + "\u2510  ");
  for (int b = 0; b < 9; b++) {
    EXPECT_EQ(cells(5 + b + 4, 6, 27), std::string(bounds[b])) << b;
    EXPECT_EQ(bar_of(b), b == 0 ? bars0 : empty) << b;
  }
  EXPECT_EQ(cells(18, 6, 28), std::string(23, ' '));
  EXPECT_EQ(cells(18, 51, 74), "\u2514" + edge + "\u2518  ");
  EXPECT_EQ(summary_line(14), "  Input nodes: 2     Hidden nodes: 3     Output nodes: 1" + std::string(13, ' '));
}

TEST_F(ErrorDisplay, CountsPercentsAndBarsPerRange) {
  cases_with_errors({0.00005f, 0.0001f, 0.3f, 2.0f});
  draw_summary();
  for (int b = 0; b < 9; b++) {
    bool hit = b == 8 || b == 7 || b == 2 || b == 0;
    EXPECT_EQ(bar_of(b), hit ? expected_bar("   1      25.00", 5, false) : expected_bar("   0       0.00", 0, false))
        << b;
  }
}

TEST_F(ErrorDisplay, BarTooShortForACellShowsAHalfBlock) {
  std::vector<float> errors(41, 0.0f);
  errors[7] = 2.0f;
  cases_with_errors(errors);
  draw_summary();
  EXPECT_EQ(bar_of(0), expected_bar("   1       2.44", 0, true));
  EXPECT_EQ(bar_of(8), expected_bar("  40      97.56", 20, false));

  reset_program_state();
  errors.pop_back();
  cases_with_errors(errors);
  draw_summary();
  EXPECT_EQ(bar_of(0), expected_bar("   1       2.50", 1, false));
  EXPECT_EQ(bar_of(8), expected_bar("  39      97.50", 20, false));
}

TEST_F(ErrorDisplay, DuringLearningOnlyTheBarColumnsChangeAndErrorsAreFixedPoint) {
  cases_with_errors({3.0f, 3.0f});
  draw_summary();
  con_window(6, 6, 74, 19);
  con_goto(3, 2);
  con_puts("#");  // a mark on the labels: an update must leave it
  model.net.fx.case_error[0] = to_fixed(0.3);
  model.net.fx.case_error[1] = to_fixed(0.00004);
  enter_panel(&summary_panel);
  error_histogram(1);
  EXPECT_EQ(cells(7, 8, 8), "#");
  EXPECT_EQ(bar_of(0), expected_bar("   0       0.00", 0, false));
  EXPECT_EQ(bar_of(2), expected_bar("   1      50.00", 10, false));
  EXPECT_EQ(bar_of(8), expected_bar("   1      50.00", 10, false));
}

TEST_F(ErrorDisplay, StatusLineShowsEventsTimeAndOversizeCase) {
  struct {
    int32_t events, seconds, pending;
    int16_t oversize;
    uint32_t first;
    int16_t position;
    const char* text;
  } table[] = {
      {0, 0, 0, 0, 0, 0, "Learning events completed: 0"},
      {1234, 3700, 25, 0, 0, 0, "Learning events completed: 1234,  elapsed time: 001:02:05"},
      {50, 0, 59, 0, 0, 0, "Learning events completed: 50,  elapsed time: 000:00:59"},
      {350, 360000, 0, 0, 0, 0, "Learning events completed: 350,  elapsed time: 100:00:00"},
      {700, 0, 0, 1, 200, 17, "Learning events completed: 700,  case: 217"},
      {9, 1, 0, 1, 4000000000u, 0, "Learning events completed: 9,  elapsed time: 000:00:01,  case: 4000000000"},
  };
  for (auto& row : table) {
    model.net.learning_events = row.events;
    model.net.learning_seconds = row.seconds;
    learning_clock.pending_seconds = row.pending;
    model.cases.oversize = row.oversize;
    model.cases.segment_first = row.first;
    model.cases.segment_position = row.position;
    show_learning_status();
    std::string line = screen_row(1);
    EXPECT_EQ(line.substr(0, strlen(row.text)), row.text);
    EXPECT_EQ(line.find_first_not_of(' ', strlen(row.text)), std::string::npos) << row.text;
  }
  learning_clock.pending_seconds = 0;
}

TEST_F(ErrorDisplay, SummaryScreenWaitsForEscOnly) {
  cases_with_errors({0.3f, 0.3f, 3.0f});
  model.net.learning_events = 77;
  kb_script_text("\r\x1b");
  show_error_summary(&summary_panel);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(screen_row(25).substr(0, 11), "Esc - menu ");
  EXPECT_EQ(screen_row(1).substr(0, 30), "Learning events completed: 77 ");
  EXPECT_EQ(bar_of(2), expected_bar("   2      66.67", 13, false));
  EXPECT_EQ(bar_of(0), expected_bar("   1      33.33", 7, false));
}

// Line `line` of the error list's interior (columns 2..79 from row 3).
std::string list_line(int line) { return cells(2 + line, 2, 79); }

TEST_F(ErrorDisplay, CaseErrorsListNineALineLimitedToThree) {
  std::vector<float> errors(10, 0.0f);
  errors[0] = 0.12345f;
  errors[1] = 5.5f;
  errors[8] = 3.0f;
  errors[9] = 0.5f;
  cases_with_errors(errors);
  kb_script_text("\x1b");
  show_case_errors(&error_factors_panel);
  EXPECT_EQ(list_line(1), " 0.12345 3.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 3.00000      ");
  EXPECT_EQ(list_line(2), " 0.50000" + std::string(70, ' '));
  EXPECT_EQ(screen_row(25).substr(0, 11), "Esc - menu ");
}

TEST_F(ErrorDisplay, CaseErrorsWaitAfterEveryTwentyLines) {
  // 180 errors fill 20 lines exactly: one wait, then an empty page.
  cases_with_errors(std::vector<float>(180, 0.25f));
  kb_script_text("\r\x1b");
  show_case_errors(&error_factors_panel);
  EXPECT_EQ(kb_script_left(), 0);
  for (int line = 1; line <= 21; line++) EXPECT_EQ(list_line(line), std::string(78, ' ')) << line;
  EXPECT_EQ(screen_row(25).substr(0, 12), "Esc - menu  ");

  // The 181st error starts the second page.
  reset_program_state();
  std::vector<float> errors(181, 0.25f);
  errors[180] = 1.5f;
  cases_with_errors(errors);
  kb_script_text("\r\x1b");
  show_case_errors(&error_factors_panel);
  EXPECT_EQ(list_line(1).substr(0, 9), " 1.50000 ");
  EXPECT_EQ(list_line(2), std::string(78, ' '));

  // Esc at the page wait leaves at once, the first page still shown.
  reset_program_state();
  cases_with_errors(std::vector<float>(200, 0.25f));
  kb_script_text("\x1b");
  show_case_errors(&error_factors_panel);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(list_line(20).substr(0, 16), " 0.25000 0.25000");
  EXPECT_EQ(screen_row(25).substr(0, 34), "Esc - menu    Enter - display more");
}

}  // namespace
