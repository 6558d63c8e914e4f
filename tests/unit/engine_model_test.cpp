// Model memory: the hidden-layer size, the 640 KB block limit, the three
// memory groups and the out-of-memory box.
#include <gtest/gtest.h>

#include "engine/model_memory.h"
#include "problem/model.h"
#include "engine_support.h"
#include "problem/config.h"
#include "files_support.h"
#include "platform/heap.h"
#include "velnor_test.h"

using files_test::has;
using files_test::screen_after;

class ModelMemory : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
};

TEST_F(ModelMemory, HiddenUnitsFromTheFactor) {
  struct Case {
    int inputs, outputs;
    float factor;
    int units;
  } cases[] = {
      {4, 1, 0, 5},   {2, 2, 0, 5},  {1, 1, 0, 3},    {10, 3, 0, 8}, {0, 4, 0, 5},
      {4, 1, 0.9f, 5},  // truncates to 0: the default
      {4, 1, 3.7f, 4},  // trunc(4.7)
      {4, 1, 7, 8},   {13, 3, 0, 9}, {100, 5, 0, 21}, {64, 10, 0, 18},
  };
  for (const auto& c : cases) {
    config.definition_lines = (int16_t)(c.inputs + c.outputs + 1);
    model.layer_units[0] = (int16_t)(c.inputs + 1);
    model.layer_units[2] = (int16_t)(c.outputs + 1);
    config.factor_table[FACTOR_HIDDEN_NODES] = c.factor;
    compute_hidden_units();
    EXPECT_EQ(model.layer_units[1], c.units) << c.inputs << " " << c.outputs << " " << c.factor;
  }
  config.definition_lines = 0;  // no definitions: nothing changes
  model.layer_units[1] = 77;
  compute_hidden_units();
  EXPECT_EQ(model.layer_units[1], 77);
}

TEST_F(ModelMemory, BlockLimitIsRefusedWithoutAskingTheHeap) {
  heap_fail_at(1, 0);  // the next request that reaches the heap fails
  EXPECT_EQ(bounded_alloc(655360, 655360), nullptr);
  EXPECT_EQ(bounded_alloc(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(bounded_alloc(655360, 100), nullptr) << "the limit applies to the mirrored size";
  EXPECT_EQ(bounded_alloc(100, 0x80000000u), nullptr);
  EXPECT_EQ(bounded_alloc(100, 100), nullptr) << "the refused requests must not have used the armed failure";
  heap_fail_clear();
  void* block = bounded_alloc(655359, 655359);
  ASSERT_NE(block, nullptr);
  heap_free(block);
  block = bounded_alloc(655359, 655359 + 64);  // a padded copy of an array just below the limit
  ASSERT_NE(block, nullptr);
  heap_free(block);
}

TEST_F(ModelMemory, HeadroomTest) {
  EXPECT_EQ(memory_headroom(4), 1);
  EXPECT_EQ(memory_headroom(5), 0);
  heap_fail_at(2, 0);
  EXPECT_EQ(memory_headroom(2), 0);
  heap_fail_clear();
}

// The CaseStore is max cases x max definitions values: 4 bytes in analog, 1 in
// binary; a block of 640 KB exactly is refused. The model memory draws
// nothing: its callers show the box (model_memory_box).
TEST_F(ModelMemory, CaseStoreSizesAndTheLimit) {
  const int per_case = 80 * (int)sizeof(CaseValue);
  const int fitting = 655359 / per_case;
  config.max_definitions = 80;
  config.max_cases = 100;
  ASSERT_EQ(allocate_model(1), 1);
  EXPECT_EQ(sizeof(CaseValue) * 100 * 80, is_binary ? 8000u : 32000u);
  config.max_cases = (int16_t)fitting;
  ASSERT_EQ(allocate_model(1), 1);
  config.max_cases = (int16_t)(655360 / per_case);
  ASSERT_EQ(655360 % per_case, 0);
  int result = -1;
  std::string screen = screen_after("", [] { return allocate_model(1); }, &result);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(has(screen, "There is insufficient memory for this model."));
  EXPECT_EQ(config.load_status, LOAD_NO_MEMORY);
  EXPECT_EQ(model.last_alloc_part, 1);
  free_model(1);
}

TEST_F(ModelMemory, NetworkGroup) {
  engine_test::Problem p;
  p.inputs = 3;
  p.outputs = 1;
  p.hidden = 3;
  engine_test::make_problem(p);
  EXPECT_EQ(model.network_allocated, 1);
  EXPECT_EQ(model.last_alloc_part, 2);
  for (int i = 0; i < config.max_cases; i++) ASSERT_EQ(model.net.case_error[i], 3.0f);
  model.learned = 1;
  free_model(2);
  EXPECT_EQ(model.network_allocated, 0);
  EXPECT_EQ(model.learned, 0);
  EXPECT_EQ(model.net.weight[0], nullptr);
  EXPECT_EQ(free_model(2), 1) << "releasing a network that is not allocated succeeds";
  EXPECT_EQ(model.learned, 0);
}

// A hidden-nodes factor of 32767 gives 32768 units, which the signed 16-bit
// count cannot hold: the requests exceed the limit.
TEST_F(ModelMemory, HiddenLayerTooLargeForItsCount) {
  engine_test::Problem p;
  p.hidden = 0;
  engine_test::make_problem(p);
  config.factor_table[FACTOR_HIDDEN_NODES] = 32767;
  compute_hidden_units();
  free_model(2);
  int result = -1;
  std::string screen = screen_after("", [] { return allocate_model(2); }, &result);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(has(screen, "There is insufficient memory for this model."));
  EXPECT_EQ(config.load_status, LOAD_NO_MEMORY);
  EXPECT_EQ(model.network_allocated, 0);
  free_model(2);
}

// Every allocation of the network group failing in turn: result 0 without
// a box (no key is read), and free_model releases whatever was obtained (the sanitizer run checks
// that nothing leaks).
TEST_F(ModelMemory, EachFailedAllocationOfTheNetwork) {
  engine_test::Problem p;
  engine_test::make_problem(p);
  int failures = 0;
  for (long n = 1; n < 100; n++) {
    free_model(2);
    kb_script_clear();
    kb_script_text("\x1b");
    heap_fail_at(n, 0);
    const int result = allocate_model(2);
    heap_fail_clear();
    EXPECT_EQ(kb_script_left(), 1) << "the model memory waited for a key";
    if (result) break;
    failures++;
    EXPECT_EQ(config.load_status, LOAD_NO_MEMORY);
    EXPECT_EQ(model.network_allocated, 0);
  }
  EXPECT_GE(failures, 13) << "every array of the group is requested";
  kb_script_clear();
  free_model(2);
}
