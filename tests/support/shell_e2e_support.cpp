#include "shell_e2e_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace shell_e2e {

const Program programs[2] = {{"analog", false}, {"binary", true}};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const char* const main_menu_title = "\u2550 Main Menu Options \u2550";
const char* const advanced_title = "\u2550 Advanced Options \u2550";
const char* const factors_title = "\u2550 Network Factors \u2550";
const char* const hardware_title = "\u2550 Hardware System Factors \u2550";
const std::string dashes(60, '-');

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }

// --- Problems -------------------------------------------------------------------

std::string configuration_text(const Program& program, const Problem& p) {
  std::ostringstream out;
  char factors[160];
  if (program.binary)
    snprintf(factors, sizeof factors, "80 %d 0.500000 %f 0.900000 %f 0\n", p.max_cases,
             p.learning_rate, p.learning_threshold);
  else
    snprintf(factors, sizeof factors, "80 %d 4 2 0.500000 %f 0.900000 %f 0\n", p.max_cases,
             p.learning_rate, p.learning_threshold);
  out << program.name << "\n" << p.inputs.size() << " " << p.hidden_nodes << " " << p.outputs.size()
      << " \n" << factors;
  for (const auto& name : p.inputs) out << (program.binary ? "" : "0 100\n") << name << "\n";
  out << (program.binary ? "" : "0 0\n") << dashes << "\n";
  for (const auto& name : p.outputs) out << (program.binary ? "" : "0 1\n") << name << "\n";
  return out.str();
}

std::string cases_text(const Program& program, const Problem& p,
                       const std::vector<std::vector<int>>& cases) {
  std::ostringstream out;
  out << cases.size() << "\n";
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.size(); i++) {
      if (i == p.inputs.size()) out << "\n";
      else if (i > 0 && !program.binary) out << " ";
      out << c[i];
    }
    out << "\n";
  }
  return out.str();
}

static void write_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

void write_problem(const Program& program, const Problem& p) {
  write_text(p.name + ".fig", configuration_text(program, p));
  if (!p.samples.empty()) write_text(p.name + ".chr", cases_text(program, p, p.samples));
  if (!p.classify.empty()) write_text(p.name + ".cls", cases_text(program, p, p.classify));
}

// The network file: three int16 sizes (bias units included), the two weight
// blocks (each unit's activation, then weight and weight change to every
// unit of the next layer), the learning events, the case errors and the
// trailer; little-endian, as this machine writes them.
void write_network(const std::string& name, int inputs, int hidden,
                   const std::vector<float>& output_bias, int cases) {
  std::string bytes;
  auto put = [&bytes](const void* p, size_t n) { bytes.append((const char*)p, n); };
  auto i16 = [&put](int v) { int16_t x = (int16_t)v; put(&x, 2); };
  auto i32 = [&put](int v) { int32_t x = v; put(&x, 4); };
  auto real = [&put](float v) { put(&v, 4); };
  int units[3] = {inputs + 1, hidden + 1, (int)output_bias.size() + 1};
  for (int u : units) i16(u);
  for (int layer = 0; layer < 2; layer++)
    for (int j = 0; j < units[layer]; j++) {
      real(j == 0 ? 1.0f : 0.0f);  // the bias unit is always on
      for (int k = 0; k < units[layer + 1]; k++) {
        real(layer == 1 && j == 0 && k > 0 ? output_bias[(size_t)k - 1] : 0.0f);
        real(0.0f);
      }
    }
  i32(100);  // learning events
  i16(cases);
  for (int k = 0; k < cases; k++) real(0.0f);
  i32(1239321);  // trailer marker
  i32(5);        // learning seconds
  write_text(name + ".net", bytes);
}

// --- Waiting -----------------------------------------------------------------------

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string trimmed_row(TmuxSession& t, int row) {
  std::string text = t.row(row);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// --- The main menu ----------------------------------------------------------------

static void move(TmuxSession& t, int from, int to, int lines) {
  int down = ((to - from) % lines + lines) % lines;
  if (down <= lines / 2)
    for (int i = 0; i < down; i++) t.key("Down");
  else
    for (int i = 0; i < lines - down; i++) t.key("Up");
}

void MainMenu::choose(int command) {
  move(t_, line, command, 10);
  line = command;
  t_.key("Enter");
}

bool MainMenu::shown(int timeout_ms) {
  return wait_until([this] {
    std::string s = t_.screen();
    return s.find(main_menu_title) != std::string::npos && s.find("F1 - help") != std::string::npos &&
           s.find(advanced_title) == std::string::npos;
  }, timeout_ms);
}

void MainMenu::expect_refused(int command, const std::string& message) {
  choose(command);
  EXPECT_TRUE(wait_until([&] { return trimmed_row(t_, 1) == message; }))
      << "command " << command << ":\n" << t_.screen();
  EXPECT_TRUE(t_.has(main_menu_title)) << t_.screen();
  EXPECT_TRUE(t_.has("Enter - select indicated option    F1 - help")) << t_.screen();
  choose(8);
  ASSERT_TRUE(t_.wait_for(advanced_title)) << t_.screen();
  t_.key("Escape");
  ASSERT_TRUE(t_.wait_gone(advanced_title)) << t_.screen();
  ASSERT_TRUE(wait_until([&] { return trimmed_row(t_, 1).empty(); })) << t_.screen();
}

void MainMenu::advanced(int choice) {
  choose(8);
  ASSERT_TRUE(t_.wait_for(advanced_title)) << t_.screen();
  move(t_, advanced_line, choice, 11);
  advanced_line = choice;
  t_.key("Enter");
}

void MainMenu::close_boxes(const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    ASSERT_TRUE(t_.wait_for(text)) << t_.screen();
    t_.key("Escape");
    ASSERT_TRUE(t_.wait_gone(text)) << t_.screen();
  }
}

void MainMenu::change_problem(const std::string& problem, const std::vector<std::string>& warnings) {
  ASSERT_NO_FATAL_FAILURE(advanced(0));
  ASSERT_TRUE(t_.wait_for("Enter the name of")) << t_.screen();
  t_.type(problem);
  t_.key("Enter");
  ASSERT_NO_FATAL_FAILURE(close_boxes(warnings));
  ASSERT_TRUE(t_.wait_for("; problem is " + problem)) << t_.screen();
  ASSERT_TRUE(t_.has(advanced_title)) << t_.screen();
  t_.key("Escape");
  ASSERT_TRUE(shown()) << t_.screen();
}

// --- Mount namespaces ---------------------------------------------------------------

static bool on_path(const std::string& program) {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string namespace_unavailable(bool need_nsenter) {
  if (geteuid() != 0) return "a private mount namespace needs root";
  for (const char* tool : {"unshare", "mount", "nsenter"}) {
    if (!need_nsenter && std::strcmp(tool, "nsenter") == 0) continue;
    if (!on_path(tool)) return std::string(tool) + " is not installed";
  }
  if (run_shell("unshare -m true >/dev/null 2>&1") != 0)
    return "unshare -m is not permitted here (no CAP_SYS_ADMIN)";
  return "";
}

}  // namespace shell_e2e
