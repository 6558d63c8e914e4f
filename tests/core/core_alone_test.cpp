// The engine's numeric core on its own: this program links with the core
// library (the loaded problem and the engine) and the platform layer only,
// so any call from the core into the toolkit, the file formats, the screens
// or the shell fails the link. It sets a small problem up in memory, learns
// it and classifies its cases.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/model_memory.h"
#include "problem/config.h"
#include "problem/model.h"
#include "platform/random.h"

namespace {

// Two inputs and one output: the output is set when the first input is.
constexpr float CASES[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};

class CoreAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_model();
    reset_config();
    random_reset();
    ASSERT_EQ(allocate_model(0), 1);
    config.definition_lines = 4;  // two inputs, the separator, one output
    if constexpr (is_analog) {
      for (int i = 0; i < config.definition_lines; i++) {
        config.minimums[i] = i == 2 ? NO_VALUE : 0.0f;
        config.maximums[i] = i == 2 ? NO_VALUE : 1.0f;
      }
    }
    model.layer_units[0] = 3;
    model.layer_units[2] = 2;
    compute_hidden_units();
    ASSERT_EQ(allocate_model(1), 1);
    ASSERT_EQ(allocate_model(2), 1);
    for (const auto& c : CASES) {
      CaseValue* row = case_row(model.cases.case_count++);
      for (int j = 0; j < 3; j++) row[j] = static_cast<CaseValue>(c[j]);
    }
    model.cases.contents = CONTENTS_SAMPLE;
  }
  void TearDown() override {
    reset_model();
    reset_config();
  }
};

TEST_F(CoreAlone, LearnsAndClassifiesWithoutScreenOrFiles) {
  build_activation_table();
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  init_network();
  begin_learning();
  long events = 0;
  while (!(events % 50 == 0 && events > 0 && all_cases_learned()) && events < 200000) {
    learning_event();
    events++;
  }
  end_learning();
  ASSERT_LT(events, 200000) << "the problem was not learned";
  EXPECT_EQ(model.net.learning_events, events);
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    // The learning run converted the rows in memory to fixed point: the
    // case goes into the per-line arrays from the table.
    for (int j = 0; j < 2; j++) {
      if constexpr (is_analog) config.line_values[j] = CASES[k][j];
      else config.line_marks[j] = static_cast<uint8_t>(CASES[k][j]);
    }
    const int expected = CASES[k][2] != 0.0f;
    EXPECT_EQ(classify_case(config.line_marks), expected);
    EXPECT_EQ(config.line_marks[3], expected);
  }
}

// A group too large for the 640 KB block limit is refused by a result, with
// the reason in the configuration record and nothing drawn.
TEST_F(CoreAlone, RefusedAllocationIsAResult) {
  config.max_cases = 32767;
  config.max_definitions = 32767;
  EXPECT_EQ(allocate_model(1), 0);
  EXPECT_EQ(config.load_status, LOAD_NO_MEMORY);
}

}  // namespace
