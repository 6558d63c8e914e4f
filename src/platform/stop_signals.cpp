// The stop signals of a command-line learning run, and whether its
// progress line has a terminal to go to.
#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

static volatile int stop_signal;  // set only by on_stop_signal

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction previous[3];  // the dispositions before catch_stop_signals
static int caught[3];                 // 1 when previous[i] holds one to put back

// Async-signal-safe: one store.
static void on_stop_signal(int sig) { stop_signal = sig; }

int catch_stop_signals() {
  int all = 1;
  for (int i = 0; i < 3; i++) {
    struct sigaction before;
    if (sigaction(STOP_SIGNALS[i], nullptr, &before) != 0) {
      all = 0;
      continue;
    }
    // nohup and a background job leave a signal ignored: it stays so.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a file being written goes on being written
    if (sigaction(STOP_SIGNALS[i], &action, &previous[i]) != 0) {
      all = 0;
      continue;
    }
    caught[i] = 1;
  }
  return all;
}

void release_stop_signals() {
  for (int i = 0; i < 3; i++) {
    if (caught[i]) sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    caught[i] = 0;
  }
}

const volatile int* stop_signal_flag() { return &stop_signal; }

int stop_signal_received() { return stop_signal; }

int stderr_is_terminal() { return isatty(STDERR_FILENO); }
