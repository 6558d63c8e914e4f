// The fatal-signal handler and the paths it removes.
//
// Everything the handler touches is a static buffer or a sig_atomic_t flag,
// and it calls only async-signal-safe functions (unlink, sigaction, raise).
// A slot is filled before its flag is set and forgotten by clearing the
// flag first, so the handler never reads a half-written path.
#include "platform/fatal_signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Raised by the failing instruction itself; SIGABRT, sent by abort(), is caught as
// surely but counts with the sent ones.
static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS};
static const int ENDING_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM,
                                     SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
static const int SLOT_COUNT = FATAL_CLEANUP_SLOTS;

struct FatalSignals {
  char paths[SLOT_COUNT][PATH_MAX];          // temporary files to remove
  volatile sig_atomic_t used[SLOT_COUNT];    // 1 while paths[i] is to be removed
  struct sigaction previous[_NSIG];          // what each caught signal did before
  volatile sig_atomic_t caught[_NSIG];       // 1 when our handler replaced previous[sig]
  int installed;                             // install_fatal_signal_handlers ran
};
static FatalSignals fatal;

int fatal_cleanup_register(const char* path) {
  size_t n = std::strlen(path);
  if (n >= PATH_MAX) return -1;
  for (int i = 0; i < SLOT_COUNT; i++) {
    if (fatal.used[i]) continue;
    std::memcpy(fatal.paths[i], path, n + 1);
    fatal.used[i] = 1;
    return i;
  }
  return -1;
}

void fatal_cleanup_forget(int slot) {
  if (slot >= 0 && slot < SLOT_COUNT) fatal.used[slot] = 0;
}

static int is_fault(int sig) {
  for (int f : FAULT_SIGNALS)
    if (f == sig) return 1;
  return 0;
}

// A fault raised by an instruction (si_code > 0) comes back when the
// instruction runs again after the handler returns; any other signal, and
// a fault sent by kill or raise (si_code <= 0), has to be raised again.
static void on_fatal_signal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  for (int i = 0; i < SLOT_COUNT; i++)
    if (fatal.used[i]) unlink(fatal.paths[i]);
  if (sig > 0 && sig < _NSIG && fatal.caught[sig]) {
    sigaction(sig, &fatal.previous[sig], nullptr);
    fatal.caught[sig] = 0;
  }
  if (!is_fault(sig) || !info || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

static void catch_signal(int sig, int only_if_default) {
  struct sigaction before;
  if (sigaction(sig, nullptr, &before) != 0) return;
  int is_default = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL;
  if (only_if_default && !is_default) return;
  if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  fatal.previous[sig] = before;
  fatal.caught[sig] = 1;
  if (sigaction(sig, &action, nullptr) != 0) fatal.caught[sig] = 0;
}

void install_fatal_signal_handlers() {
  if (fatal.installed) return;
  fatal.installed = 1;
  for (int sig : FAULT_SIGNALS) catch_signal(sig, 0);
  catch_signal(SIGABRT, 0);
  for (int sig : ENDING_SIGNALS) catch_signal(sig, 1);
}
