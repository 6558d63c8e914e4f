#include "learnscreen_fixtures.h"

#include <cstdio>
#include <cstring>

#include "problem/config.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "variant/variant.h"
#include "velnor_test.h"

static std::string dashes() { return std::string(60, '-'); }

void fill_cases(TestProblem& p, int n, unsigned seed) {
  unsigned state = seed;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  p.cases.clear();
  for (int c = 0; c < n; c++) {
    std::vector<double> row;
    for (int j = 0; j < p.inputs + p.outputs; j++) {
      int r = (int)next();
      if constexpr (is_binary) {
        row.push_back(r & 1);
      } else {
        double lo = j < p.inputs ? p.input_min : p.output_min;
        double hi = j < p.inputs ? p.input_max : p.output_max;
        row.push_back(lo + (hi - lo) * (r % 1000) / 999.0);
      }
    }
    p.cases.push_back(row);
  }
}

static std::string format(const char* f, double a, double b) {
  char text[80];
  snprintf(text, sizeof text, f, a, b);
  return text;
}

std::string fig_text(const TestProblem& p) {
  std::string s = std::string(version_word) + "\n";
  s += std::to_string(p.inputs) + " " + std::to_string(p.hidden) + " " + std::to_string(p.outputs) + " \n";
  char line[160];
  if constexpr (is_binary)
    snprintf(line, sizeof line, "80 %d 0.500000 %f %f %f %d\n", p.max_cases, p.learning_rate, p.momentum,
             p.learning_threshold, p.presentation);
  else
    snprintf(line, sizeof line, "80 %d 4 2 0.500000 %f %f %f %d\n", p.max_cases, p.learning_rate, p.momentum,
             p.learning_threshold, p.presentation);
  s += line;
  for (int i = 0; i < p.inputs + 1 + p.outputs; i++) {
    std::string name = i < p.inputs ? "In" + std::to_string(i + 1)
                       : i == p.inputs ? dashes()
                                       : "Out" + std::to_string(i - p.inputs);
    if constexpr (is_analog) {
      if (i == p.inputs)
        s += "0 0\n";
      else if (i < p.inputs)
        s += format("%g %g\n", p.input_min, p.input_max);
      else
        s += format("%g %g\n", p.output_min, p.output_max);
    }
    s += name + "\n";
  }
  return s;
}

std::string cases_text(const TestProblem& p) {
  std::string s = std::to_string(p.cases.size()) + "\n";
  for (const auto& row : p.cases) {
    for (int part = 0; part < 2; part++) {
      int from = part == 0 ? 0 : p.inputs, to = part == 0 ? p.inputs : p.inputs + p.outputs;
      for (int j = from; j < to; j++) {
        if constexpr (is_binary) {
          s += row[j] != 0 ? "1" : "0";
        } else {
          char v[40];
          snprintf(v, sizeof v, "%g ", row[j]);
          s += v;
        }
      }
      s += "\n";
    }
  }
  return s;
}

void write_problem(const TestProblem& p) {
  write_file(p.name + ".fig", fig_text(p));
  write_file(p.name + ".chr", cases_text(p));
}

int load_test_problem(const std::string& name) {
  snprintf(config.problem_name, sizeof config.problem_name, "%s", name.c_str());
  return load_problem();
}
