// The CaseStore after the editors' column and row moves: inserting,
// deleting and appending characteristics, inserting and deleting cases,
// and the mapping between list lines and value slots.
#include <gtest/gtest.h>

#include <cstring>

#include "editors/case_editor.h"
#include "editors/definitions_editor.h"
#include "editors/editor_support.h"
#include "editors_fixture.h"
#include "problem/model.h"
#include "problem/config.h"
#include "tui/screen.h"
#include "velnor_test.h"

using Row = std::vector<float>;
using Names = std::vector<std::string>;

class EditorsColumns : public ::testing::Test {
 protected:
  // A, B | X, Y with three cases whose slots tell where they came from.
  void SetUp() override { build(); }
  void build() {
    before.clear();
    editors_problem({{"A", "B"}, {"X", "Y"}});
    editors_add_case({1, 0, 1, 0});
    editors_add_case({0, 1, 1, 1});
    editors_add_case({1, 1, 0, 0});
    if constexpr (is_analog) {
      for (int r = 0; r < 3; r++)
        for (int s = 0; s < 4; s++) case_row(r)[s] = static_cast<float>(10 * (r + 1) + s + 1);
    }
    for (int r = 0; r < 3; r++) before.push_back(editors_case(r));
  }
  void TearDown() override { editors_release(); }
  std::vector<Row> before;
};

// The rows after removing slot `slot` from every row of `rows`, or opening
// one (value 0) there.
static std::vector<Row> without(std::vector<Row> rows, int slot) {
  for (Row& r : rows) r.erase(r.begin() + slot);
  return rows;
}
static std::vector<Row> with_zero(std::vector<Row> rows, int slot) {
  for (Row& r : rows) r.insert(r.begin() + slot, 0.0f);
  return rows;
}
static std::vector<Row> all_cases() {
  std::vector<Row> rows;
  for (int r = 0; r < model.cases.case_count; r++) rows.push_back(editors_case(r));
  return rows;
}

TEST_F(EditorsColumns, InsertOpensTheSlotOfTheLineOnItsSideOfTheSeparator) {
  struct Case {
    int line;           // list line the insertion happens before
    int slot;           // slot that opens
    int inputs, outputs;
    Names names;
  } cases[] = {
      {0, 0, 3, 2, {"", "A", "B", "---", "X", "Y"}},
      {2, 2, 3, 2, {"A", "B", "", "---", "X", "Y"}},  // on the separator: end of the defining group
      {3, 2, 2, 3, {"A", "B", "---", "", "X", "Y"}},
      {4, 3, 2, 3, {"A", "B", "---", "X", "", "Y"}},
  };
  for (const Case& c : cases) {
    build();
    editor.definitions_changed = editor.cases_changed = 0;
    ASSERT_EQ(insert_definition(&editors_panel, c.line), 1);
    EXPECT_EQ(editors_names(), c.names) << "line " << c.line;
    EXPECT_EQ(model.layer_units[0] - 1, c.inputs);
    EXPECT_EQ(model.layer_units[2] - 1, c.outputs);
    EXPECT_EQ(editors_panel.item_count, 6);
    EXPECT_EQ(all_cases(), with_zero(before, c.slot)) << "line " << c.line;
    EXPECT_TRUE(editor.definitions_changed && editor.cases_changed);
    if constexpr (is_analog) {
      EXPECT_EQ(config.minimums[c.line], 0.0f);
      EXPECT_EQ(config.maximums[c.line], 100.0f);
    }
  }
}

TEST_F(EditorsColumns, DeleteClosesTheSlotAndMovesEveryLaterSlot) {
  struct Case {
    int line, slot, inputs, outputs;
    Names names;
  } cases[] = {
      {0, 0, 1, 2, {"B", "---", "X", "Y"}},  // later defining and classifying slots move
      {1, 1, 1, 2, {"A", "---", "X", "Y"}},
      {3, 2, 2, 1, {"A", "B", "---", "Y"}},
      {4, 3, 2, 1, {"A", "B", "---", "X"}},
  };
  for (const Case& c : cases) {
    build();
    editors_panel.current = static_cast<int16_t>(c.line);
    delete_definition(&editors_panel, c.line);
    EXPECT_EQ(editors_names(), c.names) << "line " << c.line;
    EXPECT_EQ(model.layer_units[0] - 1, c.inputs);
    EXPECT_EQ(model.layer_units[2] - 1, c.outputs);
    EXPECT_EQ(all_cases(), without(before, c.slot)) << "line " << c.line;
    EXPECT_EQ(editors_panel.item_count, 4);
    EXPECT_LT(editors_panel.current, 4);  // off the end: the cursor moved up
  }
}

TEST_F(EditorsColumns, TheSeparatorCannotBeDeleted) {
  delete_definition(&editors_panel, 2);
  EXPECT_EQ(editors_names(), (Names{"A", "B", "---", "X", "Y"}));
  EXPECT_EQ(all_cases(), before);
  EXPECT_FALSE(editor.cases_changed);
}

TEST_F(EditorsColumns, AppendingAddsAClassifyingSlotOfZeroAndSetsNoFlag) {
  for (int r = 0; r < 3; r++) case_row(r)[4] = 1;  // stale data in the slot the new line takes
  ASSERT_EQ(append_blank_definition(&editors_panel), 1);
  EXPECT_EQ(editors_names(), (Names{"A", "B", "---", "X", "Y", ""}));
  EXPECT_EQ(model.layer_units[2] - 1, 3);
  for (int r = 0; r < 3; r++) EXPECT_EQ(case_row(r)[4], 0) << r;
  EXPECT_EQ(config.line_values[5], NO_VALUE);
  EXPECT_FALSE(editor.cases_changed || editor.definitions_changed);
}

TEST_F(EditorsColumns, AFullListTakesNoMoreLines) {
  editors_release();
  editors_problem({{"A"}, {"X"}, 3});
  EXPECT_EQ(insert_definition(&editors_panel, 0), 0);
  EXPECT_EQ(append_blank_definition(&editors_panel), 0);
  EXPECT_EQ(config.definition_lines, 3);
}

TEST_F(EditorsColumns, InsertedAndDeletedCasesMoveTheRowsAfterThem) {
  ASSERT_EQ(insert_case(1), 1);
  EXPECT_EQ(all_cases(), (std::vector<Row>{before[0], Row(4, 0.0f), before[1], before[2]}));
  delete_case(0);
  EXPECT_EQ(all_cases(), (std::vector<Row>{Row(4, 0.0f), before[1], before[2]}));
  delete_case(2);
  EXPECT_EQ(all_cases(), (std::vector<Row>{Row(4, 0.0f), before[1]}));
}

TEST_F(EditorsColumns, InsertCaseRefusesAFullStore) {
  config.max_cases = 3;
  EXPECT_EQ(insert_case(0), 0);
  EXPECT_EQ(all_cases(), before);
}

TEST_F(EditorsColumns, LoadAndStoreMapLinesToSlotsAroundTheSeparator) {
  load_case_values(1);
  if constexpr (is_analog) {
    EXPECT_EQ(config.line_values[0], 21.0f);
    EXPECT_EQ(config.line_values[1], 22.0f);
    EXPECT_EQ(config.line_values[3], 23.0f);
    EXPECT_EQ(config.line_values[4], 24.0f);
    config.line_values[4] = 99.0f;
  } else {
    EXPECT_EQ(config.line_marks[0], 0);
    EXPECT_EQ(config.line_marks[1], 1);
    EXPECT_EQ(config.line_marks[3], 1);
    EXPECT_EQ(config.line_marks[4], 1);
    config.line_marks[4] = 0;
  }
  store_case_values(2);
  Row expected = before[1];
  expected[3] = is_analog ? 99.0f : 0.0f;
  EXPECT_EQ(editors_case(2), expected);
  EXPECT_EQ(editors_case(1), before[1]);
}

TEST(EditorsScan, RealsAsTheValueFieldsTakeThem) {
  struct Case {
    const char* text;
    int read;
    float value;
  } cases[] = {
      {"12.5", 1, 12.5f}, {"-3", 1, -3.0f}, {"-.5", 1, -0.5f}, {".25", 1, 0.25f}, {"0", 1, 0.0f},
      {"1-2", 1, 1.0f},   {"1.2.3", 1, 1.2f}, {"-", 0, 0.0f},  {".", 0, 0.0f},    {"", 0, 0.0f},
      {"--5", 0, 0.0f},   {"-.", 0, 0.0f},
  };
  for (const Case& c : cases) {
    float v = 0.0f;
    EXPECT_EQ(scan_real(c.text, &v), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  uint64_t n = 0;
  EXPECT_EQ(scan_count("0042", &n), 1);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(scan_count("", &n), 0);
  EXPECT_EQ(scan_count("99999999999999999999", &n), 1);
  EXPECT_EQ(n, UINT64_MAX);
}
