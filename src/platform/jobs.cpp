// Jobs in child processes, at most one per core at once, each handing its
// result back through a pipe of its own.
//
// The parent keeps the read end of every running job's pipe and polls them
// all; a job has ended when its pipe reports the end (the child closed it by
// ending) and waitpid gives its status. The stop flag is read at least every
// POLL_MS: a signal that set it interrupts the poll at once.
#include "platform/jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/system.h"

static constexpr int POLL_MS = 100;

static int slot_limit;       // set_job_slots; 0: the cores
static int reply_fd = -1;    // in a job's child: the write end of its pipe

int job_slots() {
  cpu_set_t set;
  int cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores < 1) cores = 1;
  return slot_limit > 0 && slot_limit < cores ? slot_limit : cores;
}

void set_job_slots(int most) { slot_limit = most > 0 ? most : 0; }

int job_reply(const void* data, size_t size) {
  if (reply_fd < 0) return 0;
  const char* p = (const char*)data;
  while (size > 0) {
    ssize_t n = write(reply_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    size -= (size_t)n;
  }
  return 1;
}

// A job that runs: its child and the read end of its pipe.
struct Running {
  int index;
  pid_t child;
  int fd;
  int signalled;  // SIGTERM sent
};

// In the child: nothing of the parent's is given back or flushed again on
// the way out, and the child ends with its parent.
[[noreturn]] static void run_child(const JobPlan& plan, int index, int fd, pid_t parent,
                                   const std::vector<Running>& running) {
  for (const Running& r : running) close(r.fd);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);  // the parent ended before the line above
  drop_leave_cleanups();
  reply_fd = fd;
  const int status = plan.work(index, plan.context);
  close(fd);
  reply_fd = -1;
  _exit(status);
}

// Starts job `index`. Returns 1 with *job set; 0 when no pipe or process
// could be made.
static int start_job(const JobPlan& plan, int index, std::vector<Running>& running) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return 0;
  std::fflush(nullptr);  // nothing buffered is written twice, once by each process
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return 0;
  }
  if (child == 0) {
    close(ends[0]);
    run_child(plan, index, ends[1], parent, running);
  }
  close(ends[1]);
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  running.push_back(Running{index, child, ends[0], 0});
  return 1;
}

static int wait_status(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -SIGKILL;  // lost: counts as killed
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -SIGKILL;
}

// Reads what the job's pipe holds. Returns 1 when the job has ended (its
// outcome is set), 0 while it runs.
static int take_reply(const Running& r, JobOutcome* outcome) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(r.fd, buffer, sizeof buffer);
    if (n > 0) {
      outcome->reply.append(buffer, (size_t)n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    break;  // the end of the pipe (or an error that ends it)
  }
  close(r.fd);
  outcome->exit_status = wait_status(r.child);
  outcome->state = outcome->exit_status == 0 ? JOB_DONE : JOB_FAILED;
  return 1;
}

static void stop_running(std::vector<Running>& running) {
  for (Running& r : running)
    if (!r.signalled) {
      kill(r.child, SIGTERM);
      r.signalled = 1;
    }
}

int run_jobs(const JobPlan& plan, JobOutcome* outcomes) {
  for (int i = 0; i < plan.count; i++) outcomes[i] = JobOutcome{JOB_NOT_STARTED, 0, std::string()};
  std::vector<Running> running;
  const size_t slots = (size_t)job_slots();
  int next = 0, ended = 0, all_started = 1, stopping = 0;
  for (;;) {
    if (plan.stop && *plan.stop && !stopping) {
      stopping = 1;
      stop_running(running);
    }
    while (!stopping && next < plan.count && running.size() < slots) {
      if (start_job(plan, next, running)) {
        if (plan.progress) plan.progress(plan.context, (int)running.size(), ended);
      } else if (running.empty()) {
        all_started = 0;  // not even one process can be made now
      } else {
        break;  // try again when one of the running jobs has ended
      }
      next++;
    }
    if (running.empty()) break;
    std::vector<pollfd> fds;
    for (const Running& r : running) fds.push_back(pollfd{r.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), POLL_MS) < 0 && errno != EINTR) break;
    for (size_t i = running.size(); i-- > 0;) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (!take_reply(running[i], &outcomes[running[i].index])) continue;
      running.erase(running.begin() + (long)i);
      ended++;
      if (plan.progress) plan.progress(plan.context, (int)running.size(), ended);
    }
  }
  for (const Running& r : running) {  // only after a failed poll: every child is ended and waited for
    kill(r.child, SIGKILL);
    fcntl(r.fd, F_SETFL, fcntl(r.fd, F_GETFL) & ~O_NONBLOCK);
    take_reply(r, &outcomes[r.index]);
  }
  return all_started && next == plan.count;
}
