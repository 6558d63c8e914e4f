// Screen, Panels and colours: frames and titles, the colour rules of the
// five adaptor settings, the message and key lines, the video settings.
#include <gtest/gtest.h>

#include <cstring>

#include "files/setup_file.h"
#include "platform/console.h"
#include "shell/state.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace {

// The Panels, `hardware` and `video` are globals that tests change in place, so each test relies
// on this reset to start from known values whatever ran before it.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
};

// Selects `adaptor` (one of the video adaptor settings) and applies it.
void use_adaptor(int adaptor) {
  // Only the adaptor range is cleared, so the RAM or BIOS and printer choices survive. A leftover
  // adaptor would matter: with both HW_MONO and HW_CO80 set, the colour mode is the one applied.
  // The loop needs the adaptor constants to be consecutive.
  for (int i = HW_MONO; i <= HW_CO80; i++) hardware.selected[i] = 0;
  hardware.selected[adaptor] = 1;
  apply_hardware_factors();
}

// Coordinates are screen cells counted from 1, with all four borders inclusive; `title_column` is
// where the title's first character, its leading space, must land.
struct TitleCase {
  Panel* panel;
  int left, top, right, bottom;
  const char* title;
  int title_column;
};

// Every Panel's frame and title as drawn. Columns come from
// left + (right - left - length + 1) / 2.
TEST_F(ScreenTest, EveryPanelDrawsItsFrameAndCentredTitle) {
  // The binary variant lists 8 network factors instead of 10, so its frame ends two rows higher.
  const int factors_bottom = is_binary ? 16 : 18;
  // Main menu, for example: the title has 19 characters, so 6 + (75 - 6 - 19 + 1) / 2 = 6 + 51 / 2
  // = 6 + 25 = 31, the half being dropped.
  const TitleCase cases[] = {
      {&main_menu_panel, 6, 3, 75, 16, " Main Menu Options ", 31},
      {&editors_panel, 1, 2, 80, 24, " ", 40},
      {&network_factors_panel, 4, 5, 76, factors_bottom, " Network Factors ", 32},
      {&advanced_panel, 17, 9, 77, 23, " Advanced Options ", 38},
      {&summary_panel, 5, 5, 75, 20, " Summary of Learning Error Factors ", 23},
      {&error_factors_panel, 1, 2, 80, 24, " Learning Error Factors ", 29},
      {&matching_panel, 20, 2, 70, 24, " Cases with Matching Characteristics ", 27},
      {&hardware_panel, 5, 5, 60, 24, " Hardware System Factors ", 20},
      {&help_panel, 2, 2, 79, 24, " Help ", 38},
      {&error_box_panel, 10, 8, 70, 15, " ERROR ", 37},
      {&warning_box_panel, 10, 8, 70, 15, " WARNING ", 36},
      {&problems_panel, 30, 4, 50, 23, " Problems ", 35},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Drawing leaves the Panel's interior as the window. Without going back to the whole screen
    // first, con_clear would blank only that interior and the previous frame would stay visible.
    reset_screen();
    con_clear();
    draw_panel(c.panel);
    EXPECT_EQ(cells_text(c.left, c.top, 1), "╔");
    EXPECT_EQ(cells_text(c.right, c.top, 1), "╗");
    EXPECT_EQ(cells_text(c.left, c.bottom, 1), "╚");
    EXPECT_EQ(cells_text(c.right, c.bottom, 1), "╝");
    EXPECT_EQ(cells_text(c.left, c.top + 1, 1), "║");
    EXPECT_EQ(cells_text(c.right, c.bottom - 1, 1), "║");
    EXPECT_EQ(cells_text(c.left + 1, c.bottom, 1), "═");
    EXPECT_EQ(cells_text(c.right - 1, c.bottom, 1), "═");
    // strlen counts bytes, which equals cells here because the titles are plain ASCII; the frame
    // characters take several bytes for one cell.
    int length = (int)std::strlen(c.title);
    EXPECT_EQ(cells_text(c.title_column, c.top, length), c.title);
    // Border cells directly before and after the title prove that it is neither shifted nor
    // padded.
    EXPECT_EQ(cells_text(c.title_column - 1, c.top, 1), "═");
    EXPECT_EQ(cells_text(c.title_column + length, c.top, 1), "═");
  }
}

TEST_F(ScreenTest, TitlePanelHasAnEmptyTitle) {
  draw_panel(&title_panel);
  std::string edge;
  // 55 border cells plus the two corners make the 57 columns from 12 to 68, so an empty title must
  // leave no gap.
  for (int i = 0; i < 55; i++) edge += "═";
  EXPECT_EQ(cells_text(12, 5, 57), "╔" + edge + "╗");
}

TEST_F(ScreenTest, TitleWiderThanFrameStartsLeftOfIt) {
  // -5 / 2 truncates toward zero to -2, hence column 8; rounding downwards would give 7.
  draw_frame(10, 5, 14, 8, 0, 7, "ABCDEFGHIJ");  // 10 + (4 - 10 + 1) / 2 = 8
  EXPECT_EQ(cells_text(8, 5, 10), "ABCDEFGHIJ");
}

TEST_F(ScreenTest, FrameIsDrawnInHighVideoAndLeavesTheWholeScreenAsWindow) {
  draw_frame(3, 3, 20, 10, 1, 4, " T ");
  // High video adds 8 to the frame colour: 4 becomes 12.
  EXPECT_EQ(attr_at(3, 3), attr_of(12, 1));   // red in high video on blue
  // The title starts at 3 + (17 - 3 + 1) / 2 = 10, so column 11 holds the T.
  EXPECT_EQ(attr_at(11, 3), attr_of(12, 1));  // the title too
  // con_goto counts from the window's corner, so row 25 can be reached only if the window is the
  // whole screen.
  con_goto(1, 25);
  EXPECT_EQ(con_where_y(), 25);
}

TEST_F(ScreenTest, PanelInteriorIsTheWindowAfterDrawing) {
  draw_panel(&summary_panel);
  // No con_goto is needed: the cursor starts in the interior's first cell, one right of and one
  // below the frame corner at (5, 5).
  con_puts("x");
  EXPECT_EQ(cells_text(6, 6, 1), "x");
  EXPECT_EQ(background_at(6, 6), 2u);
  EXPECT_EQ(background_at(74, 19), 2u);
  EXPECT_EQ(background_at(76, 19), 0u);
}

TEST_F(ScreenTest, EnterPanelWritesIntoADrawnPanelWithoutDrawing) {
  draw_panel(&summary_panel);
  con_puts("abc");
  // With the window back to the whole screen, enter_panel has to restore the Panel's window and
  // colours itself. The surviving "abc" shows that it does not clear, and (1, 2) in the window is
  // (6, 7) on the screen.
  reset_screen();
  enter_panel(&summary_panel);
  con_goto(1, 2);
  con_puts("z");
  EXPECT_EQ(cells_text(6, 6, 3), "abc");
  EXPECT_EQ(cells_text(6, 7, 1), "z");
  EXPECT_EQ(attr_at(6, 7), attr_of(15, 2));
}

// Colour mode copies a Panel's colours; every other adaptor draws black
// interiors with grey frames and text, keeping only the emphasis colour.
TEST_F(ScreenTest, NonColourAdaptorsDrawGreyOnBlack) {
  const int adaptors[] = {HW_MONO, HW_BW80, HW_BWRH, HW_BWRV};
  for (int adaptor : adaptors) {
    SCOPED_TRACE(adaptor);
    use_adaptor(adaptor);
    draw_panel(&help_panel);
    EXPECT_EQ(help_panel.eff_background, 0);
    EXPECT_EQ(help_panel.eff_frame, 7);
    EXPECT_EQ(help_panel.eff_text, 7);
    EXPECT_EQ(help_panel.emphasis_colour, 14);
    EXPECT_EQ(attr_at(2, 2), attr_of(15, 0));
    EXPECT_EQ(background_at(40, 12), 0u);
  }
  // Drawing the same Panel again in colour shows that the grey drawings changed only the `eff_`
  // fields, which are worked out anew from the Panel's own colours.
  use_adaptor(HW_CO80);
  draw_panel(&help_panel);
  EXPECT_EQ(help_panel.eff_background, 2);
  EXPECT_EQ(attr_at(2, 2), attr_of(14, 2));
  EXPECT_EQ(background_at(40, 12), 2u);
}

struct ColourCase {
  int adaptor;
  const char* name;
  unsigned normal;      // attribute of a plain line's text
  unsigned marked;      // a marked line on the hardware Panel
  unsigned marked_net;  // a marked line on the network factors Panel
};

// Lines drawn by the list: plain, marked (hardware Panel and network
// factors Panel); the reverse-video exception is the hardware Panel's.
TEST_F(ScreenTest, ColourRulesOfTheFiveAdaptors) {
  // BWRH swaps the brightness, so plain lines are bright and marked ones dim. BWRV turns a marked
  // hardware line black on grey, but a marked network factor is merely bright.
  const ColourCase cases[] = {
      {HW_CO80, "CO80", attr_of(7, 0), attr_of(15, 0), attr_of(15, 0)},
      {HW_BW80, "BW80", attr_of(7, 0), attr_of(15, 0), attr_of(15, 0)},
      {HW_MONO, "MONO", attr_of(7, 0), attr_of(15, 0), attr_of(15, 0)},
      {HW_BWRH, "BWRH", attr_of(15, 0), attr_of(7, 0), attr_of(7, 0)},
      {HW_BWRV, "BWRV", attr_of(7, 0), attr_of(0, 7), attr_of(15, 0)},
  };
  static const char* const labels[10] = {"a0", "a1", "a2", "a3", "a4",
                                         "a5", "a6", "a7", "a8", "a9"};
  uint8_t net_marks[10] = {0, 0, 1};
  float values[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    use_adaptor(c.adaptor);
    EXPECT_EQ(hardware.selected[c.adaptor], 1);
    // Hardware Panel: the adaptor line (marked) and line 0 (BIOS, not selected).
    hardware_panel.current = 14;
    draw_panel(&hardware_panel);
    int plain_row = 7, marked_row = 7 + c.adaptor;
    EXPECT_EQ(attr_at(8, plain_row), c.normal);
    EXPECT_EQ(attr_at(8, marked_row), c.marked);
    // Network factors Panel: line 2 marked.
    network_factors_panel.items = labels;
    network_factors_panel.item_marks = net_marks;
    network_factors_panel.item_values = values;
    network_factors_panel.current = 7;
    draw_panel(&network_factors_panel);
    int label_column = 19;  // the label follows the value column either way
    EXPECT_EQ(cells_text(label_column, 9, 2), "a2");
    EXPECT_EQ(attr_at(label_column, 9), c.marked_net);
    EXPECT_EQ(attr_at(label_column, 8), c.normal);
  }
}

// Colour mode paints the current line in the bar colour; the other modes
// mark it with the pointer in column 2 of the interior.
TEST_F(ScreenTest, CurrentLineIsBarOrPointer) {
  hardware_panel.current = 1;
  draw_panel(&hardware_panel);
  EXPECT_EQ(background_at(6, 8), 5u);
  EXPECT_EQ(background_at(59, 8), 5u);
  EXPECT_EQ(cells_text(7, 8, 1), " ");
  EXPECT_EQ(background_at(6, 7), 0u);

  use_adaptor(HW_BW80);
  draw_panel(&hardware_panel);
  EXPECT_EQ(background_at(6, 8), 0u);
  EXPECT_EQ(cells_text(7, 8, 1), "►");
  EXPECT_EQ(attr_at(7, 8), attr_of(15, 0));
  EXPECT_EQ(cells_text(7, 7, 1), " ");
}

// A terminal without colours is drawn as on a monochrome adaptor, with the
// pointer on the current line; the setting chosen stays as it was.
TEST_F(ScreenTest, TerminalWithoutColoursIsDrawnAsMonochrome) {
  // The colour count is set before the adaptor is applied, so that mode 7 comes out where HW_CO80
  // otherwise gives 3.
  console_headless_colours(0);
  use_adaptor(HW_CO80);
  EXPECT_EQ(video.video_mode, 7);
  EXPECT_EQ(hardware.selected[HW_CO80], 1);
  hardware_panel.current = 1;
  draw_panel(&hardware_panel);
  EXPECT_EQ(background_at(6, 8), 0u);
  EXPECT_EQ(cells_text(7, 8, 1), "►");
}

TEST_F(ScreenTest, PointerOnAMarkedLineInReverseVideoIsReversed) {
  use_adaptor(HW_BWRV);
  // use_adaptor leaves the RAM choice alone, so this line is both marked and current, and the
  // pointer must take the mark's black on grey.
  hardware_panel.current = HW_RAM;  // selected by default
  draw_panel(&hardware_panel);
  EXPECT_EQ(cells_text(7, 8, 1), "►");
  EXPECT_EQ(attr_at(7, 8), attr_of(0, 7));
}

TEST_F(ScreenTest, MessageLineStaysTheWindowForWritingOn) {
  show_message("Enter new factor: ");
  EXPECT_EQ(cells_text(1, 1, 18), "Enter new factor: ");
  // The prompt fills 18 columns, so typing continues at 19 in the same window and colours. The
  // grey reaches column 80, beyond the text.
  EXPECT_EQ(con_where_x(), 19);
  con_puts("12");
  EXPECT_EQ(cells_text(19, 1, 2), "12");
  EXPECT_EQ(attr_at(19, 1), attr_of(0, 7));
  EXPECT_EQ(attr_at(80, 1), attr_of(0, 7));
  show_message("");
  EXPECT_EQ(screen_row(1), std::string(80, ' '));
}

TEST_F(ScreenTest, KeyLineIsBlackOnGreyAndRemembersThePreviousOne) {
  show_key_line("Esc - menu");
  EXPECT_EQ(cells_text(1, 25, 11), "Esc - menu ");
  EXPECT_EQ(attr_at(1, 25), attr_of(0, 7));
  EXPECT_EQ(attr_at(80, 25), attr_of(0, 7));
  show_key_line("\u2191\u2193 - scroll");
  // The arrows take three bytes each but one cell, so this is 11 cells and 15 bytes; the line must
  // be measured in cells.
  EXPECT_EQ(cells_text(1, 25, 11), "↑↓ - scroll");
  EXPECT_STREQ(video.key_line, "\u2191\u2193 - scroll");
  EXPECT_STREQ(video.previous_key_line, "Esc - menu");
  // The screen is reset afterwards: whole window, grey on black in high video.
  EXPECT_EQ(con_attribute(), attr_of(15, 0));
  con_goto(1, 2);
  EXPECT_EQ(con_where_y(), 2);
  // A null text blanks the row instead of leaving the old keys visible.
  show_key_line(nullptr);
  EXPECT_EQ(screen_row(25), std::string(80, ' '));
}

TEST_F(ScreenTest, FullWidthLinesKeepTheirText) {
  std::string wide(90, 'k');
  show_key_line(wide.c_str());
  // The text is longer than the 80-column row; the check ends at column 79 and leaves open what
  // column 80 holds.
  EXPECT_EQ(cells_text(1, 25, 79), std::string(79, 'k'));
  show_message(wide.c_str());
  EXPECT_EQ(cells_text(1, 1, 79), std::string(79, 'k'));
}

TEST_F(ScreenTest, BatchRunDrawsNoLines) {
  video.no_screen = 1;
  show_key_line("Esc - menu");
  show_message("hello");
  EXPECT_EQ(screen_row(25), std::string(80, ' '));
  EXPECT_EQ(screen_row(1), std::string(80, ' '));
  // The key line is not even remembered, so the batch test comes before any bookkeeping as well as
  // before the drawing.
  EXPECT_EQ(video.key_line, nullptr);
}

struct HardwareCase {
  std::vector<int> selected;
  int mode, reverse_highlight, reverse_video, direct;
  const char* printer;
};

TEST_F(ScreenTest, HardwareFactorsBecomeVideoSettings) {
  // The order inside `selected` has no effect because it only sets flags: in the last row LPT2
  // beats COM1 although COM1 is listed after it.
  const HardwareCase cases[] = {
      {{HW_RAM, HW_CO80, HW_LPT1}, 3, 0, 0, 1, "LPT1"},
      {{HW_BIOS, HW_MONO, HW_COM2}, 7, 0, 0, 0, "COM2"},
      {{HW_RAM, HW_BW80, HW_LPT3}, 2, 0, 0, 1, "LPT3"},
      {{HW_RAM, HW_BWRH, HW_COM1}, 2, 1, 0, 1, "COM1"},
      {{HW_RAM, HW_BWRV, HW_COM3}, 2, 0, 1, 1, "COM3"},
      {{HW_RAM, HW_MONO, HW_CO80, HW_LPT2, HW_COM1}, 3, 0, 0, 1, "LPT2"},  // later settings win
  };
  for (const HardwareCase& c : cases) {
    reset_program_state();
    // Unlike use_adaptor, this clears every setting, so no default RAM or printer choice can slip
    // into a case.
    std::memset(hardware.selected, 0, sizeof hardware.selected);
    for (int s : c.selected) hardware.selected[s] = 1;
    video.reverse_video = video.reverse_highlight = 1;  // cleared by every apply
    apply_hardware_factors();
    EXPECT_EQ(video.video_mode, c.mode);
    EXPECT_EQ(con_text_mode_now(), c.mode);
    EXPECT_EQ(video.reverse_highlight, c.reverse_highlight);
    EXPECT_EQ(video.reverse_video, c.reverse_video);
    EXPECT_EQ(video.direct_video, c.direct);
    EXPECT_STREQ(video.printer_device, c.printer);
    // Applying the settings leaves this same cursor shape in every text mode.
    EXPECT_EQ(con_cursor_shape(), 0x2000);
  }
}

TEST_F(ScreenTest, CursorShapesFollowTheTextMode) {
  use_adaptor(HW_MONO);
  measure_cursor_shapes();
  EXPECT_EQ(video.normal_cursor_shape, 0x0A0C);
  EXPECT_EQ(video.insert_cursor_shape, 0x090C);
  set_insert_cursor(1);
  EXPECT_EQ(con_cursor_shape(), 0x090C);
  use_adaptor(HW_BW80);
  // The shapes are measured again after each mode change, since `video` would otherwise keep those
  // of the previous mode. In both modes the insert shape's high byte is one below the normal
  // shape's.
  measure_cursor_shapes();
  EXPECT_EQ(video.normal_cursor_shape, 0x0607);
  EXPECT_EQ(video.insert_cursor_shape, 0x0507);
  set_insert_cursor(0);
  EXPECT_EQ(con_cursor_shape(), 0x0607);
}

TEST_F(ScreenTest, ClearRowsBlanksFullWidthInBlack) {
  con_text_background(3);
  con_clear();
  // Both row numbers are inclusive: rows 2 and 24 turn black while rows 1 and 25 keep background
  // 3.
  clear_rows(2, 24);
  EXPECT_EQ(background_at(1, 2), 0u);
  EXPECT_EQ(background_at(80, 24), 0u);
  EXPECT_EQ(background_at(1, 1), 3u);
  EXPECT_EQ(background_at(1, 25), 3u);
}

TEST_F(ScreenTest, ResetPutsPanelsBackInTheirFirstState) {
  main_menu_panel.current = 7;
  editors_panel.item_count = 3;
  editors_panel.title = " x ";
  editors_panel.value_width = 12;
  reset_screen_state();
  EXPECT_EQ(main_menu_panel.current, 0);
  EXPECT_EQ(editors_panel.item_count, 23);
  EXPECT_STREQ(editors_panel.title, " ");
  // These editor defaults depend on the variant, so the reset has to choose them again rather than
  // restore one fixed set.
  EXPECT_EQ(editors_panel.value_width, is_binary ? 4 : 8);
  EXPECT_EQ(editors_panel.key_mode, is_binary ? 2 : 1);
  EXPECT_EQ(editors_panel.show_values, is_binary ? 0 : 1);
  EXPECT_EQ(editors_panel.graph_capable, is_binary ? 0 : 1);
  EXPECT_EQ(network_factors_panel.item_count, is_binary ? 8 : 10);
  // This compares addresses: the Panel reads the settings array itself, so a changed setting shows
  // at the next drawing without being copied.
  EXPECT_EQ(hardware_panel.item_marks, hardware.selected);
}

}  // namespace
