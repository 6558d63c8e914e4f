#include "fixture_problems.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/learning.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "platform/random.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "variant/variant.h"
#include "velnor_test.h"

static std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string analog_twin_fig(const std::string& binary_fig) {
  std::vector<std::string> lines = lines_of(binary_fig);
  if (lines.size() < 3) return "";
  int inputs = 0, hidden = 0, outputs = 0;
  std::sscanf(lines[1].c_str(), "%d %d %d", &inputs, &hidden, &outputs);
  int max_defs = 80, max_cases = 100, presentation = 0;
  double out = 0.5, rate = 0.6, momentum = 0.9, threshold = 0.0001;
  std::sscanf(lines[2].c_str(), "%d %d %lf %lf %lf %lf %d", &max_defs, &max_cases, &out, &rate, &momentum,
              &threshold, &presentation);
  char factors[200];
  std::snprintf(factors, sizeof factors, "%d %d 4 2 %f %f %f %f %d\n", max_defs, max_cases, out, rate, momentum,
                threshold, presentation);
  std::string text = "analog\n" + lines[1] + "\n" + factors;
  for (size_t i = 3; i < lines.size(); i++)
    text += ((int)(i - 3) == inputs ? "0 0\n" : "0 1\n") + lines[i] + "\n";
  return text;
}

std::string analog_twin_cases(const std::string& binary_cases) {
  std::vector<std::string> lines = lines_of(binary_cases);
  if (lines.empty()) return "";
  std::string text = lines[0] + "\n";
  for (size_t i = 1; i < lines.size(); i++) {
    for (char c : lines[i]) text += std::string(1, c) + " ";
    text += "\n";
  }
  return text;
}

// The learning loop of a learning run without its screen.
static long learn_loaded_problem(long most_events) {
  build_activation_table();
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  if (!model.learned) init_network();
  begin_learning();
  for (long events = 1; events <= most_events; events++) {
    learning_event();
    if (events % 50 == 0 && all_cases_learned()) break;
  }
  end_learning();
  model.learned = 1;
  return save_network() ? model.net.learning_events : -1;
}

static long learn_here(const std::string& name, long most_events, uint32_t seed) {
  reset_program_state();
  random_seed(seed);
  files.show_warnings = 0;  // the network file is missing: no box
  std::snprintf(config.problem_name, sizeof config.problem_name, "%s", name.c_str());
  if (!load_problem()) return -1;
  return learn_loaded_problem(most_events);
}

long learn_fixture_problem(const std::string& name, long most_events, uint32_t seed) {
  std::string fig = read_file(name + ".fig");
  bool binary_problem = fig.compare(0, 6, "binary") == 0;
  if (is_binary || !binary_problem) return learn_here(name, most_events, seed);
  // An analog twin under a name of its own, whose network file then
  // becomes the binary problem's.
  const std::string twin = "fxtwin";
  write_file(twin + ".fig", analog_twin_fig(fig));
  write_file(twin + ".chr", analog_twin_cases(read_file(name + ".chr")));
  long events = learn_here(twin, most_events, seed);
  if (events >= 0 && std::rename((twin + ".net").c_str(), (name + ".net").c_str()) != 0) events = -1;
  std::remove((twin + ".fig").c_str());
  std::remove((twin + ".chr").c_str());
  return events;
}
