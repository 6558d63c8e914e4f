// The options of LEARN and VALIDATE and the factors they set.
//
// Sections: values; the option tables; parsing; factors.
#include "shell/learn_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/model_memory.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/command_output.h"
#include "variant/variant.h"

static constexpr int DEFAULT_PATIENCE = 100;
static constexpr int DEFAULT_FOLDS = 5;

// --- Values --------------------------------------------------------------------

// A whole number from `lowest` to `highest`, all of `text`.
static int whole_number(const char* text, long long lowest, long long highest, long long* out) {
  char* end;
  errno = 0;
  if (!*text || *text == ' ' || *text == '+') return 0;
  long long n = std::strtoll(text, &end, 10);
  if (end == text || *end || errno || n < lowest || n > highest) return 0;
  *out = n;
  return 1;
}

// A factor's value: a number within the factor's limits, compared as
// 32-bit reals as the network factors screen compares them.
static int factor_value(const char* text, int factor, float* out) {
  char* end;
  if (!*text || *text == ' ' || *text == '+') return 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(v)) return 0;
  const float f = (float)v;
  if (f < factor_limits[factor].lower || f > factor_limits[factor].upper) return 0;
  *out = f;
  return 1;
}

// Splits `text` at its commas and takes each piece with `take`. An empty
// piece is no value.
template <class T, class Take>
static int value_list(const char* text, std::vector<T>* out, Take take) {
  std::vector<T> values;
  const char* p = text;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    const std::string piece = comma ? std::string(p, (size_t)(comma - p)) : std::string(p);
    T value;
    if (!take(piece.c_str(), &value)) return 0;
    values.push_back(value);
    if (!comma) break;
    p = comma + 1;
  }
  *out = values;
  return 1;
}

// --- The option tables ------------------------------------------------------------

static LearnOptions& options_of(void* into) { return *(LearnOptions*)into; }

static int take_events(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 1, 2147483647LL, &n)) return 0;
  options_of(into).last_event = (int32_t)n;
  return 1;
}

static int take_seconds(const char* text, void* into) {
  char* end;
  double s = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(s) || s < 0) return 0;
  options_of(into).seconds = s;
  return 1;
}

static int take_hidden(const char* text, void* into) {
  return value_list(text, &options_of(into).hidden, [](const char* piece, int* value) {
    long long n;
    if (!whole_number(piece, 0, 32767, &n)) return 0;
    *value = (int)n;
    return 1;
  });
}

static int take_rate(const char* text, void* into) {
  return value_list(text, &options_of(into).rates,
                    [](const char* piece, float* value) { return factor_value(piece, FACTOR_LEARNING_RATE, value); });
}

static int take_momentum(const char* text, void* into) {
  return value_list(text, &options_of(into).momenta,
                    [](const char* piece, float* value) { return factor_value(piece, FACTOR_MOMENTUM, value); });
}

static int take_threshold(const char* text, void* into) {
  return factor_value(text, FACTOR_LEARNING_THRESHOLD, &options_of(into).threshold);
}

static int take_order(const char* text, void* into) {
  if (std::strcmp(text, "rotate") == 0) options_of(into).order = 0;
  else if (std::strcmp(text, "random") == 0) options_of(into).order = 1;
  else return 0;
  return 1;
}

static int take_seed(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 0, 4294967295LL, &n)) return 0;
  options_of(into).seed = (uint32_t)n;
  options_of(into).seed_given = 1;
  return 1;
}

static int take_validate(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 1, 90, &n)) return 0;
  options_of(into).validate = (int)n;
  return 1;
}

static int take_patience(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 1, 1000000, &n)) return 0;
  options_of(into).patience = (int)n;
  options_of(into).patience_given = 1;
  return 1;
}

static int take_tries(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 1, MOST_RUNS, &n)) return 0;
  options_of(into).tries = (int)n;
  return 1;
}

static int take_log(const char* text, void* into) {
  if (!*text) return 0;
  options_of(into).log = text;
  return 1;
}

static int take_folds(const char* text, void* into) {
  long long n;
  if (!whole_number(text, 2, 100, &n)) return 0;
  options_of(into).folds = (int)n;
  return 1;
}

// The options of both commands; VALIDATE takes --folds as well.
static const CommandOption learn_options[] = {
    {"--events", "a whole number from 1 to 2147483647", take_events},
    {"--seconds", "a number of seconds from 0 on", take_seconds},
    {"--hidden", "whole numbers from 0 to 32767, separated by commas", take_hidden},
    {"--rate", "numbers from 0.01 to 1.0, separated by commas", take_rate},
    {"--momentum", "numbers from 0.0 to 0.9, separated by commas", take_momentum},
    {"--threshold", "a number from 0.0 to 3.0", take_threshold},
    {"--order", "rotate or random", take_order},
    {"--seed", "a whole number from 0 to 4294967295", take_seed},
    {"--validate", "a whole number of percent from 1 to 90", take_validate},
    {"--patience", "a whole number of passes from 1 to 1000000", take_patience},
    {"--tries", "a whole number from 1 to 1000", take_tries},
    {"--log", "a file name", take_log},
    {"--folds", "a whole number from 2 to 100", take_folds},
};
static constexpr int LEARN_OPTION_COUNT = (int)(sizeof learn_options / sizeof learn_options[0]) - 1;

static std::string usage_text(int validate) {
  char text[3072];
  const char* head =
      validate ? "Usage: %1$s PROBLEM VALIDATE [--folds K] [OPTIONS]\n"
                 "  cross-validates the sample cases of PROBLEM: K folds (5 unless given),\n"
                 "  drawn by the seed within each class; the K learning runs side by side on\n"
                 "  the cores, each on the other folds, each judged on its own fold. No file\n"
                 "  of the problem is written. The options are those of LEARN:\n"
               : "Usage: %1$s PROBLEM LEARN [OPTIONS]\n"
                 "  learns the sample cases of PROBLEM and saves PROBLEM.net.\n";
  const char* tail =
      validate ? "With --tries or factors listed, each fold keeps its best run. Without\n"
                 "--validate or a limit a fold learns until every case is learned, as LEARN\n"
                 "does. Exit status: 0 reported, 3 a signal ended the runs early, 2 usage\n"
                 "error, 1 error.\n"
               : "The factors are saved in PROBLEM.fig with the network; with --tries or\n"
                 "factors listed, those of the best run. Exit status: 0 every case learned or\n"
                 "ended by --validate, 3 ended early by a limit or a signal, 2 usage error, 1\n"
                 "error.\n";
  int n = std::snprintf(text, sizeof text, head, version_word);
  n += std::snprintf(text + n, sizeof text - (size_t)n,
                     "%s"
                     "  --events N          end each run right after learning event N\n"
                     "  --seconds S         end it at the first refresh after S seconds\n"
                     "  --hidden N[,N...]   hidden nodes, 0 to 32767 (0: the default rule)\n"
                     "  --rate R[,R...]     learning rate, 0.01 to 1.0\n"
                     "  --momentum M[,M...] momentum, 0.0 to 0.9\n"
                     "  --threshold T       learning threshold, 0.0 to 3.0\n"
                     "  --order rotate|random  presentation of the sample cases\n"
                     "  --seed N            new weights, the random generator started at N\n"
                     "  --validate P        set P %% of the sample cases aside; after every pass keep\n"
                     "                      the network that does best on them, and end when no\n"
                     "                      better one came in the last half of the passes and in\n"
                     "                      at least --patience K passes (100 unless given)\n"
                     "  --tries K           K runs from the seeds N, N+1, ... side by side on the\n"
                     "                      cores; each factor listed is tried with every seed\n"
                     "  --log FILE          a CSV line per refresh and per pass to FILE\n",
                     validate ? "  --folds K           the number of folds, 2 to 100\n" : "");
  std::snprintf(text + n, sizeof text - (size_t)n, "%s", tail);
  return text;
}

// --- Parsing -----------------------------------------------------------------------

static int runs_of(const LearnOptions& o) {
  const long long runs = (long long)o.tries * (o.hidden.empty() ? 1 : (long long)o.hidden.size()) *
                         (o.rates.empty() ? 1 : (long long)o.rates.size()) *
                         (o.momenta.empty() ? 1 : (long long)o.momenta.size()) * (o.folds > 0 ? o.folds : 1);
  return runs > MOST_RUNS ? MOST_RUNS + 1 : (int)runs;
}

LearnOptions parse_learn_options(int argc, char** argv, int validate) {
  static std::string usage;
  usage = usage_text(validate);
  const CommandSyntax syntax = {validate ? "VALIDATE" : "LEARN", usage.c_str(), learn_options,
                                validate ? LEARN_OPTION_COUNT + 1 : LEARN_OPTION_COUNT, 0};
  LearnOptions o = {};
  o.last_event = 2147483647;
  o.seconds = -1.0;
  o.threshold = -1.0f;
  o.order = -1;
  o.seed = 1;
  o.patience = DEFAULT_PATIENCE;
  o.tries = 1;
  o.folds = 0;
  parse_command_line(syntax, argc, argv, &o, nullptr);
  if (validate && o.folds == 0) o.folds = DEFAULT_FOLDS;
  if (o.patience_given && !o.validate) usage_failure(syntax, "--patience needs --validate");
  if (runs_of(o) > MOST_RUNS) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s make more than %d learning runs",
                  validate ? "the folds, the tries and the factors listed" : "the tries and the factors listed",
                  MOST_RUNS);
    usage_failure(syntax, reason);
  }
  return o;
}

// --- Factors ----------------------------------------------------------------------

std::vector<FactorChoice> factor_choices(const LearnOptions& o) {
  const std::vector<int> hidden = o.hidden.empty() ? std::vector<int>{-1} : o.hidden;
  const std::vector<float> rates = o.rates.empty() ? std::vector<float>{-1.0f} : o.rates;
  const std::vector<float> momenta = o.momenta.empty() ? std::vector<float>{-1.0f} : o.momenta;
  std::vector<FactorChoice> choices;
  for (int h : hidden)
    for (float r : rates)
      for (float m : momenta) choices.push_back(FactorChoice{h, r, m});
  return choices;
}

int learns_from_new_weights(const LearnOptions& o) {
  return o.seed_given || o.tries > 1 || factor_choices(o).size() > 1;
}

// A factor of the table and its working copy, as the screen sets them.
static int set_real(int factor, float value, float* working) {
  config.factor_table[factor] = value;
  if (*working == value) return 0;
  *working = value;
  return 1;
}

int apply_learn_factors(const LearnOptions& o, const FactorChoice& choice) {
  int changed = 0;
  if (choice.hidden >= 0 && (int)config.factor_table[FACTOR_HIDDEN_NODES] != choice.hidden) {
    config.factor_table[FACTOR_HIDDEN_NODES] = (float)choice.hidden;
    compute_hidden_units();
    changed = 1;
  }
  if (choice.rate >= 0) changed |= set_real(FACTOR_LEARNING_RATE, choice.rate, &config.learning_rate);
  if (choice.momentum >= 0) changed |= set_real(FACTOR_MOMENTUM, choice.momentum, &config.momentum);
  if (o.threshold >= 0) changed |= set_real(FACTOR_LEARNING_THRESHOLD, o.threshold, &config.learning_threshold);
  if (o.order >= 0) {
    config.factor_table[FACTOR_PRESENTATION] = (float)o.order;
    if (config.presentation != o.order) {
      config.presentation = (int16_t)o.order;
      changed = 1;
    }
  }
  return changed;
}

std::string factor_number(float value) {
  char text[32];
  for (int digits = 1; digits < 9; digits++) {
    std::snprintf(text, sizeof text, "%.*g", digits, (double)value);
    if (std::strtof(text, nullptr) == value) return text;
  }
  std::snprintf(text, sizeof text, "%.9g", (double)value);
  return text;
}

std::string factors_text() {
  char text[256];
  const int factor = (int)config.factor_table[FACTOR_HIDDEN_NODES];
  std::snprintf(text, sizeof text,
                "hidden nodes %d%s, learning rate %s, momentum %s, learning threshold %s, presentation %s",
                model.layer_units[1] - 1, factor == 0 ? " (the default rule)" : "",
                factor_number(config.learning_rate).c_str(), factor_number(config.momentum).c_str(),
                factor_number(config.learning_threshold).c_str(), config.presentation ? "random" : "rotate");
  return text;
}
