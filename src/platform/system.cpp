// Processes, the working directory, standard output, leaving the program and
// the floating-point exception flags.
#include "platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfile.h"

extern char** environ;

// --- Standard output and leaving ----------------------------------------------

int divert_standard_output() {
  fflush(stdout);
  int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) return -1;
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    close(kept);
    return -1;
  }
  return kept;
}

static int output_errno;  // errno of the last failed write_all

static int write_all(int fd, const char* text) {
  fflush(fd == STDOUT_FILENO ? stdout : stderr);  // keeps the order with anything printed through stdio
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_errno = n < 0 ? errno : EIO;
      return 0;
    }
    text += n;
    left -= (size_t)n;
  }
  return 1;
}

int write_stdout(const char* text) { return write_all(STDOUT_FILENO, text); }
int write_stderr(const char* text) { return write_all(STDERR_FILENO, text); }
int output_reader_gone() { return output_errno == EPIPE; }
const char* output_failure_text() { return strerror(output_errno); }

static const int MAX_CLEANUPS = 8;
static void (*cleanups[MAX_CLEANUPS])();  // in the order of registration
static int cleanup_count;                  // 0 .. MAX_CLEANUPS

void at_leave(void (*cleanup)()) {
  if (!cleanup || cleanup_count == MAX_CLEANUPS) return;
  for (int i = 0; i < cleanup_count; i++)
    if (cleanups[i] == cleanup) return;
  cleanups[cleanup_count++] = cleanup;
}

void drop_leave_cleanups() { cleanup_count = 0; }

static void run_cleanups() {
  for (int i = cleanup_count - 1; i >= 0; i--) cleanups[i]();
}

void leave_program(int status) {
  static int leaving;  // 1 once started: a cleanup that leaves again does not rerun them
  if (!leaving) {
    leaving = 1;
    run_cleanups();
  }
  pf_close_all();
  fflush(nullptr);
  exit(status);
}

// --- Programs ---------------------------------------------------------------------

static int is_program_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

int replace_program(const char* path, char* const argv[]) {
  if (!path || !is_program_file(path)) return 0;
  run_cleanups();
  pf_flush_all();
  fflush(nullptr);
  execv(path, argv);
  return 0;
}

// A child starts with the default handling of the signals this program
// ignores at times (Ctrl-C and Ctrl-\ while a child runs, SIGPIPE while it
// writes to a printer) and with no signal blocked. Returns 1 when `attr`
// was set up (the caller destroys it).
static int child_attributes(posix_spawnattr_t* attr) {
  if (posix_spawnattr_init(attr) != 0) return 0;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setsigmask(attr, &empty);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  return 1;
}

int start_program_fed(const char* path, char* const argv[], int* input, int* child) {
  int ends[2];
  posix_spawnattr_t attr;
  if (!path || !*path || pipe2(ends, O_CLOEXEC) != 0) return 0;
  if (!child_attributes(&attr)) {
    close(ends[0]);
    close(ends[1]);
    return 0;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int started = posix_spawn(&pid, path, &actions, &attr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(ends[0]);
  if (!started) {
    close(ends[1]);
    return 0;
  }
  *input = ends[1];
  *child = (int)pid;
  return 1;
}

// Ctrl-C and Ctrl-\ typed while a child runs reach the whole foreground
// process group; this program ignores them meanwhile, the child gets the
// default handling back. With `output` set the child's standard output and
// standard error go to that file and its standard input is /dev/null.
static int spawn_and_wait(const char* path, char* const argv[], const char* output, int* exit_status) {
  if (!path || !*path) return 0;
  posix_spawnattr_t attr;
  if (!child_attributes(&attr)) return 0;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return 0;
  }
  if (output) {
    // The output file is named after a problem: a symbolic link planted
    // under its name is removed, so that the child's output never lands in
    // (or truncates) the file it leads to; one that comes back meanwhile
    // fails the open (O_NOFOLLOW) and the start.
    struct stat st;
    if (lstat(output, &st) == 0 && S_ISLNK(st.st_mode)) (void)unlink(output);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }

  struct sigaction ignore = {}, old_int, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  fflush(nullptr);
  pid_t pid;
  // posix_spawn reports a failed exec in its result, not as an exit status.
  int started = posix_spawn(&pid, path, &actions, &attr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (started) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exit_status) *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

int run_program_and_wait(const char* path, char* const argv[]) { return spawn_and_wait(path, argv, nullptr, nullptr); }

int run_program_for_result(const char* path, char* const argv[], const char* output, int* exit_status) {
  if (!path || !is_program_file(path)) return 0;
  return spawn_and_wait(path, argv, output, exit_status);
}

static int copy_text(char* out, size_t out_size, const char* text) {
  size_t n = strlen(text);
  if (n >= out_size) return 0;
  memcpy(out, text, n + 1);
  return 1;
}

int find_program(const char* name, char* out, size_t out_size) {
  if (!name || !*name || !out) return 0;
  if (strchr(name, '/')) return is_program_file(name) && copy_text(out, out_size, name);
  const char* path = getenv("PATH");
  char fallback[256];
  if (!path) {
    if (confstr(_CS_PATH, fallback, sizeof fallback) == 0) snprintf(fallback, sizeof fallback, "/usr/bin:/bin");
    path = fallback;
  }
  for (const char* entry = path; *entry;) {
    size_t len = strcspn(entry, ":");
    char candidate[PATH_MAX];
    int n = snprintf(candidate, sizeof candidate, "%.*s/%s", (int)len, entry, name);
    if (entry[0] == '/' && n > 0 && (size_t)n < sizeof candidate && is_program_file(candidate))
      return copy_text(out, out_size, candidate);
    entry += len;
    if (*entry == ':') entry++;
  }
  return 0;
}

const char* command_interpreter() {
  const char* names[] = {getenv("COMSPEC"), getenv("SHELL")};
  for (const char* name : names)
    if (name && *name) return name;
  return "/bin/sh";
}

const char* program_directory() {
  static char dir[PATH_MAX];  // filled on the first call
  static int known;
  if (!known) {
    ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
    dir[n > 0 ? n : 0] = '\0';
    char* slash = strrchr(dir, '/');
    if (slash) *slash = '\0';
    else dir[0] = '\0';
    known = 1;
  }
  return dir;
}

// --- The working directory ----------------------------------------------------------

int get_working_directory(char* out, size_t out_size) {
  return out && out_size > 0 && getcwd(out, out_size) != nullptr;
}

int set_working_directory(const char* path) { return path && *path && chdir(path) == 0; }

// --- Floating-point exceptions ---------------------------------------------------------

static const int MATH_ERRORS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

void math_errors_clear() { feclearexcept(MATH_ERRORS); }

int math_errors_raised() { return fetestexcept(MATH_ERRORS) != 0; }
