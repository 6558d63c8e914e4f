// Small problems written on the fly for the learning screen and printing
// tests, in the file formats of the program under test (analog or binary).
#pragma once
#include <string>
#include <vector>

struct TestProblem {
  std::string name = "prob";         // file stem
  int inputs = 2;                    // defining characteristics
  int outputs = 1;                   // classifying characteristics
  int hidden = 0;                    // hidden-node number (0: default)
  int max_cases = 100;               // "Maximum cases in memory"
  double learning_threshold = 0.0001;
  double learning_rate = 0.6;
  double momentum = 0.9;
  int presentation = 0;              // 0 rotate, 1 random
  double input_min = 0, input_max = 100;    // analog ranges
  double output_min = 0, output_max = 1;
  std::vector<std::vector<double>> cases;   // inputs then outputs; binary: 0 or 1
};

// n cases of reproducible values in the problem's ranges (0/1 in binary).
void fill_cases(TestProblem& p, int n, unsigned seed = 1);

// The configuration text and the characteristics text of `p`.
std::string fig_text(const TestProblem& p);
std::string cases_text(const TestProblem& p);

// Writes name.fig and name.chr into the working directory.
void write_problem(const TestProblem& p);

// Makes `name` the current problem and loads it as the program does.
// Returns what load_problem returned.
int load_test_problem(const std::string& name);
