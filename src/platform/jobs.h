// Jobs: work shared out to child processes that run side by side on the
// processor's cores. The program's records (the loaded problem, the
// network, the random generator) are one per process, so a process is the
// unit that can run beside another: each job runs in a child made by fork,
// a copy of the program as it stands when the jobs begin, computes, hands
// its result back as bytes through a pipe and ends.
//
// Returns: functions returning int give 1 for success and 0 for failure.
#pragma once
#include <cstddef>
#include <string>

enum JobState : int {
  JOB_NOT_STARTED,  // a stop came before its turn, or no process could be made for it
  JOB_DONE,         // it ended with status 0; `reply` holds all it handed back
  JOB_FAILED,       // it ended with another status, or a signal ended it
};

struct JobOutcome {
  int state;          // JobState
  int exit_status;    // the child's exit status; -N when signal N ended it
  std::string reply;  // the bytes the job handed back (complete only when JOB_DONE)
};

// The work of job `index`, run in its child. It hands its result back with
// job_reply and returns the child's exit status (0: done). A child that
// leaves the program itself (a message box in a batch run) ends the same
// way, with its status.
using JobWork = int (*)(int index, void* context);

struct JobPlan {
  int count;                  // jobs 0 .. count - 1, started in this order
  JobWork work;
  void* context;              // given to `work` (in the child's copy of memory)
  const volatile int* stop;   // read while jobs run: once nonzero every running job gets SIGTERM and
                              // no other is started (null: never)
  // Called in the parent after a job started or ended (may be null).
  void (*progress)(void* context, int running, int ended);
};

// Runs the jobs, at most job_slots() at once, and waits for all of them;
// outcomes has plan.count entries. Standard output and error are flushed
// before each child is made. A child gets SIGTERM when this process ends
// before it. Returns 1 when every job was started; 0 when the stop flag or
// a failure to make a process left some not started.
int run_jobs(const JobPlan& plan, JobOutcome* outcomes);

// In a job's child: appends `size` bytes to what the job hands back.
// Returns 1 when written; 0 outside a job or when the parent is gone.
int job_reply(const void* data, size_t size);

// How many jobs run at once: the cores this process may run on (at least
// 1), or fewer when set_job_slots set a limit.
int job_slots();
// Test seam: at most `most` jobs at once (0: the cores again).
void set_job_slots(int most);
