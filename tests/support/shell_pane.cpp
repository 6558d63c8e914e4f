#include "shell_pane.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sstream>

std::string capture_child(const std::function<void()>& child, int fd, int* status) {
  if (status) *status = -1;
  int ends[2];
  if (pipe(ends) != 0) return "";
  fflush(nullptr);  // or the child would write our buffered output again
  pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return "";
  }
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], fd);
    close(ends[1]);
    child();
    _exit(127);
  }
  close(ends[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(ends[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (status) *status = st;
  return text;
}

std::string run_capture(const std::vector<std::string>& args, int* status) {
  return capture_child([&] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
  }, STDOUT_FILENO, status);
}

static std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = (unsigned char)s[i];
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n && i + k < s.size(); k++) c = c << 6 | ((unsigned char)s[i + k] & 0x3F);
    out.push_back(c);
    i += (size_t)n;
  }
  return out;
}

ShellPane::ShellPane(int columns, int rows) {
  static std::atomic<int> serial{0};
  socket_ = "velnor-pane-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
        std::to_string(rows), "-s", "t", "env LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='velnor$ ' sh"});
}

ShellPane::~ShellPane() { tmux({"kill-server"}); }

std::string ShellPane::tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  return run_capture(args);
}

std::string ShellPane::screen() { return tmux({"capture-pane", "-p", "-t", "t"}); }

std::string ShellPane::colours() { return tmux({"capture-pane", "-p", "-e", "-t", "t"}); }

std::vector<std::string> ShellPane::lines(bool colours) {
  std::vector<std::string> rows;
  std::istringstream in(colours ? this->colours() : screen());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

std::string ShellPane::row(int row, bool colours) {
  std::vector<std::string> all = lines(colours);
  return row >= 1 && row <= (int)all.size() ? all[(size_t)row - 1] : "";
}

std::u32string ShellPane::cells(int row, size_t width) {
  std::u32string text = decode_utf8(this->row(row));
  if (text.size() < width) text.resize(width, U' ');
  return text;
}

std::string ShellPane::flag(const std::string& format) {
  std::string value = tmux({"display-message", "-p", "-t", "t", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

void ShellPane::type(const std::string& text) { tmux({"send-keys", "-t", "t", "-l", text}); }

void ShellPane::key(const std::string& name) { tmux({"send-keys", "-t", "t", name}); }

void ShellPane::command(const std::string& text) {
  type(text);
  key("Enter");
}

bool ShellPane::wait_for(const std::string& needle, int ms) {
  return wait_until([&] { return screen().find(needle) != std::string::npos; }, ms);
}

std::string ShellPane::output_line(const std::string& marker) {
  for (const std::string& line : lines())
    if (line.size() >= marker.size() && line.compare(line.size() - marker.size(), marker.size(), marker) == 0 &&
        line.find("velnor$") == std::string::npos)
      return line;
  return "";
}

bool ShellPane::highlighted(int row) {
  std::string line = this->row(row, true);
  return line.find(";45m") != std::string::npos || line.find("[45m") != std::string::npos ||
         line.find(";45;") != std::string::npos || line.find("[45;") != std::string::npos;
}
