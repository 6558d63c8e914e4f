// The screen model and the headless backend: PC console writing rules
// inside windows, attributes, characters, cursor shapes, the key script.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    console_open_headless();
    kb_script_clear();
    sound_reset_count();
  }
  // The whole screen filled with '.', so that writes outside a window show.
  static void fill_dots() {
    con_window(1, 1, 80, 25);
    for (int i = 0; i < 80 * 25 - 1; i++) con_putch('.');
    con_goto(80, 25);
  }
  static std::string row(int r) { return con_row_text(r); }
  static std::string cells(int row, int from, int to) { return con_text(row, from, to); }
};

TEST_F(Console, WrapsAtTheWindowEdgeAndScrollsWhenTheLastCellIsWritten) {
  fill_dots();
  con_window(10, 5, 14, 7);  // 5 columns, 3 rows
  con_clear();
  con_puts("ABCDEFGHIJ");
  EXPECT_EQ(cells(5, 9, 15), ".ABCDE.");
  EXPECT_EQ(cells(6, 9, 15), ".FGHIJ.");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 3);
  con_puts("KLMN");
  EXPECT_EQ(cells(7, 9, 15), ".KLMN .");
  con_putch('O');  // the bottom row's last cell: the window scrolls at once
  EXPECT_EQ(cells(5, 9, 15), ".FGHIJ.");
  EXPECT_EQ(cells(6, 9, 15), ".KLMNO.");
  EXPECT_EQ(cells(7, 9, 15), ".     .");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 3);
  EXPECT_EQ(cells(4, 9, 15), ".......");
  EXPECT_EQ(cells(8, 9, 15), ".......");
}

TEST_F(Console, LineFeedKeepsTheColumnAndCarriageReturnGoesToTheWindowStart) {
  con_window(5, 2, 20, 4);
  con_puts("ab\ncd");
  EXPECT_EQ(cells(2, 5, 10), "ab    ");
  EXPECT_EQ(cells(3, 5, 10), "  cd  ");
  con_puts("\n\rline3");
  EXPECT_EQ(cells(4, 5, 10), "line3 ");
  EXPECT_EQ(con_where_x(), 6);
  con_puts("\n\rnext");  // a line feed on the bottom row scrolls
  EXPECT_EQ(cells(2, 5, 10), "  cd  ");
  EXPECT_EQ(cells(3, 5, 10), "line3 ");
  EXPECT_EQ(cells(4, 5, 10), "next  ");
  con_puts("\r\bX\b\bY");  // backspace stops at the window's left edge
  EXPECT_EQ(cells(4, 5, 10), "Yext  ");
}

TEST_F(Console, CursorPositionsAreWindowRelativeAndOutsidePositionsIgnored) {
  con_window(11, 6, 30, 10);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  con_goto(20, 5);
  EXPECT_EQ(con_where_x(), 20);
  EXPECT_EQ(con_where_y(), 5);
  con_goto(21, 1);  // one column past the right edge
  con_goto(1, 6);
  con_goto(0, 1);
  EXPECT_EQ(con_where_x(), 20);
  EXPECT_EQ(con_where_y(), 5);
  con_putch('#');  // the window's last cell: the window scrolls up
  EXPECT_EQ(con_cell(30, 9).ch, U'#');
  con_window(0, 1, 80, 25);  // does not fit: ignored, window and cursor kept
  con_window(5, 5, 4, 6);
  con_window(1, 1, 81, 25);
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 5);
  con_goto(1, 1);
  con_putch('*');
  EXPECT_EQ(con_cell(11, 6).ch, U'*');
}

TEST_F(Console, ClearingUsesTheBackgroundInForce) {
  fill_dots();
  con_window(3, 3, 6, 4);
  con_text_background(1);
  con_text_color(14);
  con_clear();
  EXPECT_EQ(cells(3, 2, 7), ".    .");
  EXPECT_EQ(con_cell(3, 3).attr, 0x1E);
  EXPECT_EQ(con_cell(2, 3).attr, 0x07);
  con_puts("ab");
  con_goto(2, 2);
  con_puts("xy");
  con_goto(2, 2);
  con_text_background(4);
  con_clear_to_eol();
  EXPECT_EQ(cells(4, 3, 6), "    ");
  EXPECT_EQ(con_cell(4, 4).attr, 0x4E);
  EXPECT_EQ(con_cell(3, 4).attr, 0x1E);
  EXPECT_EQ(con_where_x(), 2);
}

TEST_F(Console, InsertAndDeleteLineMoveOnlyTheWindowRowsBelowTheCursor) {
  fill_dots();
  con_window(2, 2, 5, 5);
  con_clear();
  con_puts("111122223333");
  con_goto(1, 4);
  con_puts("444");  // not the last cell, which would scroll
  con_goto(3, 2);
  con_text_background(2);
  con_insert_line();
  EXPECT_EQ(cells(2, 1, 6), ".1111.");
  EXPECT_EQ(cells(3, 1, 6), ".    .");
  EXPECT_EQ(cells(4, 1, 6), ".2222.");
  EXPECT_EQ(cells(5, 1, 6), ".3333.");
  EXPECT_EQ(cells(6, 1, 6), "......");
  EXPECT_EQ(con_cell(2, 3).attr, 0x27);
  con_goto(1, 1);
  con_delete_line();
  EXPECT_EQ(cells(2, 1, 6), ".    .");
  EXPECT_EQ(cells(3, 1, 6), ".2222.");
  EXPECT_EQ(cells(4, 1, 6), ".3333.");
  EXPECT_EQ(cells(5, 1, 6), ".    .");
  EXPECT_EQ(con_cell(2, 5).attr, 0x27);
}

TEST_F(Console, HighAndLowVideoSetAndClearTheIntensityBit) {
  struct Step {
    void (*apply)();
    uint8_t attr;
  };
  const Step steps[] = {
      {[] { con_text_color(4); }, 0x04},       // red on black
      {[] { con_high_video(); }, 0x0C},        // light red
      {[] { con_text_background(1); }, 0x1C},  // the foreground is kept
      {[] { con_low_video(); }, 0x14},
      {[] { con_text_color(15); }, 0x1F},      // the background is kept
      {[] { con_low_video(); }, 0x17},
      {[] { con_text_color(2 + 128); }, 0x92},  // blink
      {[] { con_text_background(9); }, 0x92},  // only 0..7: 9 is 1
      {[] { con_text_color(8); con_low_video(); }, 0x10},
  };
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(con_attribute(), step.attr);
  }
  con_putch('x');
  EXPECT_EQ(con_cell(1, 1).attr, 0x10);
}

TEST_F(Console, FrameAndBlockCharactersRoundTripAsUnicode) {
  const char* text = "╔═╗║╚╝─│┌┐└┘█▌►↑↓→←";
  con_puts(text);
  EXPECT_EQ(con_cell(1, 1).ch, U'╔');
  EXPECT_EQ(con_cell(2, 1).ch, U'═');
  EXPECT_EQ(con_cell(15, 1).ch, U'►');
  EXPECT_EQ(con_cell(19, 1).ch, U'←');
  EXPECT_EQ(row(1).substr(0, strlen(text)), text);
  EXPECT_EQ(row(1).size(), strlen(text) + 80 - 19);
  EXPECT_EQ(cells(1, 14, 16), "▌►↑");
  EXPECT_EQ(cells(1, 79, 99), "  ");
}

TEST_F(Console, CodePageBytesAndControlCodesShowTheirPcGlyphs) {
  // CP437 bytes that form no UTF-8 sequence (a pair like CD BA would be
  // U+037A), é in UTF-8, then a sequence cut short.
  con_puts("\xC9\xCD\xCD x\xC3\xA9y\xDB \xE2\x82");
  EXPECT_EQ(row(1).substr(0, 9), "╔══");
  EXPECT_EQ(con_cell(6, 1).ch, U'é');
  EXPECT_EQ(con_cell(8, 1).ch, U'█');
  EXPECT_EQ(con_cell(10, 1).ch, U'Γ');  // 0xE2 alone
  EXPECT_EQ(con_cell(11, 1).ch, U'é');  // 0x82 alone
  con_goto(1, 2);
  con_putch(0x10);
  con_putch(0x18);
  con_putch('\t');
  con_putch(0x110000);
  EXPECT_EQ(row(2).substr(0, 12), "►↑○\uFFFD");
  EXPECT_EQ(con_cp437(0xC9), U'╔');
  EXPECT_EQ(con_cp437(0xDD), U'▌');
  EXPECT_EQ(con_cp437('A'), U'A');
}

TEST_F(Console, FormattedTextLongerThanAnyBufferWrapsLikeStrings) {
  std::string long_text(1000, 'x');
  long_text += "END";
  EXPECT_EQ(con_printf("%s%d", long_text.c_str(), 42), 1005);
  // 1005 characters from (1, 1): 12 full rows and 45 characters on row 13.
  EXPECT_EQ(cells(13, 41, 46), "END42 ");
  EXPECT_EQ(con_where_x(), 46);
  EXPECT_EQ(con_where_y(), 13);
}

TEST_F(Console, CursorShapeDecidesVisibility) {
  struct Case {
    uint16_t shape;
    int visible;
  };
  const Case cases[] = {{0x0607, 1}, {0x0507, 1}, {0x0A0C, 1}, {0x2000, 0}, {0x3F00, 0}, {0x2607, 0}, {0x0000, 1}};
  EXPECT_EQ(con_cursor_shape(), 0x0607);
  for (const Case& c : cases) {
    con_set_cursor_shape(c.shape);
    EXPECT_EQ(con_cursor_shape(), c.shape);
    EXPECT_EQ(con_cursor_visible(), c.visible) << std::hex << c.shape;
  }
}

TEST_F(Console, TextModeResetsWindowAndColoursAndClearsButKeepsTheCursor) {
  con_set_cursor_shape(0x2000);
  con_window(5, 5, 10, 10);
  con_text_background(3);
  con_puts("hello");
  con_text_mode(7);
  EXPECT_EQ(con_text_mode_now(), 7);
  EXPECT_EQ(con_attribute(), 0x07);
  EXPECT_EQ(cells(5, 1, 10), "          ");
  EXPECT_EQ(con_cell(5, 5).attr, 0x07);
  EXPECT_EQ(con_cursor_shape(), 0x2000);
  con_goto(80, 25);
  EXPECT_EQ(con_where_x(), 80);
  con_text_mode(42);
  EXPECT_EQ(con_text_mode_now(), 3);
}

TEST_F(Console, RowTextOutsideTheScreenIsEmpty) {
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(26), "");
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(con_cell(81, 1).ch, U' ');
}

TEST_F(Console, ScriptPlaysKeysInOrder) {
  const int codes[] = {315, 328, 27};
  kb_script_text("a\r\n");
  kb_script(codes, 3);
  EXPECT_EQ(kb_script_left(), 6);
  EXPECT_EQ(kb_waiting(), 1);
  const int expected[] = {'a', 13, 13, 315, 328, 27};
  for (int code : expected) EXPECT_EQ(kb_read(), code);
  EXPECT_EQ(kb_waiting(), 0);
  EXPECT_EQ(kb_script_left(), 0);
}

TEST_F(Console, ReadingPastTheScriptEndAbortsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kb_script_text("x");
  EXPECT_EQ(kb_read(), 'x');
  con_puts("the screen asking");
  EXPECT_DEATH(kb_read(), "headless key script exhausted.*the screen asking");
}

TEST_F(Console, FlushKeepsScriptedKeysUnlessTestsAskForDiscarding) {
  kb_script_text("ab");
  kb_flush();
  EXPECT_EQ(kb_script_left(), 2);

  kb_script_clear();
  kb_headless_flush_discards(1);
  kb_script_text("xy");
  kb_script_flush_mark();
  kb_script_text("\x1b");
  EXPECT_EQ(kb_script_left(), 3);
  kb_flush();  // drops the keys typed before the mark
  EXPECT_EQ(kb_read(), 27);

  kb_script_text("pq");
  kb_flush();  // no mark left: everything goes
  EXPECT_EQ(kb_waiting(), 0);

  kb_script_clear();  // back to keeping keys
  kb_script_text("k");
  kb_flush();
  EXPECT_EQ(kb_read(), 'k');
}

TEST_F(Console, WaitingLooksPastMarksWithoutConsumingThem) {
  kb_headless_flush_discards(1);
  kb_script_text("a");
  kb_script_flush_mark();
  kb_script_text("b");
  EXPECT_EQ(kb_read(), 'a');
  EXPECT_EQ(kb_waiting(), 1);
  kb_flush();  // the mark is still there: "b" was typed after it
  EXPECT_EQ(kb_read(), 'b');
}

TEST_F(Console, HeadlessTonesAreCountedWithoutWaiting) {
  auto start = std::chrono::steady_clock::now();
  sound_tone(500, 5000);
  sound_silence(5000);
  sound_tone(500, 5000);
  sound_tone(0, 5000);  // a pause, not a tone
  con_putch('\a');
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(sound_tone_count(), 3);
  EXPECT_EQ(con_cell(1, 1).ch, U' ');  // the bell writes no character
}

TEST_F(Console, WithoutAConsoleKeysGiveEscAndTonesStayOutOfStandardOutput) {
  con_puts("kept");
  console_close();
  EXPECT_FALSE(console_is_open());
  EXPECT_EQ(kb_read(), 27);
  EXPECT_EQ(kb_waiting(), 0);
  testing::internal::CaptureStdout();
  sound_tone(500, 0);
  con_present();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cells(1, 1, 4), "kept");
  console_open_headless();
  EXPECT_TRUE(console_is_open());
  EXPECT_EQ(cells(1, 1, 4), "    ");
}

}  // namespace
