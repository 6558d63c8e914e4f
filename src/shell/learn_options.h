// The options of the learning runs from the command line (LEARN and
// VALIDATE): limits, network factors, the seed, the validation watch,
// tries, the log and the folds; and how the factors they give are applied
// to the loaded problem as the network factors screen applies its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LearnOptions {
  int32_t last_event;          // --events N: each run ends right after event N
  double seconds;              // --seconds S: each run ends at the first refresh after S; < 0: no limit
  std::vector<int> hidden;     // --hidden: hidden nodes (0: the default rule); empty: the problem's
  std::vector<float> rates;    // --rate: learning rates; empty: the problem's
  std::vector<float> momenta;  // --momentum: momenta; empty: the problem's
  float threshold;             // --threshold: the learning threshold; < 0: the problem's
  int order;                   // --order: 0 rotate, 1 random; -1: the problem's
  uint32_t seed;               // --seed: where the random generator starts (1 unless given)
  int seed_given;              // --seed was given: learning starts from new weights drawn from it
  int validate;                // --validate P: percent of the sample cases set aside; 0: none
  int patience;                // --patience K: least passes without a better network that end a run
  int patience_given;
  int tries;                   // --tries K: runs from the seeds S, S+1, ... for every factor choice
  std::string log;             // --log FILE; empty: none
  int folds;                   // --folds K (VALIDATE)
};

// The most learning runs one command makes (tries times the factor
// choices, times the folds for VALIDATE).
inline constexpr int MOST_RUNS = 1000;

// Parses the arguments after LEARN (`validate` 0) or VALIDATE (1). A usage
// error ends the program with status 2 before any file is read.
LearnOptions parse_learn_options(int argc, char** argv, int validate);

// One choice of factors for a run.
struct FactorChoice {
  int hidden;      // hidden-nodes factor; -1: the problem's
  float rate;      // < 0: the problem's
  float momentum;  // < 0: the problem's
};

// Every combination of the listed factors, hidden counts first, then rates,
// then momenta (one choice of -1s when nothing is listed).
std::vector<FactorChoice> factor_choices(const LearnOptions& options);

// 1 when the runs start from new weights whatever the network file holds:
// a seed was given, or several runs are made.
int learns_from_new_weights(const LearnOptions& options);

// Puts the threshold and order of the options and the factors of `choice`
// into the factor table and the working copies of the loaded problem, as
// the network factors screen applies what was typed (a changed hidden-node
// count sizes the hidden layer anew). Returns 1 when a factor the
// configuration file holds changed.
int apply_learn_factors(const LearnOptions& options, const FactorChoice& choice);

// The factors in force, as the report names them: "hidden nodes 17 (the
// default rule), learning rate 0.1, momentum 0.5, learning threshold
// 0.0001, presentation rotate".
std::string factors_text();

// A number as the report and the messages show a factor: the shortest text
// that reads back as the 32-bit real.
std::string factor_number(float value);
