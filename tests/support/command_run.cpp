#include "command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

// A pseudo terminal pair: the main side to read, the other side's fd.
static bool open_terminal(int* main_fd, int* other_fd) {
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return false;
  const char* name = ptsname(m);
  int s = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (s < 0) return false;
  *main_fd = m;
  *other_fd = s;
  return true;
}

// In the child: the streams set up, then `path` with argv[0] `name`.
[[noreturn]] static void start_child(const std::string& path, const std::string& name,
                                     const std::vector<std::string>& args, int out_fd, int err_fd,
                                     const CommandOptions& options) {
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  if (!options.stdout_file.empty()) out_fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
  std::vector<char*> argv = {const_cast<char*>(name.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(127);
}

static CommandOutcome run_child(const std::string& path, const std::string& name,
                                const std::vector<std::string>& args, const std::vector<std::string>* shell_environment,
                                const CommandOptions& options);

CommandOutcome run_command(const std::string& program, const std::vector<std::string>& args,
                           const CommandOptions& options) {
  const std::string path =
      program.find('/') != std::string::npos ? program : std::string(VELNOR_BIN_DIR) + "/" + program;
  return run_child(path, program, args, nullptr, options);
}

CommandOutcome run_shell_command(const std::string& command, const std::vector<std::string>& environment,
                                 const CommandOptions& options) {
  return run_child("/bin/sh", "sh", {"-c", command}, &environment, options);
}

// With `shell_environment` the child starts a new session and makes those
// changes to its environment (run_shell_command); without it the child
// keeps this process's session and environment.
static CommandOutcome run_child(const std::string& path, const std::string& name,
                                const std::vector<std::string>& args, const std::vector<std::string>* shell_environment,
                                const CommandOptions& options) {
  int out_pipe[2], err_read = -1, err_write = -1;
  if (pipe(out_pipe) != 0) return {-1, "", ""};
  if (options.stderr_terminal) {
    if (!open_terminal(&err_read, &err_write)) return {-1, "", ""};
  } else {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return {-1, "", ""};
    err_read = err_pipe[0];
    err_write = err_pipe[1];
  }
  if (options.stdout_reader_gone) close(out_pipe[0]);
  pid_t pid = fork();
  if (pid == 0) {
    if (shell_environment) {
      setsid();
      for (const std::string& change : *shell_environment) {
        size_t equals = change.find('=');
        if (equals == std::string::npos) unsetenv(change.c_str());
        else setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
      }
    }
    start_child(path, name, args, out_pipe[1], err_write, options);
  }
  close(out_pipe[1]);
  close(err_write);
  CommandOutcome outcome = {-1, "", ""};
  const auto start = std::chrono::steady_clock::now();
  bool signalled = options.signal == 0;
  int open_fds = 2;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_read, POLLIN, 0}};
  if (options.stdout_reader_gone) {
    fds[0].fd = -1;
    open_fds = 1;
  }
  while (open_fds > 0) {
    const long elapsed =
        (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > options.timeout_ms) {
      kill(shell_environment ? -pid : pid, SIGKILL);  // a shell's whole session
      break;
    }
    if (!signalled && (options.signal_after.empty() ? elapsed >= options.signal_after_ms
                                                    : outcome.err.find(options.signal_after) != std::string::npos)) {
      kill(pid, options.signal);
      signalled = true;
    }
    if (poll(fds, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {  // the end, or (a terminal) every writer gone
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
        continue;
      }
      (i == 0 ? outcome.out : outcome.err).append(buffer, (size_t)n);
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

std::string abnormal_exit_text(const std::string& line1, const std::string& line2, const std::string& line3,
                               const std::string& line4) {
  return line1 + "\n" + line2 + "\n" + line3 + "\n" + line4 + "\nAbnormal exit.\n";
}

std::string command_error_text(const std::string& program, const std::string& line1, const std::string& line2,
                               const std::string& line3, const std::string& line4) {
  std::string text;
  for (const std::string* line : {&line1, &line2, &line3, &line4})
    if (!line->empty()) text += program + ": " + *line + "\n";
  return text;
}
