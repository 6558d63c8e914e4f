// The help window and the reading of help topics.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "problem/config.h"
#include "files/setup_file.h"
#include "platform/console.h"
#include "platform/pfile.h"
#include "tui/boxes.h"
#include "screens/help.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "velnor_test.h"

namespace {

// Writes a small velnor.hlp into a temporary directory and checks what the help window makes of
// it. Some tests go through show_help, which draws the window, reads the topic and waits for Esc;
// others call read_topic to check the reading alone, without a key wait. Text before the first
// line starting with '#' is topic 0, and each such line begins the next topic. Results are read
// from the screen cells by help_row.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  TempDir dir;
};

// A help file of 21 topics: "topic N" lines, topic 0 with two lines.
std::string help_file_of_21_topics() {
  std::string text = "topic 0 first\ntopic 0 second\n";
  // Odd topics get a bare '#' and even ones a '#' with a heading, so both forms of separator are
  // counted on the way to a later topic.
  for (int t = 1; t <= 20; t++) text += "#" + std::string(t % 2 ? "" : " heading") + "\ntopic " + std::to_string(t) + "\n";
  return text;
}

// Interior row r (1-based) of the help Panel, trimmed.
std::string help_row(int r) {
  // Interior row 1 is screen row 3, and the 76 interior columns start at screen column 3. Leading
  // blanks are kept because the reader puts one before each line.
  std::string s = cells_text(3, 2 + r, 76);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Draws the help Panel and reads `topic` into it.
int read_topic(int topic) {
  // The topic is written at the cursor inside the current window, so the panel must be drawn and
  // the cursor sent to its first cell before reading.
  draw_panel(&help_panel);
  con_goto(1, 1);
  return read_help_topic(topic);
}

TEST_F(HelpTest, FirstMainMenuLineShowsTheTextBeforeTheFirstHashLine) {
  write_file("velnor.hlp", help_file_of_21_topics());
  main_menu_panel.current = 0;
  script_keys({K_ENTER, 'x', K_F1, K_ESC});  // only Esc closes the window
  show_help(0, &main_menu_panel);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(help_row(1), " topic 0 first");
  EXPECT_EQ(help_row(2), " topic 0 second");
  EXPECT_EQ(help_row(3), "");
  EXPECT_EQ(cells_text(38, 2, 6), " Help ");
  EXPECT_EQ(cells_text(1, 1, 30), "Define the characteristics... ");
  EXPECT_EQ(cells_text(1, 25, 11), "Esc - menu ");
  EXPECT_EQ(attr_at(4, 3), attr_of(14, 2));  // yellow on green
}

TEST_F(HelpTest, LastAdvancedOptionsLineShowsTopicTwenty) {
  write_file("velnor.hlp", help_file_of_21_topics());
  advanced_panel.current = 10;
  script_keys({K_ESC});
  show_help(advanced_panel.current + 10, &advanced_panel);
  EXPECT_EQ(help_row(1), " topic 20");
  EXPECT_EQ(help_row(2), "");
  EXPECT_EQ(cells_text(1, 1, 26), "Transfer to Velnor Utility");
}

TEST_F(HelpTest, TopicPastTheLastShowsAnEmptyWindowThatStillWaits) {
  write_file("velnor.hlp", "zero\n#\none\n#\ntwo\n");
  // The file ends at topic 2, yet the window for topic 15 still opens, ignores Enter and closes on
  // Esc.
  script_keys({K_ENTER, K_ESC});
  show_help(15, &advanced_panel);
  EXPECT_EQ(kb_script_left(), 0);
  for (int r = 1; r <= 21; r++) EXPECT_EQ(help_row(r), "") << r;
}

TEST_F(HelpTest, MissingHelpFileGivesItsBoxAndNoWait) {
  script_keys({K_ESC});  // closes the box; nothing else is read
  show_help(3, &main_menu_panel);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(cells_text(12, 10, 45), "Disk error detected trying to read help file:");
  EXPECT_EQ(cells_text(12, 11, 10), "velnor.hlp");
  EXPECT_EQ(cells_text(12, 12, 33), "Correct problem for help windows.");
}

struct TopicCase {
  const char* name;
  std::string file;
  int topic;
  std::vector<std::string> rows;  // interior rows from the first
};

TEST_F(HelpTest, TopicReading) {
  // Most rows end with an empty string, which checks that the text of the following topic did not
  // spill into the window.
  const TopicCase cases[] = {
      {"topics 0, 1 and 2", "a\n#x\nb\n#\nc\n", 2, {" c", ""}},
      {"topic 1", "a\n#x\nb\nb2\n#\nc\n", 1, {" b", " b2", ""}},
      {"past the last topic", "a\n#\nb\n#\nc\n", 3, {""}},
      {"first line empty: a single blank", "a\n#\n\nsecond\n", 1, {"", " second"}},
      {"a '#' with text ends the topic", "a\nb\n#more text\nc\n", 0, {" a", " b", ""}},
      {"'#' only at the start counts", "a # b\n#\n", 0, {" a # b", ""}},
      {"CR LF line ends", "a\r\nb\r\n#\r\nc\r\n", 0, {" a", " b", ""}},
      {"no line end at all", "only", 0, {" only", ""}},
      {"control characters shown as blanks", "a\tb\x07" "c\n", 0, {" a b c"}},
      {"an empty file", "", 0, {""}},
  };
  for (const TopicCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("velnor.hlp", c.file);
    EXPECT_EQ(read_topic(c.topic), 1);
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(help_row((int)r + 1), c.rows[r]) << r;
  }
}

TEST_F(HelpTest, LongLinesAreCutAt119CharactersAndWrapInTheWindow) {
  write_file("velnor.hlp", std::string(10000, 'h') + "\nnext\n");
  EXPECT_EQ(read_topic(0), 1);
  // The line is cut to 119 characters and gets a blank in front, 120 cells in all. The first row
  // takes the blank and 75 letters, and the remaining 44 wrap to the second row without a blank.
  EXPECT_EQ(help_row(1), " " + std::string(75, 'h'));
  EXPECT_EQ(help_row(2), std::string(44, 'h'));
  EXPECT_EQ(help_row(3), " next");
}

TEST_F(HelpTest, ATopicLongerThanTheWindowKeepsItsLastRows) {
  std::string text;
  for (int i = 1; i <= 30; i++) text += "row " + std::to_string(i) + "\n";
  write_file("velnor.hlp", text);
  EXPECT_EQ(read_topic(0), 1);
  // Thirty lines scroll through 21 rows, so the top one is 30 - 21 + 1 = 10. Row 30 stays on the
  // bottom row, so no further scroll follows the last line.
  EXPECT_EQ(help_row(1), " row 10");
  EXPECT_EQ(help_row(21), " row 30");
  EXPECT_EQ(cells_text(2, 24, 1), "╚");  // the frame stays
}

TEST_F(HelpTest, BinaryGarbageIsReadWithoutHarm) {
  std::string garbage;
  unsigned x = 12345;
  for (int i = 0; i < 20000; i++) {
    // A fixed seed gives the same bytes on every run. Unsigned arithmetic wraps by definition, and
    // the shift takes higher bits because the low ones of such a generator repeat quickly.
    x = x * 1103515245 + 12345;
    garbage += (char)(x >> 16);
  }
  write_file("velnor.hlp", garbage);
  // Reading must succeed for each number, whether or not the garbage happens to hold that many '#'
  // lines.
  for (int topic = 0; topic <= 20; topic++) EXPECT_EQ(read_topic(topic), 1);
  EXPECT_EQ(cells_text(2, 24, 1), "╚");
}

TEST_F(HelpTest, DeviceErrorWhileReadingGivesTheBox) {
  write_file("velnor.hlp", help_file_of_21_topics());
  // The help file itself is present and sound, so the result 0 and the box come from the injected
  // EIO.
  pf_fault_at(2, EIO, 1);
  script_keys({K_ESC});
  EXPECT_EQ(read_topic(4), 0);
  // Lifts the fault so that it cannot strike a later file operation.
  pf_fault_clear();
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(cells_text(12, 10, 45), "Disk error detected trying to read help file:");
}

}  // namespace
