#include "shell_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "shell_pane.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace shell_test {

void script_keys(std::initializer_list<int> codes) {
  std::vector<int> list(codes);
  kb_script(list.data(), (int)list.size());
}

void script_text(const char* text) { kb_script_text(text); }

int screen_find(const std::string& text) {
  for (int row = 1; row <= SCREEN_ROWS; row++)
    if (screen_row(row).find(text) != std::string::npos) return row;
  return 0;
}

bool screen_has(const std::string& text) { return screen_find(text) != 0; }

// The child's stderr carries the headless console's dump: a heading line,
// then each row followed by '|'.
static std::string rows_of_dump(const std::string& dump) {
  const std::string heading = "the screen was:\n";
  size_t start = dump.find(heading);
  if (start == std::string::npos) return "";
  std::string rows;
  size_t pos = start + heading.size();
  for (int row = 1; row <= SCREEN_ROWS && pos < dump.size(); row++) {
    size_t end = dump.find("|\n", pos);
    if (end == std::string::npos) break;
    rows += dump.substr(pos, end - pos) + "\n";
    pos = end + 2;
  }
  return rows;
}

std::string screen_at_key_wait(const std::function<void()>& run) {
  std::string dump = capture_child([&] {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    run();
    _exit(0);
  }, STDERR_FILENO);
  return rows_of_dump(dump);
}

std::string configuration_text(const TestProblem& p) {
  std::string text = std::string(version_word) + "\n";
  text += std::to_string(p.inputs.size()) + " " + std::to_string(p.hidden_nodes) + " " +
          std::to_string(p.outputs.size()) + " \n";
  std::string sizes = std::to_string(p.max_definitions) + " " + std::to_string(p.max_cases) + " ";
  if constexpr (is_binary) {
    text += sizes + "0.500000 0.600000 0.900000 0.000100 0\n";
    for (const auto& name : p.inputs) text += name + "\n";
    text += std::string(60, '-') + "\n";
    for (const auto& name : p.outputs) text += name + "\n";
  } else {
    text += sizes + "4 2 0.500000 0.600000 0.900000 0.000100 0\n";
    for (const auto& name : p.inputs) text += "0 100\n" + name + "\n";
    text += "0 0\n" + std::string(60, '-') + "\n";
    for (const auto& name : p.outputs) text += "0 100\n" + name + "\n";
  }
  return text;
}

std::string cases_text(const TestProblem& p) {
  std::string text = std::to_string(p.cases.size()) + "\n";
  size_t inputs = p.inputs.size();
  for (const auto& c : p.cases) {
    for (size_t i = 0; i < c.size(); i++) {
      if (i == inputs) text += "\n";
      if constexpr (is_binary)
        text += c[i] ? "1" : "0";
      else
        text += std::to_string(c[i]) + " ";
    }
    text += "\n";
  }
  return text;
}

void write_test_problem(const TestProblem& p) {
  write_file(p.name + ".fig", configuration_text(p));
  if (p.write_cases || !p.cases.empty()) write_file(p.name + ".chr", cases_text(p));
}

void write_test_help() {
  std::string text;
  for (int t = 0; t <= 20; t++) {
    if (t > 0) text += "#\n";
    text += "Help topic " + std::to_string(t) + ".\nSecond line of topic " + std::to_string(t) + ".\n";
  }
  write_file("velnor.hlp", text);
}

}  // namespace shell_test
