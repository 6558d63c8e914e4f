// The case editor driven through the headless console: moves between
// cases, the empty-case rule, value entry, the row moves of Ins and Del,
// copy and paste, classification and oversize files.
#include <gtest/gtest.h>

#include <initializer_list>

#include "editors/case_editor.h"
#include "files/file_services.h"
#include "editors/definitions_editor.h"
#include "editors/editor_support.h"
#include "editors_fixture.h"
#include "problem/model.h"
#include "files/cases_file.h"
#include "problem/config.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "velnor_test.h"

#include <cstring>

using Row = std::vector<float>;

static void keys(std::initializer_list<int> codes) { kb_script(codes.begin(), static_cast<int>(codes.size())); }
static void type(const char* text) { kb_script_text(text); }

// The value a typed entry of v is stored as.
static float typed(double v) { return static_cast<float>(v + 1e-7); }

class EditorsCases : public ::testing::Test {
 protected:
  void SetUp() override { editors_problem({{"A", "B"}, {"X"}}); }
  void TearDown() override {
    editors_panel.graph_on = 0;
    editors_release();
  }
  void run(int mode = SAMPLE_MODE) {
    edit_cases(&editors_panel, mode);
    EXPECT_EQ(kb_script_left(), 0);
  }
  static std::string message() { return screen_row(1); }
  static bool message_starts(const std::string& text) { return message().rfind(text, 0) == 0; }
};

TEST_F(EditorsCases, NoCasesShowsAnEmptyCaseOneThatEscDrops) {
  keys({K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 0);
  EXPECT_FALSE(editor.cases_changed);
  EXPECT_TRUE(message_starts("Case number: 1"));
  EXPECT_NE(screen_row(2).find(" Identify Case Characteristics "), std::string::npos);
  if constexpr (is_analog) {
    EXPECT_NE(editors_list_text(0).find("0.00  A"), std::string::npos);
    EXPECT_EQ(editors_list_text(2).find("0.00  X"), std::string::npos);  // the separator shows no value
  }
}

TEST_F(EditorsCases, AnEnteredValueMakesTheCaseNonEmpty) {
  // analog: a typed 0 is stored as 1e-7; binary: Enter sets a 1. Either way
  // → may then append case 2, which Esc drops again while it is empty.
  if constexpr (is_analog) type("0\r");
  else keys({K_ENTER});
  keys({K_RIGHT, K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 1);
  EXPECT_EQ(editors_case(0), (Row{is_analog ? typed(0) : 1.0f, 0, 0}));
  EXPECT_TRUE(editor.cases_changed);
  EXPECT_TRUE(message_starts("Case number: 2"));
}

TEST_F(EditorsCases, RightAppendsOnlyAfterANonEmptyCase) {
  editors_add_case({1, 0, 1});
  // → appends case 2 (no flag), → again beeps on the empty case, ← drops it.
  keys({K_RIGHT, K_RIGHT, K_LEFT, K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 1);
  EXPECT_EQ(editors_case(0), (Row{1, 0, 1}));
  EXPECT_FALSE(editor.cases_changed);
  EXPECT_EQ(sound_tone_count(), 1);
  EXPECT_TRUE(message_starts("Case number: 1"));
}

TEST_F(EditorsCases, LeftOnTheFirstCaseBeepsAndHomeEndMove) {
  editors_add_case({1, 0, 0});
  editors_add_case({0, 1, 0});
  editors_add_case({0, 0, 1});
  keys({K_LEFT, K_HOME, K_END, K_END, K_ESC});  // ← beeps; Home and End at their end do nothing
  run();
  EXPECT_EQ(sound_tone_count(), 1);
  EXPECT_TRUE(message_starts("Case number: 3"));
  EXPECT_EQ(model.cases.case_count, 3);
}

TEST_F(EditorsCases, AnalogF7ToTheMinimumLeavesTheCaseEmpty) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  keys({K_F7, K_F7, K_RIGHT, K_ESC});  // 0 → 100 → 0; → then beeps on the empty case
  run();
  EXPECT_EQ(sound_tone_count(), 1);
  EXPECT_EQ(model.cases.case_count, 0);
}

TEST_F(EditorsCases, AnalogValuesAreHeldToTheirRange) {
  if constexpr (is_binary) GTEST_SKIP() << "analog only";
  editors_set_range(0, 10, 20);
  // 5 on A (below 10), 500 on B (above 100), "-" on X: unchanged.
  type("5\r500\r-\r\x1b");
  run();
  EXPECT_EQ(editors_case(0), (Row{typed(10), typed(100), 0}));
  EXPECT_EQ(sound_tone_count(), 2);
}

TEST_F(EditorsCases, F6GoesToACase) {
  struct Case {
    const char* entry;
    const char* shown;
  } cases[] = {{"2\r", "Case number: 2"}, {"0\r", "Case number: 1"}, {"9\r", "Case number: 3"},
               {"\x1b", "Case number: 2"}};
  for (const Case& c : cases) {
    SetUp();
    for (int k = 0; k < 3; k++) editors_add_case({1, 0, static_cast<float>(k)});
    keys({K_RIGHT, K_F6});
    type(c.entry);
    keys({K_ESC});
    run();
    if (c.entry[0] == '\x1b') {
      EXPECT_EQ(message(), std::string(80, ' ')) << "the message line is cleared";
    } else {
      EXPECT_TRUE(message_starts(c.shown)) << c.entry << " shows " << message();
    }
  }
}

TEST_F(EditorsCases, RefusedKeysInSampleMode) {
  editors_add_case({1, 0, 0});
  keys({K_F3, K_F9, K_F10, K_ESC});
  run();
  EXPECT_EQ(sound_tone_count(), 3);
  EXPECT_FALSE(editor.cases_changed);
}

TEST_F(EditorsCases, F7AndF8) {
  editors_add_case({1, 0, 0});
  if constexpr (is_binary) {
    keys({K_F7, K_F8, K_ESC});  // no ranges and no graph in binary
    run();
    EXPECT_EQ(sound_tone_count(), 2);
    EXPECT_EQ(editors_case(0), (Row{1, 0, 0}));
  } else {
    video.video_mode = 7;  // no graph on a monochrome screen
    keys({K_F8, K_ESC});
    run();
    EXPECT_EQ(sound_tone_count(), 1);
    EXPECT_EQ(editors_panel.graph_on, 0);
    video.video_mode = 3;
    case_row(0)[1] = 50;  // B at the middle of 0..100: a bar over half the width
    keys({K_F8, K_ESC});
    run();
    EXPECT_EQ(editors_panel.graph_on, 1);
    auto background = [](int column, int line) {
      return (con_cell(column, list_row(&editors_panel, line)).attr >> 4) & 7;
    };
    EXPECT_EQ(background(2, 1), 4);   // red bar from the left edge
    EXPECT_EQ(background(40, 1), 4);  // 39 of 78 columns
    EXPECT_NE(background(41, 1), 4);
    EXPECT_EQ(background(2, 0), editors_panel.bar_colour);  // the current line is text, not a bar
  }
}

TEST_F(EditorsCases, DelWithOneCaseClearsIt) {
  editors_add_case({1, 1, 1});
  keys({K_DEL, K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 0);
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsCases, DelRemovesTheCaseAndShowsTheNext) {
  editors_add_case({1, 0, 0});
  editors_add_case({0, 1, 0});
  editors_add_case({0, 0, 1});
  keys({K_RIGHT, K_DEL, K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 2);
  EXPECT_EQ(editors_case(0), (Row{1, 0, 0}));
  EXPECT_EQ(editors_case(1), (Row{0, 0, 1}));
  EXPECT_TRUE(message_starts("Case number: 2"));
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsCases, DelOnTheLastCaseMovesBack) {
  editors_add_case({1, 0, 0});
  editors_add_case({0, 1, 0});
  keys({K_END, K_DEL, K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 1);
  EXPECT_TRUE(message_starts("Case number: 1"));
}

TEST_F(EditorsCases, InsOpensAnEmptyCaseBeforeTheCurrentOne) {
  editors_add_case({1, 0, 0});
  editors_add_case({0, 1, 0});
  keys({K_RIGHT, K_INS});
  if constexpr (is_analog) type("5\r");
  else keys({K_ENTER});
  keys({K_ESC});
  run();
  EXPECT_EQ(model.cases.case_count, 3);
  EXPECT_EQ(editors_case(0), (Row{1, 0, 0}));
  EXPECT_EQ(editors_case(1), (Row{is_analog ? typed(5) : 1.0f, 0, 0}));
  EXPECT_EQ(editors_case(2), (Row{0, 1, 0}));
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsCases, InsAtTheMaximumNumberOfCasesChangesNothing) {
  config.max_cases = 2;
  editors_add_case({1, 0, 0});
  editors_add_case({0, 1, 0});
  keys({K_INS, K_ESC, K_END, K_RIGHT, K_ESC, K_ESC});  // both boxes closed with Esc
  run();
  EXPECT_EQ(model.cases.case_count, 2);
  EXPECT_EQ(editors_case(0), (Row{1, 0, 0}));
  EXPECT_EQ(editors_case(1), (Row{0, 1, 0}));
  EXPECT_FALSE(editor.cases_changed);
  EXPECT_EQ(sound_tone_count(), 6);
  EXPECT_TRUE(message_starts("Case number: 2"));
}

TEST_F(EditorsCases, F4CopiesAndF5PastesACase) {
  editors_add_case({1, 0, 1});
  editors_add_case({0, 1, 0});
  keys({K_F4, K_RIGHT, K_F5, K_ESC});
  run();
  EXPECT_EQ(editors_case(1), (Row{1, 0, 1}));
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsCases, F2ClearsTheCase) {
  editors_add_case({1, 0, 1});
  editors_add_case({0, 1, 0});
  keys({K_F2, K_RIGHT, K_ESC});
  run();
  EXPECT_EQ(editors_case(0), (Row{0, 0, 0}));
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsCases, BinaryEnterTogglesAndMovesDownPastTheSeparator) {
  if constexpr (is_analog) GTEST_SKIP() << "binary only";
  editors_add_case({0, 0, 0});
  // B is just above the separator: Enter there moves on to X.
  keys({K_DOWN, K_ENTER, K_ENTER, K_ESC});
  run();
  EXPECT_EQ(editors_case(0), (Row{0, 1, 1}));
  EXPECT_EQ(config.line_marks[1], 1);
  EXPECT_EQ(editors_list_foreground(1), editors_panel.emphasis_colour);  // a 1 shows in the mark colour
  EXPECT_NE(editors_list_foreground(0), editors_panel.emphasis_colour);
}

// --- classification mode: a network whose every output activation is 0.5 ------

class EditorsClassification : public EditorsCases {
 protected:
  void SetUp() override {
    EditorsCases::SetUp();
    model.cases.contents = CONTENTS_CLASSIFICATION;
    editors_zero_network();
  }
  static float answer() { return is_analog ? 50.0f : 1.0f; }  // 0.5 of 0..100; 0.5 reaches the threshold
};

TEST_F(EditorsClassification, StoredOutputsThatDifferSetCasesChanged) {
  editors_add_case({1, 1, 0});
  keys({K_ESC});
  run(CLASSIFICATION_MODE);
  EXPECT_TRUE(editor.cases_changed);
  EXPECT_NEAR(editors_case(0)[2], answer(), 1e-4);  // the answer is stored on leaving
  EXPECT_NE(screen_row(2).find(classify_title), std::string::npos);

  // The same case again: the stored output is the network's answer now.
  editor.cases_changed = 0;
  keys({K_ESC});
  run(CLASSIFICATION_MODE);
  EXPECT_FALSE(editor.cases_changed);
}

TEST_F(EditorsClassification, F9ClassifiesEveryCaseInMemory) {
  for (int k = 0; k < 3; k++) editors_add_case({1, 0, 0});
  keys({K_F9, K_ESC});
  run(CLASSIFICATION_MODE);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(editors_case(k)[2], answer(), 1e-4) << k;
  EXPECT_TRUE(message_starts("Case number: 3"));
  EXPECT_TRUE(editor.cases_changed);
}

TEST_F(EditorsClassification, TheOutputsDoNotCountForAnEmptyCase) {
  editors_add_case({1, 0, 0});
  keys({K_RIGHT, K_F3, K_ESC});  // the appended case is classified, yet empty
  run(CLASSIFICATION_MODE);
  EXPECT_EQ(model.cases.case_count, 1);
}

TEST_F(EditorsClassification, F3ShowsTheAnswerMarked) {
  editors_add_case({1, 0, 0});
  keys({K_F3, K_ESC});
  run(CLASSIFICATION_MODE);
  EXPECT_EQ(config.line_marks[3], 1);
  EXPECT_EQ(editors_list_foreground(3), editors_panel.emphasis_colour);
  const char* shown = is_analog ? "50.00  X" : "X 0.50";
  EXPECT_NE(editors_list_text(3).find(shown), std::string::npos) << editors_list_text(3);
}

// No output reaches a threshold above 0.5: the editor says so on the first
// row of the list, and marks nothing.
TEST_F(EditorsClassification, F3WithNoOutputOverTheThresholdSaysSo) {
  config.output_threshold = 0.9f;
  editors_add_case({1, 0, 0});
  keys({K_F3, K_ESC});
  run(CLASSIFICATION_MODE);
  EXPECT_EQ(config.line_marks[3], 0);
  EXPECT_NE(screen_text().find("No classifications exceeded threshold."), std::string::npos) << screen_text();
}

// --- oversize files: read in segments of max_cases ----------------------------

class EditorsOversize : public EditorsCases {
 protected:
  void SetUp() override {
    EditorsCases::SetUp();
    std::snprintf(config.problem_name, sizeof config.problem_name, "over");
    config.max_cases = 2;
    std::string text = "5\n";
    for (int k = 0; k < 5; k++) text += is_analog ? std::to_string(k + 1) + " 0 \n0 \n" : "10\n0\n";
    write_file("over.chr", text);
    files.show_warnings = 0;
    model.cases.contents = CONTENTS_NONE;
    ASSERT_EQ(read_cases(".chr"), 1);
    ASSERT_TRUE(model.cases.oversize);
  }
  TempDir dir;
};

TEST_F(EditorsOversize, ChangesAreRefusedAndRightLoadsTheNextSegment) {
  keys({K_DEL, K_ESC, K_F2, K_ESC, K_INS, K_ESC, K_RIGHT, K_RIGHT, K_ESC});
  run();
  EXPECT_NE(screen_text().find("Case number: 3"), std::string::npos);
  EXPECT_EQ(model.cases.segment_first, 2u);
  EXPECT_EQ(model.cases.case_count, 2);
  EXPECT_FALSE(editor.cases_changed);
  EXPECT_EQ(sound_tone_count(), 9);  // three error boxes
}

TEST_F(EditorsOversize, TheLastCaseOnFileEndsTheWay) {
  keys({K_F6});
  type("5\r");
  keys({K_RIGHT, K_ESC, K_ESC});
  run();
  EXPECT_TRUE(message_starts("Case number: 5"));
  EXPECT_EQ(model.cases.segment_first, 4u);
  EXPECT_EQ(sound_tone_count(), 3);  // "The last case on file has been reached."
}
