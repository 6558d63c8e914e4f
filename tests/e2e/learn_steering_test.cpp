// Learning that steers itself, run as a user runs it:
//   analog PROBLEM LEARN --hidden --rate --momentum --threshold --order --seed
//                        --validate --patience --tries --log
//   analog PROBLEM VALIDATE [--folds K]
// The factors against the configuration file and the learning core, the
// validation watch's choice and rule against its own log, tries against
// the runs of their seeds alone, the folds, the usage errors, and signals
// during tries and folds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "engine_support.h"
#include "fixture_problems.h"
#include "learnscreen_fixtures.h"
#include "shell_e2e_support.h"
#include "velnor_test.h"

namespace {

// The learning events a network file holds.
int32_t file_events(const std::string& net) {
  if (net.size() < 6) return -1;
  const int l0 = engine_test::le16(net, 0), l1 = engine_test::le16(net, 2), l2 = engine_test::le16(net, 4);
  return engine_test::le32(net, 6 + (size_t)l0 * (4 + 8 * l1) + (size_t)l1 * (4 + 8 * l2));
}
int16_t file_hidden_units(const std::string& net) { return net.size() < 6 ? -1 : engine_test::le16(net, 2); }
// The file without its last field, the learning time.
std::string without_time(const std::string& net) { return net.size() < 4 ? net : net.substr(0, net.size() - 4); }

// Every file of the working directory, hidden ones too, with its bytes.
std::map<std::string, std::string> directory_digest() {
  std::map<std::string, std::string> digest;
  for (const std::string& name : list_directory(".")) digest[name] = sha256_hex(read_file(name));
  return digest;
}

// A problem the network can learn but for a few cases whose class is
// turned over, so that the cases set aside are never all right at once.
TestProblem noisy_problem(int cases = 80) {
  TestProblem p;
  fill_cases(p, cases, 11);
  for (size_t i = 0; i < p.cases.size(); i++) p.cases[i][2] = (p.cases[i][0] > 50) != (i % 9 == 4) ? 1 : 0;
  return p;
}

// A problem that never counts as learned: only a limit or a signal ends it.
TestProblem endless_problem() {
  TestProblem p;
  p.learning_threshold = 0;
  fill_cases(p, 60);
  return p;
}

// The number after `label` in `text` (-1 when missing).
long number_after(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(text))
    if (line.rfind(start, 0) == 0) found.push_back(line);
  return found;
}

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

class LearnSteering : public ::testing::Test {
 protected:
  TempDir dir;
};

}  // namespace

// Each factor option is saved as the network factors screen saves it, and
// the run is the learning core's with those factors and that seed.
TEST_F(LearnSteering, FactorsGoToTheConfigurationAndTheRunIsTheCores) {
  TestProblem p = endless_problem();
  p.learning_threshold = 0.0001;
  write_problem(p);
  CommandOutcome r = run_command("analog", {"prob", "LEARN", "--hidden=3", "--rate", "0.25", "--momentum=0.4",
                                            "--threshold", "0", "--order", "random", "--seed", "9", "--events", "700"});
  ASSERT_EQ(r.status, 3) << r.err;
  TestProblem saved = p;
  saved.hidden = 3;
  saved.learning_rate = 0.25;
  saved.momentum = 0.4;
  saved.learning_threshold = 0;
  saved.presentation = 1;
  EXPECT_EQ(read_file("prob.fig"), fig_text(saved));
  EXPECT_NE(r.out.find("Factors: hidden nodes 3, learning rate 0.25, momentum 0.4, learning threshold 0, "
                       "presentation random; new weights from the seed 9\n"),
            std::string::npos)
      << r.out;
  const std::string net = read_file("prob.net");
  EXPECT_EQ(file_events(net), 700);
  EXPECT_EQ(file_hidden_units(net), 4);

  TestProblem core = saved;
  core.name = "core";
  write_problem(core);
  ASSERT_EQ(learn_fixture_problem("core", 700, 9), 700);
  EXPECT_EQ(without_time(read_file("core.net")), without_time(net));

  // A seed starts new weights again, whatever the network file holds; without
  // one the run goes on from the file.
  ASSERT_EQ(run_command("analog", {"prob", "LEARN", "--seed", "9", "--events", "700"}).status, 3);
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(net));
  r = run_command("analog", {"prob", "LEARN", "--events", "750"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(file_events(read_file("prob.net")), 750);
  EXPECT_NE(r.out.find("; continued from the network file\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("prob.fig"), fig_text(saved)) << "factors not given stay as they are";

  // The binary program's configuration file, without the digits factors.
  copy_golden("vote.fig");
  copy_golden("vote.chr");
  ASSERT_EQ(run_command("binary", {"vote", "LEARN", "--rate", "0.3", "--order=random", "--events", "100"}).status, 3);
  EXPECT_EQ(split_lines(read_file("vote.fig"))[2], "80 100 0.500000 0.300000 0.900000 0.000100 1");
}

// The network kept is the best of the passes (the lowest mean error on
// the cases set aside), the run ends by the watch's rule at the first pass
// that meets it, and what is saved is the network after that pass.
TEST_F(LearnSteering, ValidationKeepsTheBestPassAndEndsByItsRule) {
  write_problem(noisy_problem());
  CommandOutcome r =
      run_command("analog", {"prob", "LEARN", "--validate", "25", "--seed", "3", "--patience", "6", "--log", "run.csv"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("Learning finished by the validation watch: no better network in the last ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Validation: 20 sample cases set aside, 60 learned from; "), std::string::npos) << r.out;
  const long best = number_after(r.out, "Network kept: the one after pass ");
  const long best_events = number_after(r.out, "(learning event ");
  ASSERT_GT(best, 0) << r.out;
  EXPECT_EQ(best_events, 60 * best);

  struct Pass {
    long right;
    double error;
  };
  std::vector<Pass> passes;  // passes[k] is pass k + 1
  const std::vector<std::string> log = split_lines(read_file("run.csv"));
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> header = csv_fields(log[0]);
  ASSERT_EQ(header.size(), 22u) << log[0];
  for (size_t i = 1; i < log.size(); i++) {
    const std::vector<std::string> f = csv_fields(log[i]);
    ASSERT_EQ(f.size(), header.size()) << log[i];
    if (f[17].empty()) continue;  // a refresh
    ASSERT_EQ(std::stol(f[17]), (long)passes.size() + 1);
    EXPECT_EQ(f[19], "20");
    passes.push_back(Pass{std::stol(f[18]), std::stod(f[21])});
  }
  const long last = (long)passes.size();
  EXPECT_NE(r.out.find("in the last " + std::to_string(last - best) + " of " + std::to_string(last) + " passes"),
            std::string::npos);
  const Pass kept = passes[(size_t)best - 1];
  for (long k = 1; k <= last; k++) {
    const Pass& p = passes[(size_t)k - 1];
    EXPECT_GE(p.error, kept.error - 1e-6) << "pass " << k;
    if (k < best) {
      EXPECT_GT(p.error, kept.error - 1e-6) << "pass " << k;
    }
  }
  auto rule_met = [&](long passes_made) {
    return passes_made - best >= 6 && 2 * (passes_made - best) >= passes_made;
  };
  EXPECT_TRUE(rule_met(last));
  EXPECT_FALSE(rule_met(last - 1));

  const std::string net = read_file("prob.net");
  EXPECT_EQ(file_events(net), best_events);
  // Ended at that event, the same run keeps that very network.
  r = run_command("analog",
                  {"prob", "LEARN", "--validate", "25", "--seed", "3", "--events", std::to_string(best_events)});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(net));
}

// Each try is exactly the run its seed makes alone; the best is saved.
// Listed hidden counts are tried with every seed, and the best one's count
// is saved in the configuration file. With one core the tries run one
// after another to the same networks.
TEST_F(LearnSteering, TriesAreTheRunsOfTheirSeeds) {
  write_problem(noisy_problem());
  const std::string fig = read_file("prob.fig");
  CommandOutcome r = run_command("analog", {"prob", "LEARN", "--tries", "3", "--seed", "4", "--validate", "25"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> tries = lines_starting(r.out, "Try ");
  ASSERT_EQ(tries.size(), 3u) << r.out;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(tries[(size_t)i].rfind("Try " + std::to_string(i + 1) + ": seed " + std::to_string(4 + i) + ": ", 0), 0u);
  const long best = number_after(r.out, "\nBest try: seed ");
  ASSERT_GE(best, 4);
  ASSERT_LE(best, 6);
  const std::string net = read_file("prob.net");
  EXPECT_EQ(read_file("prob.fig"), fig);
  std::remove("prob.net");
  ASSERT_EQ(run_command("analog", {"prob", "LEARN", "--seed", std::to_string(best), "--validate", "25"}).status, 0);
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(net));

  r = run_command("analog", {"prob", "LEARN", "--hidden", "2,5", "--tries", "2", "--events", "400"});
  ASSERT_EQ(r.status, 3) << r.out << r.err;
  const std::vector<std::string> listed = lines_starting(r.out, "Try ");
  ASSERT_EQ(listed.size(), 4u) << r.out;
  EXPECT_NE(listed[0].find(": seed 1, hidden nodes 2, rate 0.6, momentum 0.9: 400 events"), std::string::npos);
  EXPECT_NE(listed[3].find(": seed 2, hidden nodes 5, rate 0.6, momentum 0.9: 400 events"), std::string::npos);
  const long hidden = number_after(r.out, "(hidden nodes ");
  ASSERT_TRUE(hidden == 2 || hidden == 5) << r.out;
  TestProblem saved = noisy_problem();
  saved.hidden = (int)hidden;
  EXPECT_EQ(read_file("prob.fig"), fig_text(saved));
  const std::string listed_net = read_file("prob.net");
  EXPECT_EQ(file_hidden_units(listed_net), hidden + 1);
  const long listed_best = number_after(r.out, "\nBest try: seed ");
  write_file("prob.fig", fig);
  ASSERT_EQ(run_command("analog", {"prob", "LEARN", "--hidden", std::to_string(hidden), "--seed",
                                   std::to_string(listed_best), "--events", "400"})
                .status,
            3);
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(listed_net));

  if (!file_exists("/usr/bin/taskset")) return;
  r = run_command("/usr/bin/taskset", {"-c", "0", shell_e2e::bin("analog"), "prob", "LEARN", "--hidden", "2,5",
                                       "--tries", "2", "--events", "400"});
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(lines_starting(r.out, "Try "), listed);
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(listed_net));
}

// A signal to the command stops every try at once; the best network so far
// is saved.
TEST_F(LearnSteering, SignalsStopEveryTryAndTheBestIsSaved) {
  write_problem(endless_problem());
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    std::remove("prob.net");
    CommandOptions options;
    options.stderr_terminal = true;
    options.signal = sig;
    options.signal_after = "learning runs: ";
    options.timeout_ms = 20000;
    CommandOutcome r = run_command("analog", {"prob", "LEARN", "--tries", "3"}, options);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const std::vector<std::string> tries = lines_starting(r.out, "Try ");
    ASSERT_EQ(tries.size(), 3u) << r.out;
    for (const std::string& line : tries)
      EXPECT_TRUE(line.find(" events, ") != std::string::npos || line.find(": not started") != std::string::npos)
          << line;
    EXPECT_NE(r.out.find("a signal ended the learning."), std::string::npos) << r.out;
    EXPECT_GT(file_events(read_file("prob.net")), 0);
  }
}

// VALIDATE: a line per fold, whose cases make up the sample cases once, the
// mean and standard deviation of the folds' figures, the matrix summed; no
// file changes, also when a signal ends the folds.
TEST_F(LearnSteering, ValidateJudgesEveryFoldAndWritesNothing) {
  for (const char* ext : {".fig", ".chr", ".tst"})
    write_file(std::string("iris") + ext, read_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris" + ext));
  const std::map<std::string, std::string> before = directory_digest();
  CommandOutcome r = run_command("analog", {"iris", "VALIDATE", "--folds", "4", "--validate", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(directory_digest(), before);
  const std::vector<std::string> folds = lines_starting(r.out, "Fold ");
  ASSERT_EQ(folds.size(), 4u) << r.out;
  long right = 0, cases = 0;
  double sum = 0;
  std::vector<double> percents;
  for (size_t i = 0; i < folds.size(); i++) {
    long a = 0, n = 0;
    double percent = 0;
    ASSERT_EQ(std::sscanf(folds[i].c_str(), ("Fold " + std::to_string(i + 1) + ": Accuracy: %ld of %ld (%lf %%)").c_str(),
                          &a, &n, &percent),
              3)
        << folds[i];
    right += a, cases += n, sum += percent;
    percents.push_back(100.0 * a / n);
  }
  EXPECT_EQ(cases, 120) << "every sample case in one fold";
  double mean = 0, deviation = 0;
  ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("Mean accuracy: ")).c_str(),
                        "Mean accuracy: %lf %% (standard deviation %lf)", &mean, &deviation),
            2);
  EXPECT_NEAR(mean, sum / 4, 0.01);
  double squares = 0;
  for (double p : percents) squares += (p - sum / 4) * (p - sum / 4);
  EXPECT_NEAR(deviation, std::sqrt(squares / 3), 0.01);
  EXPECT_NE(r.out.find("\nSummed over the folds: 120 cases\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Accuracy: " + std::to_string(right) + " of 120 ("), std::string::npos) << r.out;

  TestProblem measure;  // a numeric output
  measure.name = "size";
  measure.output_max = 50;
  fill_cases(measure, 40);
  for (auto& c : measure.cases) c[2] = (c[0] + c[1]) / 4;
  write_problem(measure);
  r = run_command("analog", {"size", "VALIDATE", "--folds=3", "--events", "3000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_starting(r.out, "Fold ").size(), 3u);
  EXPECT_NE(r.out.find("Fold 1: Out1: mean absolute error "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Mean errors of Out1: mean absolute error "), std::string::npos) << r.out;

  write_problem(endless_problem());
  const std::map<std::string, std::string> all = directory_digest();
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    CommandOptions options;
    options.stderr_terminal = true;
    options.signal = sig;
    options.signal_after = "learning runs: ";
    options.timeout_ms = 20000;
    r = run_command("analog", {"prob", "VALIDATE", "--folds", "3"}, options);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("A signal ended the learning runs early"), std::string::npos) << r.out;
    EXPECT_EQ(directory_digest(), all);
  }
}

// The log: a header, a line per refresh, a line per pass with the watch's
// figures; and the report's last line draws the run, in blocks in a UTF-8
// locale and in ASCII in the C locale.
TEST_F(LearnSteering, LogAndTheLineThatDrawsTheRun) {
  write_problem(noisy_problem());
  const std::string learn = shell_e2e::bin("analog") + " prob LEARN --validate 25 --seed 2 --log run.csv";
  CommandOutcome ascii = run_shell_command(learn, {"LC_ALL=C"});
  ASSERT_EQ(ascii.status, 0) << ascii.err;
  const std::vector<std::string> log = split_lines(read_file("run.csv"));
  ASSERT_GT(log.size(), 2u);
  EXPECT_EQ(log[0],
            "fold,seed,hidden,rate,momentum,events,seconds,learned,range1,range2,range3,range4,range5,range6,range7,"
            "range8,range9,pass,validation_right,validation_answers,validation_mae,validation_case_error");
  const long passes = number_after(ascii.out, "60 learned from; ");
  long refreshes = 0, pass_lines = 0;
  for (size_t i = 1; i < log.size(); i++) {
    const std::vector<std::string> f = csv_fields(log[i]);
    ASSERT_EQ(f.size(), 22u) << log[i];
    EXPECT_EQ(f[0], "");
    EXPECT_EQ(f[1], "2");
    long counted = 0;
    for (int b = 8; b < 17; b++) counted += std::stol(f[(size_t)b]);
    EXPECT_EQ(counted, 60) << log[i];
    if (f[17].empty()) {
      refreshes++;
      EXPECT_EQ(std::stol(f[5]) % 50, 0);
    } else {
      pass_lines++;
    }
  }
  EXPECT_EQ(pass_lines, passes);
  EXPECT_EQ(refreshes, 60 * passes / 50);
  const std::string lead = "\nValidation accuracy over the run: ";
  const size_t at = ascii.out.rfind(lead);
  ASSERT_NE(at, std::string::npos) << ascii.out;
  const std::string drawn = ascii.out.substr(at + lead.size(), ascii.out.find(' ', at + lead.size()) - at - lead.size());
  EXPECT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.find_first_not_of(".:-=+*#@"), std::string::npos) << drawn;

  // A log that would replace a file of the problem is refused before anything is learned.
  const std::map<std::string, std::string> before = directory_digest();
  for (const char* name : {"prob.chr", "PROB.FIG", "./prob.net"}) {
    CommandOutcome r = run_command("analog", {"prob", "LEARN", "--log", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, command_error_text("analog", "The log file would replace a file of the problem:", name,
                                        "Name another file for --log.", ""));
  }
  EXPECT_EQ(directory_digest(), before);

  CommandOutcome blocks = run_shell_command(learn, {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(blocks.status, 0) << blocks.err;
  const size_t line = blocks.out.rfind(lead);
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(blocks.out.compare(line + lead.size(), 2, "\xe2\x96"), 0) << "U+2581 .. U+2588";
}

// An oversize sample file sets aside every fifth case of the file, and its
// tries are the runs of their seeds alone, each reading the file itself.
TEST_F(LearnSteering, OversizeFileSetsAsideEveryFifthCase) {
  TestProblem p = noisy_problem(75);
  p.max_cases = 30;
  write_problem(p);
  CommandOutcome r = run_command("analog", {"prob", "LEARN", "--validate", "20", "--patience", "5", "--tries", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Validation: 15 sample cases set aside, 60 learned from; "), std::string::npos) << r.out;
  const long best = number_after(r.out, "\nBest try: seed ");
  const std::string net = read_file("prob.net");
  std::remove("prob.net");
  ASSERT_EQ(run_command("analog", {"prob", "LEARN", "--validate", "20", "--patience", "5", "--seed",
                                   std::to_string(best)})
                .status,
            0);
  EXPECT_EQ(without_time(read_file("prob.net")), without_time(net));
}

// Values out of their range, mistyped options and missing values: the
// reason names the range, status 2, no file changes.
TEST_F(LearnSteering, UsageErrorsNameTheRangeAndChangeNoFile) {
  write_problem(noisy_problem());
  const std::map<std::string, std::string> before = directory_digest();
  struct Case {
    const char* keyword;
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {"LEARN", {"--hidden", "32768"}, "--hidden takes whole numbers from 0 to 32767, separated by commas, not '32768'"},
      {"LEARN", {"--hidden=4,"}, "--hidden takes whole numbers from 0 to 32767, separated by commas, not '4,'"},
      {"LEARN", {"--rate", "0"}, "--rate takes numbers from 0.01 to 1.0, separated by commas, not '0'"},
      {"LEARN", {"--momentum=0.95"}, "--momentum takes numbers from 0.0 to 0.9, separated by commas, not '0.95'"},
      {"LEARN", {"--threshold", "3.5"}, "--threshold takes a number from 0.0 to 3.0, not '3.5'"},
      {"LEARN", {"--order", "sorted"}, "--order takes rotate or random, not 'sorted'"},
      {"LEARN", {"--seed", "-1"}, "--seed takes a whole number from 0 to 4294967295, not '-1'"},
      {"LEARN", {"--validate", "95"}, "--validate takes a whole number of percent from 1 to 90, not '95'"},
      {"LEARN", {"--patience", "5"}, "--patience needs --validate"},
      {"LEARN", {"--tries", "0"}, "--tries takes a whole number from 1 to 1000, not '0'"},
      {"LEARN", {"--tries", "400", "--hidden", "1,2,3"}, "the tries and the factors listed make more than 1000 learning runs"},
      {"LEARN", {"--folds", "3"}, "unknown option '--folds'"},
      {"LEARN", {"--log"}, "--log needs a value: a file name"},
      {"VALIDATE", {"--folds", "1"}, "--folds takes a whole number from 2 to 100, not '1'"},
      {"VALIDATE", {"--fold", "3"}, "unknown option '--fold'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"prob", c.keyword};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandOutcome r = run_command("analog", args);
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("analog: " + std::string(c.keyword) + ": " + c.reason + "\nUsage: analog PROBLEM " +
                              c.keyword,
                          0),
              0u)
        << r.err;
  }
  EXPECT_EQ(directory_digest(), before);
}

// The README's walk-through "From a spreadsheet to answers": imported,
// learned with --validate 20 and no factor changed, the run ends by itself
// and the figures are those the README shows.
TEST_F(LearnSteering, TheSpreadsheetWalkThroughOfTheReadme) {
  const std::string readme = read_file(std::string(VELNOR_SOURCE_DIR) + "/README.md");
  write_file("iris.csv", read_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris.csv"));
  struct Step {
    std::string program;
    std::vector<std::string> args;
    std::string shown;  // as the README shows it
    std::string out_holds;
  } steps[] = {
      {"utility", {"import", "iris.csv", "flowers", "--holdout", "20", "--seed", "3"},
       "utility import iris.csv flowers --holdout 20 --seed 3", "120 sample cases in flowers.chr"},
      {"analog", {"flowers", "LEARN", "--validate", "20"}, "analog flowers LEARN --validate 20",
       "Validation: 24 sample cases set aside, 96 learned from; "},
      {"analog", {"flowers", "TEST"}, "analog flowers TEST", "Accuracy: 29 of 30 (96.67 %)"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shown);
    EXPECT_NE(readme.find(s.shown), std::string::npos) << "the README no longer shows it";
    CommandOutcome r = run_command(s.program, s.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(s.out_holds), std::string::npos) << r.out;
    if (s.args[1] == "LEARN") {
      const std::string first = split_lines(r.out)[0];
      EXPECT_EQ(first.rfind("Learning finished by the validation watch", 0), 0u);
      EXPECT_NE(readme.find("$ analog flowers LEARN --validate 20\n" + first + "\n"), std::string::npos) << first;
    }
  }
  write_file("new.csv", "Label,Petal length (cm),Petal width (cm),Sepal length (cm),Sepal width (cm)\n"
                        "garden 1,1.4,0.3,5.0,3.4\ngarden 2,5.1,1.9,6.1,2.8\n");
  CommandOutcome classify = run_command("utility", {"classify", "flowers", "new.csv"});
  ASSERT_EQ(classify.status, 0);
  for (const std::string& line : split_lines(classify.out))
    EXPECT_NE(readme.find("   " + line + "\n"), std::string::npos) << line;
}
