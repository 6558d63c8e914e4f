// The evaluation run, as a user starts it:
//   analog PROBLEM TEST [EXT]
// on problems whose test cases carry their true classifying values: the
// whole report for a network of known outputs, the same numbers as a batch
// run's outputs give for a learned network (analog and binary), a test file
// read in segments, and the failures that end at their boxes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "json_reader.h"
#include "shell_e2e_support.h"
#include "velnor_test.h"

namespace {

const std::string dashes(60, '-');

// Two defining characteristics A and B (0 to 100); a class group Kind=x,
// Kind=y, a 0-to-1 Flag and a measure Size (0 to 50); three hidden nodes.
std::string mix_fig(int max_cases) {
  char factors[96];
  std::snprintf(factors, sizeof factors, "80 %d 4 2 0.500000 0.600000 0.900000 0.000100 0\n", max_cases);
  return "analog\n2 3 4 \n" + std::string(factors) + "0 100\nA\n0 100\nB\n0 0\n" + dashes +
         "\n0 1\nKind=x\n0 1\nKind=y\n0 1\nFlag\n0 50\nSize\n";
}

// Defining values, then Kind=x, Kind=y, Flag, Size.
const char* const mix_tst =
    "5\n10 20 \n1 0 1 20 \n30 40 \n0 1 0 30 \n50 60 \n0 1 1 25 \n70 80 \n1 0 0 10 \n90 10 \n0 1 1 40 \n";
const char* const mix_in = "10 20\n30 40\n50 60\n70 80\n90 10\n";
const double mix_sizes[5] = {20, 30, 25, 10, 40};

// The outputs of each line of NAME.prn (what a batch run gave).
std::vector<std::vector<double>> batch_outputs(const std::string& name) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(read_file(name + ".prn"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

std::string measure_line(const std::string& name, const std::vector<double>& outputs, const double* truths, int n) {
  double absolute = 0, square = 0;
  for (int i = 0; i < n; i++) {
    absolute += std::fabs(outputs[(size_t)i] - truths[i]);
    square += (outputs[(size_t)i] - truths[i]) * (outputs[(size_t)i] - truths[i]);
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s: mean absolute error %f, root mean square error %f\n", name.c_str(),
                absolute / n, std::sqrt(square / n));
  return text;
}

class TestCommand : public ::testing::Test {
 protected:
  TempDir dir;
};

// Every case gets the same outputs: Kind=y above Kind=x, Flag at or above
// the threshold, Size half way.
TEST_F(TestCommand, ReportsEveryKindOfClassifyingCharacteristic) {
  write_file("mix.fig", mix_fig(100));
  write_file("mix.tst", mix_tst);
  write_file("mix.in", mix_in);
  shell_e2e::write_network("mix", 2, 3, {0.2f, 1.0f, 2.0f, 0.0f}, 0);
  ASSERT_EQ(run_command("analog", {"mix", "BATCH"}).status, 0);
  std::vector<double> sizes;
  for (const auto& row : batch_outputs("mix")) sizes.push_back(row.at(3));
  ASSERT_EQ(sizes.size(), 5u);

  CommandOutcome r = run_command("analog", {"mix", "test"});  // the keyword in any case
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Test cases: 5 (mix.tst)\n"
            "\n"
            "Classes: Kind=x, Kind=y\n"
            "(predicted: the largest output; true: the largest true value)\n"
            "Accuracy: 3 of 5 (60.00 %)\n"
            "\n"
            "Confusion matrix (rows: true class, columns: predicted class)\n"
            "           x      y\n"
            "x          0      2\n"
            "y          0      3\n"
            "\n"
            "Class   Precision      Recall\n"
            "x               -      0.00 %\n"
            "y         60.00 %    100.00 %\n"
            "\n"
            "Flag: right when the output and the true value are both below, or both\n"
            "at or above, the output threshold 0.5.\n"
            "Accuracy: 3 of 5 (60.00 %)\n"
            "\n"
            "Confusion matrix (rows: true class, columns: predicted class)\n"
            "                   below  at or above\n"
            "below                  0            2\n"
            "at or above            0            3\n"
            "\n"
            "Class         Precision      Recall\n"
            "below                 -      0.00 %\n"
            "at or above     60.00 %    100.00 %\n"
            "\n" +
                measure_line("Size", sizes, mix_sizes, 5));

  // Read in segments of two cases, the same file gives the same report.
  write_file("mix.fig", mix_fig(2));
  CommandOutcome segmented = run_command("analog", {"mix", "TEST"});
  EXPECT_EQ(segmented.status, 0);
  EXPECT_EQ(segmented.out, r.out);
}

// A learned network: the report counts the batch run's outputs.
TEST_F(TestCommand, JudgesTheOutputsOfTheBatchRun) {
  write_file("mix.fig", mix_fig(100));
  write_file("mix.chr", mix_tst);  // learned from the test cases themselves, for a while
  write_file("mix.tst", mix_tst);
  write_file("mix.in", mix_in);
  ASSERT_EQ(run_command("analog", {"mix", "LEARN", "--events", "2000"}).status, 3);
  ASSERT_EQ(run_command("analog", {"mix", "BATCH"}).status, 0);
  std::vector<std::vector<double>> out = batch_outputs("mix");
  ASSERT_EQ(out.size(), 5u);
  const int true_kind[5] = {0, 1, 1, 0, 1};
  const int true_flag[5] = {1, 0, 1, 0, 1};
  int kinds_right = 0, flags_right = 0;
  std::vector<double> sizes;
  for (int i = 0; i < 5; i++) {
    kinds_right += (out[(size_t)i][1] > out[(size_t)i][0]) == (true_kind[i] == 1);
    flags_right += (out[(size_t)i][2] >= 0.5) == (true_flag[i] == 1);
    sizes.push_back(out[(size_t)i][3]);
  }
  CommandOutcome r = run_command("analog", {"mix", "TEST", ".tst"});
  EXPECT_EQ(r.status, 0);
  char kind_line[64], flag_line[64];
  std::snprintf(kind_line, sizeof kind_line, "\nAccuracy: %d of 5 (%.2f %%)\n", kinds_right, kinds_right * 20.0);
  std::snprintf(flag_line, sizeof flag_line, "\nAccuracy: %d of 5 (%.2f %%)\n", flags_right, flags_right * 20.0);
  const size_t kind_at = r.out.find(kind_line);
  EXPECT_NE(kind_at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(flag_line, kind_at + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(measure_line("Size", sizes, mix_sizes, 5)), std::string::npos) << r.out;
}

TEST_F(TestCommand, BinaryClassGroup) {
  write_file("dig.fig", "binary\n3 3 3 \n80 100 0.500000 0.600000 0.900000 0.000100 0\nS1\nS2\nS3\n" + dashes +
                            "\nOne\nTwo\nThree\n");
  const std::string cases = "4\n100\n100\n010\n010\n001\n001\n110\n010\n";
  write_file("dig.chr", cases);
  write_file("dig.tst", cases);
  write_file("dig.in", "1 0 0\n0 1 0\n0 0 1\n1 1 0\n");
  ASSERT_EQ(run_command("binary", {"dig", "LEARN"}).status, 0);
  ASSERT_EQ(run_command("binary", {"dig", "BATCH"}).status, 0);
  std::vector<std::vector<double>> out = batch_outputs("dig");
  ASSERT_EQ(out.size(), 4u);
  const int truth[4] = {0, 1, 2, 1};
  int right = 0;
  for (int i = 0; i < 4; i++) {
    const std::vector<double>& o = out[(size_t)i];
    int best = 0;
    for (int k = 1; k < 3; k++)
      if (o[(size_t)k] > o[(size_t)best]) best = k;
    right += best == truth[i];
  }
  CommandOutcome r = run_command("binary", {"dig", "TEST"});
  EXPECT_EQ(r.status, 0);
  char line[64];
  std::snprintf(line, sizeof line, "\nAccuracy: %d of 4 (%.2f %%)\n", right, right * 25.0);
  EXPECT_NE(r.out.find("Classes: One, Two, Three\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
}

// A box ends the run with its lines on standard error, after the
// program's name; a usage error gives the reason and the usage there, with
// status 2.
TEST_F(TestCommand, FailuresOnStandardError) {
  write_file("mix.fig", mix_fig(100));
  write_file("mix.tst", mix_tst);
  write_file("short.fig", mix_fig(100));
  write_file("short.tst", "2\n10 20 \n1 0 1 20 \n30 \n0 1 0 30 \n");
  shell_e2e::write_network("short", 2, 3, {0, 0, 0, 0}, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // all of it (status 1), its first line (status 2)
  } cases[] = {
      {{"mix", "TEST"}, 1,
       command_error_text("analog", "No network file was found for this problem: ", "mix.net",
                          "One will be created. Characteristics will have",
                          "to be learned before classifications can be made.")},
      {{"short", "TEST", ".xyz"}, 1, command_error_text("analog", "No characteristics file was found:", "short.xyz", "", "")},
      {{"short", "TEST"}, 1,
       command_error_text("analog", "Not enough data found in characteristics file:", "short.tst",
                          "Case count or characteristics per case incorrect.",
                          " Were new definitions inserted? Correct or erase file.")},
      {{"short", "TEST", ".tst", "more"}, 2, "analog: TEST: too many arguments: 'more'\n"},
      {{"short", "TEST", "--jsn"}, 2, "analog: TEST: unknown option '--jsn'\n"},
      {{"short", "TEST", "--json=yes"}, 2, "analog: TEST: --json takes no value\n"},
      {{"short", "TEST", ".tests"}, 2,
       "analog: TEST: the extension '.tests' cannot be added to the problem name: an extension has at most 4\n"},
  };
  for (const Case& c : cases) {
    CommandOutcome r = run_command("analog", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
      EXPECT_NE(r.err.find("Usage: analog PROBLEM TEST [EXT] [--json]\n"), std::string::npos) << r.err;
    }
  }
}

// The figures of --json against the text report of the same network:
// class groups (the first at the top, the others in "more_groups") and
// measures, names with quotes, backslashes, UTF-8, control characters and
// a byte that is no UTF-8 (U+FFFD).
TEST_F(TestCommand, JsonHoldsTheFiguresOfTheText) {
  const std::string kind_x = "Kind=\"x\" \\ \xc3\xa9\t\x01", kind_y = "Kind=y\xff";
  std::string fig = mix_fig(100);
  fig.replace(fig.find("0.500000"), 8, "0.300000");  // the output threshold, as a 32-bit real
  fig.replace(fig.find("Kind=x"), 6, kind_x);
  fig.replace(fig.find("Kind=y"), 6, kind_y);
  write_file("mix.fig", fig);
  write_file("mix.tst", mix_tst);
  shell_e2e::write_network("mix", 2, 3, {0.2f, 1.0f, 2.0f, 0.0f}, 0);
  CommandOutcome text = run_command("analog", {"mix", "TEST"});
  CommandOutcome json = run_command("analog", {"mix", "TEST", "--json"});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"file\":\"mix.tst\",\"cases\":5,"
                           "\"outputs\":[\"Kind=\\\"x\\\" \\\\ \xc3\xa9\\t\\u0001\",\"Kind=y\\ufffd\"],"
                           "\"right\":3,\"accuracy\":0.6,\"classes\":[\"\\\"x\\\" \\\\ \xc3\xa9\\t\\u0001\",\"y\\ufffd\"],"
                           "\"confusion\":[[0,2],[0,3]],\"precision\":[null,0.6],\"recall\":[0,1],"
                           "\"more_groups\":[{\"outputs\":[\"Flag\"],\"threshold\":0.3,\"right\":3,\"accuracy\":0.6,"
                           "\"classes\":[\"below\",\"at or above\"],\"confusion\":[[0,2],[0,3]],"
                           "\"precision\":[null,0.6],\"recall\":[0,1]}],\"mae\":{\"Size\":",
                           0),
            0u)
      << json.out;
  EXPECT_EQ(json.out.back(), '\n');
  JsonValue report;
  std::string error;
  ASSERT_TRUE(read_json(json.out, &report, &error)) << error << "\n" << json.out;
  EXPECT_EQ(report["classes"][0].text, kind_x.substr(5));
  EXPECT_EQ(report["classes"][1].text, "y\xef\xbf\xbd");
  // The measure: the text's six decimals.
  double mae = 0, rmse = 0;
  ASSERT_EQ(std::sscanf(text.out.c_str() + text.out.find("Size: "), "Size: mean absolute error %lf, root mean square error %lf",
                        &mae, &rmse),
            2)
      << text.out;
  EXPECT_NEAR(report["mae"]["Size"].number, mae, 5e-7);
  EXPECT_NEAR(report["rmse"]["Size"].number, rmse, 5e-7);
}

// A learned network: every figure of the JSON report is the text's.
TEST_F(TestCommand, JsonOfALearnedNetworkAgreesWithTheText) {
  for (const char* ext : {".fig", ".chr", ".tst"})
    write_file(std::string("iris") + ext, read_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris" + ext));
  ASSERT_EQ(run_command("analog", {"iris", "LEARN", "--events", "3000"}).status, 3);
  CommandOutcome text = run_command("analog", {"iris", "TEST"});
  CommandOutcome json = run_command("analog", {"iris", "TEST", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  JsonValue r;
  std::string error;
  ASSERT_TRUE(read_json(json.out, &r, &error)) << error;
  auto percent = [](const JsonValue& v) {
    if (v.kind == JsonValue::NUL) return std::string("-");
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f %%", v.number * 100);
    return std::string(shown);
  };
  char line[128];
  std::snprintf(line, sizeof line, "Test cases: %d (iris.tst)\n", (int)r["cases"].number);
  EXPECT_EQ(text.out.rfind(line, 0), 0u) << text.out;
  std::snprintf(line, sizeof line, "\nAccuracy: %d of %d (%s)\n", (int)r["right"].number, (int)r["cases"].number,
                percent(r["accuracy"]).c_str());
  EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  const size_t n = r["classes"].items.size();
  ASSERT_EQ(n, 3u);
  size_t label = 5, column = 5;  // the widths of the text's columns
  for (const JsonValue& c : r["classes"].items) {
    label = std::max(label, std::min(c.text.size(), (size_t)20));
    column = std::max(column, std::min(c.text.size(), (size_t)16));
  }
  for (size_t t = 0; t < n; t++) {
    std::string name = r["classes"][t].text;
    name.resize(label, ' ');
    std::string row = name;
    for (size_t p = 0; p < n; p++) {
      std::snprintf(line, sizeof line, "  %*d", (int)column, (int)r["confusion"][t][p].number);
      row += line;
    }
    EXPECT_NE(text.out.find("\n" + row + "\n"), std::string::npos) << row << "\n" << text.out;
    std::snprintf(line, sizeof line, "  %10s  %10s\n", percent(r["precision"][t]).c_str(), percent(r["recall"][t]).c_str());
    EXPECT_NE(text.out.find("\n" + name + line), std::string::npos) << name << line << text.out;
  }
}

// Standard output that cannot be written ends the run with status 1 and a
// message on standard error; a reader that went away ends it quietly (by
// SIGPIPE, or with SIGPIPE ignored with the run's own status).
TEST_F(TestCommand, OutputThatCannotBeWritten) {
  for (const char* ext : {".fig", ".chr", ".tst"})
    write_file(std::string("iris") + ext, read_file(std::string(VELNOR_EXAMPLES_DIR) + "/iris" + ext));
  const std::string full = "analog: standard output cannot be written: No space left on device\n";
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CommandOptions to_full;
  to_full.stdout_file = "/dev/full";
  const std::vector<std::string> runs[] = {
      {"iris", "LEARN", "--events", "100"}, {"iris", "TEST"}, {"iris", "TEST", "--json"}, {"--help"}, {"--version"},
      {"iris", "LEARN", "--help"}};
  for (const auto& args : runs) {
    CommandOutcome r = run_command("analog", args, to_full);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.err, full) << args[1];
  }
  EXPECT_FALSE(read_file("iris.net").empty()) << "the network was saved before the report";

  CommandOptions gone;
  gone.stdout_reader_gone = true;
  CommandOutcome r = run_command("analog", {"iris", "TEST"}, gone);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
  std::remove("iris.net");
  r = run_command("analog", {"iris", "LEARN", "--events", "100"}, gone);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(read_file("iris.net").empty()) << "the network was saved before the report";
  gone.ignore_sigpipe = true;
  r = run_command("analog", {"iris", "TEST"}, gone);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = run_command("analog", {"iris", "LEARN", "--events", "200"}, gone);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
}

}  // namespace
