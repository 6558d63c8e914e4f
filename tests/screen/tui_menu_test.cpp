// Menus and lists: run_menu's keys and return codes, scrolling, paging,
// wrapping, first-letter search, the item-key modes, and the list lines
// (value column, NO_VALUE, the binary layout, the analog bar graph).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "problem/model.h"
#include "platform/sound.h"
#include "tui/boxes.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override {
  }
};

// A list of `count` lines "line 0" .. in a Panel of `page` rows, framed from
// row 2; the texts live as long as the test.
struct TestList {
  std::vector<std::string> texts;
  std::vector<const char*> items;
  Panel panel{};

  TestList(int count, int page, int wraps) {
    for (int i = 0; i < count; i++) texts.push_back("line " + std::to_string(i));
    for (auto& t : texts) items.push_back(t.c_str());
    panel.left = 1, panel.top = 2, panel.right = 40, panel.bottom = (int16_t)(4 + page);
    panel.framed = 1, panel.is_list = 1, panel.wraps = (int16_t)wraps;
    panel.background = 0, panel.frame_colour = 15, panel.text_colour = 7;
    panel.bar_colour = 5, panel.emphasis_colour = 15;
    panel.page_lines = (int16_t)page;
    panel.item_count = (int16_t)count;
    panel.title = " List ";
    panel.key_mode = 2;
    panel.items = items.data();
  }
  // Text on list row r (0-based), trimmed.
  std::string row(int r) const {
    std::string s = cells_text(2, panel.top + 2 + r, 38);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// Runs the menu on `keys` and checks that it used them all.
int run(Panel* panel, std::initializer_list<int> keys) {
  script_keys(keys);
  int result = run_menu(panel);
  EXPECT_EQ(kb_script_left(), 0);
  return result;
}

TEST_F(MenuTest, WrappingMenuOfOnePage) {
  Panel* menu = &main_menu_panel;
  draw_panel(menu);
  EXPECT_EQ(run(menu, {K_UP, K_ENTER}), 9);
  EXPECT_EQ(run(menu, {K_DOWN, K_ENTER}), 0);
  // Paging a list that fits its page moves the highlight only: the empty
  // row above the list, which a whole redraw clears, keeps a mark.
  con_window(7, 4, 74, 4);
  con_puts("*");
  EXPECT_EQ(run(menu, {K_PGDN, K_ENTER}), 9);
  EXPECT_EQ(run(menu, {K_PGUP, K_ENTER}), 0);
  EXPECT_EQ(cells_text(7, 4, 1), "*");
  EXPECT_EQ(background_at(20, 5), 5u);   // line 0 in the bar colour
  EXPECT_EQ(background_at(20, 14), 1u);  // line 9 back to the menu's blue
}

TEST_F(MenuTest, ScrollingAListLongerThanItsPage) {
  TestList list(30, 20, 0);
  draw_panel(&list.panel);
  EXPECT_EQ(list.row(19), "  line 19");
  list.panel.current = 19;
  EXPECT_EQ(run(&list.panel, {K_DOWN, K_ENTER}), 20);
  EXPECT_EQ(list.panel.first_visible, 1);
  EXPECT_EQ(list.row(0), "  line 1");
  EXPECT_EQ(list.row(19), "  line 20");
  EXPECT_EQ(background_at(2, list.panel.top + 2 + 19), 5u);
  EXPECT_EQ(background_at(2, list.panel.top + 2 + 18), 0u);
  // Up at the top of the page scrolls back down by one.
  list.panel.current = 1;
  redraw_list(&list.panel);
  EXPECT_EQ(run(&list.panel, {K_UP, K_ENTER}), 0);
  EXPECT_EQ(list.panel.first_visible, 0);
  EXPECT_EQ(list.row(0), "  line 0");
  EXPECT_EQ(list.row(1), "  line 1");
  EXPECT_EQ(list.row(19), "  line 19");
  // Up on line 0 of a list without wrapping does nothing.
  EXPECT_EQ(run(&list.panel, {K_UP, K_ENTER}), 0);
  // Down on the last line does nothing.
  show_line(&list.panel, 29);
  redraw_list(&list.panel);
  EXPECT_EQ(run(&list.panel, {K_DOWN, K_ENTER}), 29);
  EXPECT_EQ(list.row(19), "  line 29");
}

TEST_F(MenuTest, PagingALongList) {
  TestList list(30, 20, 0);
  draw_panel(&list.panel);
  // 19 lines on would leave fewer than 20: the last page starts at 10.
  EXPECT_EQ(run(&list.panel, {K_PGDN, K_ENTER}), 10);
  EXPECT_EQ(list.panel.first_visible, 10);
  EXPECT_EQ(list.row(0), "  line 10");
  EXPECT_EQ(list.row(19), "  line 29");
  // The last page already shown: to the last line.
  EXPECT_EQ(run(&list.panel, {K_PGDN, K_ENTER}), 29);
  EXPECT_EQ(run(&list.panel, {K_PGUP, K_ENTER}), 19);
  EXPECT_EQ(list.panel.first_visible, 0);
  // The first page already shown: to line 0.
  EXPECT_EQ(run(&list.panel, {K_PGUP, K_ENTER}), 0);
}

TEST_F(MenuTest, PageDownMovesByOneLessThanAPage) {
  TestList list(60, 20, 0);
  draw_panel(&list.panel);
  list.panel.current = 3;
  EXPECT_EQ(run(&list.panel, {K_PGDN, K_ENTER}), 22);
  EXPECT_EQ(list.panel.first_visible, 19);
  EXPECT_EQ(run(&list.panel, {K_PGUP, K_ENTER}), 3);
  EXPECT_EQ(list.panel.first_visible, 0);
}

TEST_F(MenuTest, FirstLetterSearchCyclesAndBeepsWhenNothingMatches) {
  Panel* menu = &main_menu_panel;
  draw_panel(menu);
  EXPECT_EQ(run(menu, {'P', K_ENTER}), 5);
  EXPECT_EQ(run(menu, {'p', K_ENTER}), 6);
  EXPECT_EQ(run(menu, {'P', K_ENTER}), 7);
  EXPECT_EQ(run(menu, {'P', K_ENTER}), 5);
  long tones = sound_tone_count();
  EXPECT_EQ(run(menu, {'Z', K_ENTER}), 5);
  EXPECT_EQ(sound_tone_count(), tones + 1);
  // The current line itself is found last.
  EXPECT_EQ(run(menu, {'Q', 'Q', K_ENTER}), 9);
}

TEST_F(MenuTest, SearchBringsALineOffScreenIntoView) {
  TestList list(30, 20, 0);
  list.texts[25] = "zebra";
  list.items[25] = list.texts[25].c_str();
  draw_panel(&list.panel);
  EXPECT_EQ(run(&list.panel, {'z', K_ENTER}), 25);
  EXPECT_EQ(list.panel.first_visible, 10);
  EXPECT_EQ(list.row(15), "  zebra");
}

TEST_F(MenuTest, ItemKeyModes) {
  TestList list(5, 5, 0);
  list.texts[3] = "apple";
  list.items[3] = list.texts[3].c_str();
  draw_panel(&list.panel);
  list.panel.key_mode = 1;  // digits, '-' and '.' start an edit
  const int edit_keys[] = {'7', '-', '.'};
  for (int key : edit_keys) {
    EXPECT_EQ(run(&list.panel, {key}), 0);
    script_keys({'x'});
    EXPECT_EQ(get_key(), key);
    EXPECT_EQ(get_key(), 'x');
  }
  EXPECT_EQ(run(&list.panel, {'A', K_ENTER}), 3);  // other keys search
  list.panel.key_mode = 3;  // every printable key edits
  EXPECT_EQ(run(&list.panel, {'q'}), 3);
  EXPECT_EQ(pop_key(), 'q');
  list.panel.key_mode = 0;  // printable keys are refused
  long tones = sound_tone_count();
  EXPECT_EQ(run(&list.panel, {'a', '1', K_ENTER}), 3);
  EXPECT_EQ(sound_tone_count(), tones + 2);
}

struct ReturnCase {
  int key;
  int result;
};

TEST_F(MenuTest, KeysHandedBackAsNegativeCodes) {
  const ReturnCase cases[] = {
      {K_ESC, -27},    {K_F1, -315},   {K_F2, -316},   {K_F3, -317},  {K_F4, -318},
      {K_F5, -319},    {K_F6, -320},   {K_F9, -323},   {K_HOME, -327}, {K_LEFT, -331},
      {K_RIGHT, -333}, {K_END, -335},  {K_INS, -338},  {K_DEL, -339},
  };
  TestList list(5, 5, 0);
  draw_panel(&list.panel);
  list.panel.current = 2;
  for (const ReturnCase& c : cases) EXPECT_EQ(run(&list.panel, {c.key}), c.result) << c.key;
  EXPECT_EQ(run(&list.panel, {K_ENTER}), 2);
  long tones = sound_tone_count();
  if constexpr (is_binary) {
    EXPECT_EQ(run(&list.panel, {K_F7, K_F8, K_ENTER}), 2);
    EXPECT_EQ(sound_tone_count(), tones + 2);
  } else {
    EXPECT_EQ(run(&list.panel, {K_F7}), -321);
    EXPECT_EQ(run(&list.panel, {K_F8}), -322);
  }
}

TEST_F(MenuTest, OtherKeysAreRefusedWithOneBeepEach) {
  const int refused[] = {K_F10, K_BACKSPACE, 9, 1, 256, 127, 200, 330, 332, 334};
  TestList list(5, 5, 0);
  draw_panel(&list.panel);
  for (int key : refused) {
    long tones = sound_tone_count();
    EXPECT_EQ(run(&list.panel, {key, K_ENTER}), 0) << key;
    EXPECT_EQ(sound_tone_count(), tones + 1) << key;
  }
}

TEST_F(MenuTest, EmptyListIgnoresMovesAndReturnsLineZero) {
  TestList list(0, 5, 1);
  draw_panel(&list.panel);
  EXPECT_EQ(run(&list.panel, {K_UP, K_DOWN, K_PGUP, K_PGDN, K_ENTER}), 0);
  EXPECT_EQ(list.panel.current, 0);
  EXPECT_EQ(list.panel.first_visible, 0);
}

struct ShowLineCase {
  int count, page, line;
  int first_visible, current;
};

TEST_F(MenuTest, ShowLineChoosesTheFirstVisibleLine) {
  const ShowLineCase cases[] = {
      {30, 20, 5, 0, 5},    // on the first page
      {30, 20, 10, 0, 10},  // still on the first page
      {50, 20, 25, 25, 25}, // a whole page from the line
      {30, 20, 25, 10, 25}, // the last page
      {10, 20, 9, 0, 9},
  };
  for (const ShowLineCase& c : cases) {
    TestList list(c.count, c.page, 0);
    show_line(&list.panel, c.line);
    EXPECT_EQ(list.panel.first_visible, c.first_visible) << c.line;
    EXPECT_EQ(list.panel.current, c.current) << c.line;
  }
}

TEST_F(MenuTest, ShowLastPageMovesCurrentOnlyWhenThePageChanged) {
  TestList list(30, 20, 0);
  list.panel.current = 3;
  show_last_page(&list.panel);
  EXPECT_EQ(list.panel.first_visible, 10);
  EXPECT_EQ(list.panel.current, 10);
  list.panel.current = 27;
  show_last_page(&list.panel);
  EXPECT_EQ(list.panel.current, 27);
  TestList shorter(5, 20, 0);
  shorter.panel.current = 4;
  show_last_page(&shorter.panel);
  EXPECT_EQ(shorter.panel.first_visible, 0);
  EXPECT_EQ(shorter.panel.current, 4);
}

TEST_F(MenuTest, FindByLetterWrapsAndSkipsNullLines) {
  const char* items[] = {"alpha", nullptr, "Beta", "apple", ""};
  EXPECT_EQ(find_by_letter(1, items, 5, 'a'), 3);
  EXPECT_EQ(find_by_letter(4, items, 5, 'A'), 0);
  EXPECT_EQ(find_by_letter(5, items, 5, 'b'), 2);
  EXPECT_EQ(find_by_letter(0, items, 5, 'x'), -1);
}

// --- List lines ------------------------------------------------------------------

// Sets up the editors' list Panel with `names`, `values` and `marks`.
void editors_list(const char* const* names, float* values, uint8_t* marks, int count) {
  editors_panel.items = names;
  editors_panel.item_values = values;
  editors_panel.item_marks = marks;
  editors_panel.item_count = (int16_t)count;
  editors_panel.current = (int16_t)(count - 1);
}

std::string editors_row(int line) {
  std::string s = cells_text(2, 4 + line, 78);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(MenuTest, ValueColumnAndNoValue) {
  const char* names[] = {"weight", "height", "depth", "----", "none"};
  float values[] = {3.5f, NO_VALUE, -9.9e9f, NO_VALUE, 0};  // -9.9e9 as a float is -9900000256
  editors_list(names, values, nullptr, 5);
  editors_panel.item_values = values;
  draw_panel(&editors_panel);
  if constexpr (is_analog) {
    EXPECT_EQ(editors_row(0), "      3.50  weight");
    EXPECT_EQ(editors_row(1), "  height");  // exactly NO_VALUE: blank
    EXPECT_EQ(editors_row(2), "  -9900000256.00  depth");
  } else {
    EXPECT_EQ(editors_row(0), "  weight 3.50");  // the value follows the text
    EXPECT_EQ(editors_row(1), "  height");
    EXPECT_EQ(editors_row(2), "  depth -9900000256.00");
  }
  editors_panel.item_values = nullptr;
  draw_panel(&editors_panel);
  EXPECT_EQ(editors_row(0), "  weight");
}

TEST_F(MenuTest, BinaryValueNeverStartsAfterColumn73) {
  if constexpr (is_analog) GTEST_SKIP() << "the binary program's layout";
  std::string long_name(75, 'n');
  const char* names[] = {long_name.c_str(), "x"};
  float values[] = {1.0f, NO_VALUE};
  editors_list(names, values, nullptr, 2);
  draw_panel(&editors_panel);
  // Interior column 73 is screen column 74.
  EXPECT_EQ(cells_text(2, 4, 78), "  " + std::string(70, 'n') + " 1.00 ");
}

TEST_F(MenuTest, ListLineLongerThanTheRowIsCutNotScrolled) {
  std::string long_name(200, 'w');
  const char* names[] = {long_name.c_str(), "next"};
  editors_list(names, nullptr, nullptr, 2);
  draw_panel(&editors_panel);
  EXPECT_EQ(cells_text(2, 4, 78), "  " + std::string(76, 'w'));
  EXPECT_EQ(cells_text(1, 4, 1), "║");
  EXPECT_EQ(cells_text(80, 4, 1), "║");
  EXPECT_EQ(editors_row(1), "  next");
  // Bytes of a DOS file that are no UTF-8 take a cell each.
  std::string dos_name(200, '\x82');
  names[0] = dos_name.c_str();
  draw_panel(&editors_panel);
  std::string shown = "  ";
  for (int i = 0; i < 76; i++) shown += "\u00E9";
  EXPECT_EQ(cells_text(2, 4, 78), shown);
  EXPECT_EQ(editors_row(1), "  next");
}

TEST_F(MenuTest, BarGraphOfTheCaseEditor) {
  if constexpr (is_binary) GTEST_SKIP() << "the analog program's graph";
  const char* names[] = {"half", "none", "full", "current", "below"};
  float values[] = {5.0f, 0.0f, 10.0f, 5.0f, -3.0f};
  float minimums[] = {0, 0, 0, 0, 0};
  float maximums[] = {10, 10, 10, 10, 10};
  editors_panel.item_minimums = minimums;
  editors_panel.item_maximums = maximums;
  editors_list(names, values, nullptr, 5);
  editors_panel.current = 3;
  editors_panel.graph_on = 1;
  draw_panel(&editors_panel);
  // Half the range: 78 * 0.5 + 0.5 -> 39 cells, screen columns 2 to 40.
  EXPECT_EQ(background_at(2, 4), 4u);
  EXPECT_EQ(background_at(40, 4), 4u);
  EXPECT_EQ(background_at(41, 4), 0u);
  EXPECT_EQ(editors_row(0), "      5.00  half");
  EXPECT_EQ(attr_at(9, 4), attr_of(7, 4));  // the text over the bar
  // At the minimum, and below it (clamped): no bar.
  EXPECT_EQ(background_at(2, 5), 0u);
  EXPECT_EQ(background_at(2, 8), 0u);
  EXPECT_EQ(editors_row(4), "     -3.00  below");
  // At the maximum: the whole row.
  EXPECT_EQ(background_at(2, 6), 4u);
  EXPECT_EQ(background_at(79, 6), 4u);
  EXPECT_EQ(editors_row(2), "     10.00  full");
  // The current line is text on the bar colour.
  EXPECT_EQ(background_at(2, 7), 5u);
  EXPECT_EQ(background_at(79, 7), 5u);
  EXPECT_EQ(editors_row(3), "      5.00  current");
}

TEST_F(MenuTest, BarGraphOnlyInColourModeAndOnlyWithAValue) {
  if constexpr (is_binary) GTEST_SKIP() << "the analog program's graph";
  const char* names[] = {"half", "blank", "last"};
  float values[] = {5.0f, NO_VALUE, 1.0f};
  float minimums[] = {0, 0, 0};
  float maximums[] = {10, 10, 10};
  editors_panel.item_minimums = minimums;
  editors_panel.item_maximums = maximums;
  editors_list(names, values, nullptr, 3);
  editors_panel.graph_on = 1;
  draw_panel(&editors_panel);
  EXPECT_EQ(background_at(2, 5), 0u);  // NO_VALUE: no bar
  video.video_mode = 2;
  draw_panel(&editors_panel);
  EXPECT_EQ(background_at(2, 4), 0u);
  editors_panel.graph_on = 0;
  video.video_mode = 3;
  draw_panel(&editors_panel);
  EXPECT_EQ(background_at(2, 4), 0u);
}

TEST_F(MenuTest, MarkedAndAllEmphasisedLines) {
  const char* names[] = {"plain", "marked"};
  uint8_t marks[] = {0, 1};
  editors_list(names, nullptr, marks, 2);
  editors_panel.current = 0;
  draw_panel(&editors_panel);
  EXPECT_EQ(attr_at(4, 4), attr_of(7, 5));   // current, normal text on the bar
  EXPECT_EQ(attr_at(4, 5), attr_of(15, 0));  // marked: emphasis colour
  draw_panel(&main_menu_panel);              // every line emphasised
  EXPECT_EQ(attr_at(9, 6), attr_of(15, 1));
}

}  // namespace
