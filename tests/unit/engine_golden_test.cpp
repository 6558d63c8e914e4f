// The golden problems (tests/golden, results computed independently): each
// loaded as the program loads it, learned as the learning run learns it
// from a fresh start, saved, and classified by a batch run. The learning
// events, the network file (without its learning time) and the batch output
// must be exactly the recorded ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "files/network_file.h"
#include "files/batch.h"
#include "problem/config.h"
#include "platform/keyboard.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "velnor_test.h"

namespace {

struct Golden {
  const char* name;
  bool binary;     // the problem's program
  int events;      // learning events at the end of the run
  size_t size;     // bytes of the network file
  const char* sha; // sha256 of the network file without its last 4 bytes
};

const Golden goldens[] = {
    {"alarm", false, 300, 232, "61e1e6c899d137a1c6ce18d2c0096325026f682377831387099207ae980b493c"},
    {"alarmr", false, 400, 232, "0f504271c6e146b193e41b27992c3f47379934ccada7ee33ed22e7f7fd2dff5e"},
    {"vote", true, 4700, 328, "6383bbb590b5e5847818891faacde085318f23d050f3cb26c233a7293d30aa3d"},
};

// The learning run's loop without its screen: a network that is not learned
// starts from new weights; refreshes every 50 events look whether every
// case is learned.
void learn_as_the_learning_run_does() {
  compute_hidden_units();
  bool same = model.network_allocated;
  for (int l = 0; l < 3; l++) same = same && model.layer_units[l] == model.allocated_units[l];
  if (!same) {
    if (model.network_allocated) free_model(2);
    ASSERT_EQ(allocate_model(2), 1);
    model.learned = 0;
  }
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  if (!model.learned) init_network();
  begin_learning();
  for (;;) {
    learning_event();
    if (model.net.learning_events % 50 == 0 && all_cases_learned()) break;
    ASSERT_LT(model.net.learning_events, 2000000) << "no convergence";
  }
  end_learning();
  model.learned = 1;
}

class GoldenProblems : public ::testing::TestWithParam<Golden> {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
  TempDir dir;
};

}  // namespace

TEST_P(GoldenProblems, LearnSaveAndClassify) {
  const Golden& g = GetParam();
  if (g.binary != is_binary) GTEST_SKIP() << "a problem of the other program";
  const std::string name = g.name;
  for (const char* ext : {".fig", ".chr", ".in"}) copy_golden(name + ext);
  std::strcpy(config.problem_name, g.name);
  build_activation_table();
  kb_script_text("\x1b");  // "No network file was found for this problem: "
  ASSERT_EQ(load_problem(), 1);
  ASSERT_EQ(kb_script_left(), 0);
  ASSERT_EQ(model.learned, 0);

  learn_as_the_learning_run_does();
  EXPECT_EQ(model.net.learning_events, g.events);
  ASSERT_EQ(save_network(), 1);
  const std::string net = read_file(name + ".net");
  ASSERT_EQ(net.size(), g.size);
  EXPECT_EQ(sha256_hex(net.substr(0, net.size() - 4)), g.sha);

  set_batch_mode(1);  // any box would end the test program
  ASSERT_EQ(run_batch_classification(".in", ".prn"), 1);
  set_batch_mode(0);
  EXPECT_EQ(read_file(name + ".prn"), read_file(std::string(VELNOR_GOLDEN_DIR) + "/" + name + ".prn"));
}

INSTANTIATE_TEST_SUITE_P(Engine, GoldenProblems, ::testing::ValuesIn(goldens),
                         [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });
