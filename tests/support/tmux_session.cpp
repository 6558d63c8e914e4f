#include "tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool poll_until(int timeout_ms, bool (*done)(void*), void* context) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done(context)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

static std::string unique_server() {
  static std::atomic<int> counter{0};
  return "velnor-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxSession::TmuxSession(const std::string& directory, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env)
    : server_(unique_server()) {
  config_ = "/tmp/" + server_ + ".conf";
  std::ofstream(config_) << "set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n";
  std::string command = "new-session -d -s main -x 80 -y 25 -c " + shell_quote(directory);
  for (const auto& e : env) command += " -e " + shell_quote(e);
  command += " -e LC_ALL=C.UTF-8 -e TERM=screen";
  // A shell waits for the program and leaves its exit status in a file
  // (the pane's own record of it is not reliable when a client asks early).
  status_ = "/tmp/" + server_ + ".status";
  std::string line = "\"$@\"; echo $? > " + shell_quote(status_);
  line = "sh -c " + shell_quote(line) + " sh";
  for (const auto& a : argv) line += " " + shell_quote(a);
  command += " " + shell_quote(line);
  run(command);
}

TmuxSession::~TmuxSession() {
  run("kill-server");
  std::remove(config_.c_str());
  std::remove(status_.c_str());
}

std::string TmuxSession::run(const std::string& arguments) {
  std::string command = "tmux -u -f " + shell_quote(config_) + " -L " + server_ + " " + arguments + " 2>/dev/null";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

void TmuxSession::key(const std::string& name) { run("send-keys -t main " + name); }

void TmuxSession::type(const std::string& text) { run("send-keys -t main -l " + shell_quote(text)); }

std::string TmuxSession::screen() { return run("capture-pane -p -t main"); }

int TmuxSession::cursor_visible(int* x, int* y) {
  std::string out = run("display-message -p -t main '#{cursor_flag} #{cursor_x} #{cursor_y}'");
  int flag = 0, cx = 0, cy = 0;
  if (std::sscanf(out.c_str(), "%d %d %d", &flag, &cx, &cy) != 3) return -1;
  if (x) *x = cx + 1;
  if (y) *y = cy + 1;
  return flag;
}

bool TmuxSession::wait_cursor(int visible, int timeout_ms) {
  struct Wait {
    TmuxSession* session;
    int visible;
  } w{this, visible};
  return poll_until(
      timeout_ms, [](void* c) {
        Wait* w = static_cast<Wait*>(c);
        return w->session->cursor_visible() == w->visible;
      },
      &w);
}

std::string TmuxSession::row(int row) {
  std::string all = screen();
  size_t pos = 0;
  for (int r = 1; r < row && pos != std::string::npos; r++) {
    pos = all.find('\n', pos);
    if (pos != std::string::npos) pos++;
  }
  if (pos == std::string::npos) return "";
  return all.substr(pos, all.find('\n', pos) - pos);
}

namespace {
struct Wait {
  TmuxSession* session;
  const std::string* text;
  bool present;
};
}  // namespace

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) {
  Wait w{this, &text, true};
  return poll_until(timeout_ms, [](void* c) {
    Wait* w = (Wait*)c;
    return w->session->has(*w->text) == w->present;
  }, &w);
}

bool TmuxSession::wait_gone(const std::string& text, int timeout_ms) {
  Wait w{this, &text, false};
  return poll_until(timeout_ms, [](void* c) {
    Wait* w = (Wait*)c;
    return w->session->has(*w->text) == w->present;
  }, &w);
}

int TmuxSession::wait_exit(int timeout_ms) {
  struct Context {
    const std::string* file;
    std::string status;
  } c{&status_, ""};
  bool ended = poll_until(timeout_ms, [](void* p) {
    Context* c = (Context*)p;
    std::ifstream in(*c->file);
    std::getline(in, c->status);
    return !c->status.empty();
  }, &c);
  return ended ? std::atoi(c.status.c_str()) : -1;
}
