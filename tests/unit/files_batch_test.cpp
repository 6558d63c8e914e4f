// The classification run over a file, in process: output format, the
// token rules of the fast path against read_token's, line ends, and the
// failures with their boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model.h"
#include "files/batch.h"
#include "files/config.h"
#include "fixture_problems.h"
#include "platform/keyboard.h"
#include "platform/pfile.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace {

std::string without_last4(const std::string& s) { return s.substr(0, s.size() < 4 ? 0 : s.size() - 4); }

// Loads problem `name` (its network learned) as a batch run does, with the
// boxes drawn on the headless screen instead of ending the test.
void load_for_batch(const char* name) {
  reset_program_state();
  std::strcpy(shell.problem_name, name);
  ASSERT_EQ(load_problem(), 1);
  ASSERT_EQ(model.learned, 1);
}

TEST(FilesBatchGolden, LearnedFixtureGivesTheGoldenNetworkAndOutput) {
  TempDir dir;
  const char* name = is_binary ? "vote" : "alarm";
  const char* sha = is_binary ? "6383bbb590b5e5847818891faacde085318f23d050f3cb26c233a7293d30aa3d"
                              : "61e1e6c899d137a1c6ce18d2c0096325026f682377831387099207ae980b493c";
  copy_golden(std::string(name) + ".fig");
  copy_golden(std::string(name) + ".chr");
  copy_golden(std::string(name) + ".in");
  long events = learn_fixture_problem(name);
  EXPECT_EQ(events, is_binary ? 4700 : 300);
  EXPECT_EQ(sha256_hex(without_last4(read_file(std::string(name) + ".net"))), sha);
  load_for_batch(name);
  EXPECT_EQ(run_batch_classification(".in", ".prn"), 1);
  EXPECT_EQ(read_file(std::string(name) + ".prn"), read_file(std::string(VELNOR_GOLDEN_DIR) + "/" + name + ".prn"));
}

// The e2e tests make the network files of binary fixtures with the analog
// engine through an analog twin: a network of the binary problem's sizes.
TEST(FilesBatchGolden, AnalogTwinOfBinaryProblemLearnsANetworkOfItsSizes) {
  if (is_binary) GTEST_SKIP() << "the twin is for the analog test programs";
  TempDir dir;
  copy_golden("vote.fig");
  copy_golden("vote.chr");
  EXPECT_EQ(learn_fixture_problem("vote"), 4700);
  EXPECT_EQ(read_file("vote.net").size(), 328u);
  EXPECT_FALSE(file_exists("fxtwin.fig"));
  EXPECT_FALSE(file_exists("fxtwin.chr"));
}

}  // namespace
