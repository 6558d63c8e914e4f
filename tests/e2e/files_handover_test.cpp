// The hand-over to the program of the other variant, in a real terminal
// (tmux, 80 x 25): a problem opened with the wrong program is passed on,
// with its name, to the right one from the same directory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture_problems.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

const char* const main_menu_title = "\u2550 Main Menu Options \u2550";
const char* const other_version = "That problem requires another version:";

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"alarm.fig", "alarm.chr", "vote.fig", "vote.chr"}) copy_golden(f);
    ASSERT_GT(learn_fixture_problem("alarm"), 0);
    ASSERT_GT(learn_fixture_problem("vote"), 0);
  }
  std::unique_ptr<TmuxSession> start(const std::string& program, const std::string& problem) {
    return std::make_unique<TmuxSession>(dir.path(), std::vector<std::string>{bin(program), problem});
  }
  TempDir dir;
};

// Enter at the box: the other program takes over and opens the problem.
TEST_F(HandOver, EnterStartsTheOtherProgramWithTheProblem) {
  struct Case {
    const char* program;
    const char* problem;
    const char* word;
  };
  for (const Case& c : {Case{"analog", "vote", "binary"}, Case{"binary", "alarm", "analog"}}) {
    SCOPED_TRACE(c.program);
    auto t = start(c.program, c.problem);
    ASSERT_TRUE(t->wait_for(other_version)) << t->screen();
    EXPECT_TRUE(t->has(c.word));
    EXPECT_TRUE(t->has("Strike the Enter key to load the appropriate version,"));
    t->key("Enter");
    ASSERT_TRUE(t->wait_for(main_menu_title, 10000)) << t->screen();
    EXPECT_TRUE(t->wait_for(std::string("; problem is ") + c.problem)) << t->screen();
    EXPECT_FALSE(t->has(other_version));  // the program now running owns the problem
    t->type("Q");
    t->key("Enter");
    EXPECT_EQ(t->wait_exit(), 0) << t->screen();
  }
}

TEST_F(HandOver, EscAsksForAnotherProblem) {
  auto t = start("analog", "vote");
  ASSERT_TRUE(t->wait_for(other_version)) << t->screen();
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Enter the name of an analog problem:")) << t->screen();
  t->key("Escape");
  EXPECT_EQ(t->wait_exit(), 0) << t->screen();
}

// The database variant has no program here.
TEST_F(HandOver, TheDatabaseProgramCannotBeStarted) {
  write_file("db.fig", "database\n");
  auto t = start("binary", "db");
  ASSERT_TRUE(t->wait_for(other_version)) << t->screen();
  EXPECT_TRUE(t->has("database"));
  t->key("Enter");
  ASSERT_TRUE(t->wait_for("Could not load the correct version:")) << t->screen();
  EXPECT_TRUE(t->has("database"));
  t->key("Escape");
  ASSERT_TRUE(t->wait_for("Enter the name of a binary problem:")) << t->screen();
  t->key("Escape");
  EXPECT_EQ(t->wait_exit(), 0) << t->screen();
}

}  // namespace
