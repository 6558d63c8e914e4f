// Jobs in child processes: the replies and statuses that come back, how
// many run at once, and a stop that ends the running ones and starts no
// other.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/jobs.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "velnor_test.h"

namespace {

class Jobs : public ::testing::Test {
 protected:
  void TearDown() override { set_job_slots(0); }
  TempDir dir;
};

int reply_text(const std::string& text) { return job_reply(text.data(), text.size()) ? 0 : 9; }

// Job i: 0 replies a megabyte (more than a pipe holds), 1 ends with status
// 3, 2 is killed, 3 leaves the program as a message box would, 4 replies
// its index.
int mixed_work(int index, void*) {
  switch (index) {
    case 0: return reply_text(std::string(1 << 20, 'x') + "end");
    case 1: return 3;
    case 2: raise(SIGKILL); return 0;
    case 3: leave_program(5);
    default: return reply_text("job " + std::to_string(index));
  }
}

void mark_cleanup() { write_file("cleanup-ran", "1"); }

// Replies the times it ran between, after sleeping.
int timed_work(int, void*) {
  const uint64_t start = monotonic_ms();
  delay_ms(60);
  return reply_text(std::to_string(start) + " " + std::to_string(monotonic_ms()));
}

int most_at_once(const std::vector<JobOutcome>& outcomes) {
  std::vector<std::pair<unsigned long long, int>> edges;
  for (const JobOutcome& o : outcomes) {
    unsigned long long from = 0, to = 0;
    EXPECT_EQ(std::sscanf(o.reply.c_str(), "%llu %llu", &from, &to), 2);
    edges.push_back({from, 1});
    edges.push_back({to, -1});
  }
  std::sort(edges.begin(), edges.end());  // an end before a start at the same millisecond
  int now = 0, most = 0;
  for (auto& e : edges) most = std::max(most, now += e.second);
  return most;
}

int endless_work(int, void*) {
  for (;;) delay_ms(10);
}

struct StopAfter {
  volatile int stop = 0;
  int started = 0;
};

}  // namespace

TEST_F(Jobs, RepliesAndStatusesComeBackByJob) {
  at_leave(mark_cleanup);  // the parent's: a child leaves without it
  std::vector<JobOutcome> outcomes(5);
  JobPlan plan = {5, mixed_work, nullptr, nullptr, nullptr};
  EXPECT_EQ(run_jobs(plan, outcomes.data()), 1);
  drop_leave_cleanups();
  EXPECT_EQ(outcomes[0].state, JOB_DONE);
  EXPECT_EQ(outcomes[0].reply.size(), (1u << 20) + 3);
  EXPECT_EQ(outcomes[0].reply.substr(outcomes[0].reply.size() - 3), "end");
  EXPECT_EQ(outcomes[1].state, JOB_FAILED);
  EXPECT_EQ(outcomes[1].exit_status, 3);
  EXPECT_EQ(outcomes[2].state, JOB_FAILED);
  EXPECT_EQ(outcomes[2].exit_status, -SIGKILL);
  EXPECT_EQ(outcomes[3].state, JOB_FAILED);
  EXPECT_EQ(outcomes[3].exit_status, 5);
  EXPECT_FALSE(file_exists("cleanup-ran"));
  EXPECT_EQ(outcomes[4].state, JOB_DONE);
  EXPECT_EQ(outcomes[4].reply, "job 4");
}

TEST_F(Jobs, NoMoreAtOnceThanTheSlots) {
  for (int slots : {1, 2}) {
    if (slots > 1 && job_slots() < 2) continue;  // a machine of one core
    set_job_slots(slots);
    EXPECT_EQ(job_slots(), slots);
    std::vector<JobOutcome> outcomes(5);
    JobPlan plan = {5, timed_work, nullptr, nullptr, nullptr};
    ASSERT_EQ(run_jobs(plan, outcomes.data()), 1);
    for (const JobOutcome& o : outcomes) ASSERT_EQ(o.state, JOB_DONE);
    EXPECT_EQ(most_at_once(outcomes), slots);
  }
  set_job_slots(0);
  EXPECT_GE(job_slots(), 1);
}

// The stop flag, set once two jobs run: both get SIGTERM (which ends these)
// and the others are never started.
TEST_F(Jobs, StopEndsTheRunningAndStartsNoOther) {
  if (job_slots() < 2) GTEST_SKIP() << "needs two cores";
  set_job_slots(2);
  StopAfter stop;
  std::vector<JobOutcome> outcomes(6);
  JobPlan plan = {6, endless_work, &stop, &stop.stop, [](void* context, int running, int) {
                    StopAfter* s = (StopAfter*)context;
                    if (running == 2) s->stop = 1;
                  }};
  const uint64_t start = monotonic_ms();
  EXPECT_EQ(run_jobs(plan, outcomes.data()), 0);
  EXPECT_LT(monotonic_ms() - start, 10000u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(outcomes[(size_t)i].state, JOB_FAILED);
    EXPECT_EQ(outcomes[(size_t)i].exit_status, -SIGTERM);
  }
  for (int i = 2; i < 6; i++) EXPECT_EQ(outcomes[(size_t)i].state, JOB_NOT_STARTED);
}
