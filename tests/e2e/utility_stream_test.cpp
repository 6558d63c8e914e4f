// utility classify as a stream and the network as C code, run as a user
// runs them: rows through pipes and standard input, output columns
// replaced in place, GNU parallel spreading the rows over processes,
// signals and a closed pipe that leave nothing beside the problem, and
// `export PROBLEM c` compiled with gcc and clang against the batch run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_problems.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const std::string& program) { return shell_quote(std::string(VELNOR_BIN_DIR) + "/" + program); }
std::string example(const std::string& name) { return std::string(VELNOR_EXAMPLES_DIR) + "/" + name; }

struct Outcome {
  int status;  // exit status, or 128 + the signal that ended the command
  std::string out, err;
};

// Runs a shell command line, its standard output and error captured.
Outcome shell(const std::string& command) {
  int status = std::system(("(" + command + ") >run.out 2>run.err").c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_file("run.out"),
            read_file("run.err")};
  fs::remove("run.out");
  fs::remove("run.err");
  return r;
}

bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The utility with standard input and output on pipes held by the test,
// standard error to a file: rows are fed and answers read while it runs.
class FedUtility {
 public:
  explicit FedUtility(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int err = open("fed.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
      std::string path = std::string(VELNOR_BIN_DIR) + "/utility";
      std::vector<char*> argv = {const_cast<char*>("utility")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~FedUtility() {
    close_input();
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void feed(const std::string& text) { ASSERT_EQ(write(to_, text.data(), text.size()), (ssize_t)text.size()); }
  void close_input() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }
  // Reads standard output until it holds `lines` line ends or `ms` passed.
  std::string read_lines(size_t lines, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::count(got_.begin(), got_.end(), '\n') < (long)lines && std::chrono::steady_clock::now() < end) {
      struct pollfd p = {from_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) break;
      got_.append(buffer, (size_t)n);
    }
    return got_;
  }
  // Sends `signal` and gives how the program ended (128 + a signal).
  int stop(int signal) {
    kill(pid_, signal);
    return wait_end();
  }
  int wait_end() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string got_;
};

// The learned iris problem, with its batch input as CSV rows (the
// characteristics in another order, a name column before them).
class ClassifyStream : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    fs::copy_file(example("iris.csv"), "iris.csv");
    ASSERT_EQ(shell(bin("utility") + " import iris.csv iris --holdout 20").status, 0);
    ASSERT_GT(learn_fixture_problem("iris", 200000), 0);
  }
  // `rows` rows cycling through the flowers of iris.in, the values in
  // the units of the file.
  static std::string rows_csv(size_t rows) {
    std::vector<std::string> in = split_lines(read_file("iris.in"));
    std::string text = "Name,Petal width (cm),Petal length (cm),Sepal width (cm),Sepal length (cm)\n";
    for (size_t i = 0; i < rows; i++) {
      float v[4];
      std::sscanf(in[i % in.size()].c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
      char line[128];
      std::snprintf(line, sizeof line, "row %zu,%g,%g,%g,%g\n", i, v[3], v[2], v[1], v[0]);
      text += line;
    }
    return text;
  }
};

// An input that holds the output columns already (an exported test file,
// or classify's own output) gets them replaced where they stand.
TEST_F(ClassifyStream, OutputColumnsOfTheInputAreReplacedInPlace) {
  ASSERT_EQ(shell(bin("utility") + " export iris tst tst.csv").status, 0);
  Outcome r = shell(bin("utility") + " classify iris tst.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = split_lines(r.out), tst = split_lines(read_file("tst.csv"));
  ASSERT_EQ(out.size(), tst.size());
  EXPECT_EQ(out[0], tst[0] + ",predicted");  // the header is not repeated
  ASSERT_EQ(shell(bin("analog") + " iris BATCH").status, 0);
  std::vector<std::string> prn = split_lines(read_file("iris.prn"));
  for (size_t i = 1; i < out.size(); i++) {
    // The four defining values stay; the true values give way to the answers.
    std::string answers = prn[i - 1];
    for (char& c : answers) c = c == ' ' ? ',' : c;
    size_t fourth = 0;
    for (int c = 0; c < 4; c++) fourth = tst[i].find(',', fourth + 1);
    EXPECT_EQ(out[i].rfind(tst[i].substr(0, fourth) + "," + answers, 0), 0u) << out[i] << " / " << prn[i - 1];
    EXPECT_EQ(std::count(out[i].begin(), out[i].end(), ','), 7) << out[i];
  }
  // Classifying the output again gives the same file.
  write_file("once.csv", r.out);
  EXPECT_EQ(shell(bin("utility") + " classify iris once.csv").out, r.out);
  // Rows of other forms among them (blanks around a value, a quoted field)
  // are taken by the general reader, in the same columns.
  write_file("mixed.csv", tst[0] + ",Note\n" + tst[1] + ",a\n" + tst[2] + ",\"b, c\"\n" + tst[3] + ",d\n" +
                              " " + tst[1] + ",e\n");
  r = shell(bin("utility") + " classify iris mixed.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> mixed = split_lines(r.out);
  ASSERT_EQ(mixed.size(), 5u);
  EXPECT_EQ(mixed[0], tst[0] + ",Note,predicted");
  const std::string first = out[1].substr(0, out[1].rfind(','));  // without its prediction
  EXPECT_EQ(mixed[1], first + ",a" + out[1].substr(out[1].rfind(',')));
  EXPECT_EQ(mixed[2].substr(mixed[2].find(",\"b, c\",")), ",\"b, c\"," + out[2].substr(out[2].rfind(',') + 1));
  EXPECT_EQ(mixed[4], " " + first + ",e" + out[1].substr(out[1].rfind(',')));
}

// Standard input to standard output, a block of rows at a time: the answers
// of the rows fed so far come while the input is still open.
TEST_F(ClassifyStream, RowsFromAPipeAreAnsweredAsTheyCome) {
  std::string rows = rows_csv(3);
  std::vector<std::string> lines = split_lines(rows);
  FedUtility u({"classify", "iris", "-", "-"});
  u.feed(lines[0] + "\n" + lines[1] + "\n");
  std::string got = u.read_lines(2, 5000);
  ASSERT_EQ(split_lines(got).size(), 2u) << got << read_file("fed.err");
  EXPECT_EQ(split_lines(got)[1].rfind("row 0,", 0), 0u);
  u.feed(lines[2] + "\n" + lines[3] + "\n");
  u.close_input();
  got = u.read_lines(4, 5000);
  EXPECT_EQ(u.wait_end(), 0) << read_file("fed.err");
  write_file("rows.csv", rows);
  EXPECT_EQ(got, shell(bin("utility") + " classify iris rows.csv").out);
}

// A classify holds the problem's lock for reading: other classify runs
// share it (as under GNU parallel), an import that would replace the
// problem under it is refused.
TEST_F(ClassifyStream, ReadersShareTheProblemAndAnImportWaitsForThem) {
  std::string rows = rows_csv(10);
  FedUtility u({"classify", "iris", "-", "-"});
  u.feed(split_lines(rows)[0] + "\n" + split_lines(rows)[1] + "\n");
  ASSERT_EQ(split_lines(u.read_lines(2, 5000)).size(), 2u) << read_file("fed.err");
  write_file("rows.csv", rows);
  Outcome other = shell(bin("utility") + " classify iris rows.csv");
  EXPECT_EQ(other.status, 0) << other.err;
  Outcome import = shell(bin("utility") + " import iris.csv iris --holdout 20 --force");
  EXPECT_EQ(import.status, 1);
  EXPECT_NE(import.err.find("the problem iris is open in another program"), std::string::npos) << import.err;
  u.close_input();
  EXPECT_EQ(u.wait_end(), 0);
  EXPECT_EQ(shell(bin("utility") + " import iris.csv iris --holdout 20 --force").status, 0);
}

// GNU parallel cuts the rows into blocks, each with the header line, and
// runs one classify per block; the blocks' output, their header lines
// dropped, is the output of one run.
TEST_F(ClassifyStream, GnuParallelGivesTheRowsOfOneRun) {
  if (!have_program("parallel")) GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh installs it)";
  write_file("big.csv", rows_csv(3000));
  Outcome one = shell(bin("utility") + " classify iris big.csv");
  ASSERT_EQ(one.status, 0) << one.err;
  Outcome spread = shell("parallel --will-cite --pipe --keep-order --header : -N 400 " + bin("utility") +
                         " classify iris - - < big.csv");
  ASSERT_EQ(spread.status, 0) << spread.err;
  std::vector<std::string> lines = split_lines(spread.out), expected = split_lines(one.out);
  std::vector<std::string> kept;
  size_t headers = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0 && lines[i] == expected[0]) headers++;
    else kept.push_back(lines[i]);
  }
  EXPECT_EQ(headers, 7u);  // 3000 rows in blocks of 400: eight blocks
  EXPECT_EQ(kept, expected);
}

// The folder without the problem's lock file, which the command takes
// (creating it when missing) and which, as the programs' own, may stay.
std::vector<std::string> folder_but_lock() {
  std::vector<std::string> names = list_directory();
  names.erase(std::remove(names.begin(), names.end(), ".iris.lock"), names.end());
  return names;
}

// Nothing is written beside the problem, whichever way the run ends: a
// signal while it waits for rows, or the reader of its output going away.
TEST_F(ClassifyStream, NothingIsLeftBesideTheProblemAfterASignalOrAClosedPipe) {
  std::string rows = rows_csv(200000);
  write_file("big.csv", rows);
  const std::vector<std::string> before = folder_but_lock();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    FedUtility u({"classify", "iris", "-", "-"});
    u.feed(rows.substr(0, 100000));
    EXPECT_GE(split_lines(u.read_lines(2, 5000)).size(), 2u);
    EXPECT_EQ(u.stop(signal), 128 + signal);
    fs::remove("fed.err");
    EXPECT_EQ(folder_but_lock(), before);
  }
  Outcome r = shell(bin("utility") + " classify iris big.csv | head -1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, split_lines(rows_csv(0))[0] +
                       ",Species=Iris setosa,Species=Iris versicolor,Species=Iris virginica,predicted\n");
  EXPECT_EQ(r.err, "");  // ended by the closed pipe, with no message
  EXPECT_EQ(folder_but_lock(), before);
}

// A file the user names is a safe save: after a kill it is absent (or, had
// the run ended, whole); a signal that can be caught leaves no temporary
// file either.
TEST_F(ClassifyStream, ANamedOutputIsWholeOrAbsentAfterAKill) {
  std::string rows = rows_csv(20000);
  const std::vector<std::string> before = folder_but_lock();
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    FedUtility u({"classify", "iris", "-", "out.csv"});
    u.feed(rows.substr(0, rows.size() / 2));
    usleep(300 * 1000);  // it has classified what it was fed and waits for more
    EXPECT_EQ(u.stop(signal), 128 + signal);
    fs::remove("fed.err");
    EXPECT_FALSE(file_exists("out.csv"));
    if (signal != SIGKILL) {
      EXPECT_EQ(folder_but_lock(), before);
    }
  }
  FedUtility u({"classify", "iris", "-", "out.csv"});
  u.feed(rows);
  u.close_input();
  EXPECT_EQ(u.wait_end(), 0);
  write_file("rows.csv", rows);
  EXPECT_EQ(read_file("out.csv"), shell(bin("utility") + " classify iris rows.csv").out);
}

// Import reads standard input more than once, from a copy without a name
// in $TMPDIR: a kill while it copies leaves nothing there, nor a problem.
TEST(ImportStream, AKillWhileStandardInputIsCopiedLeavesNothing) {
  TempDir dir;
  fs::create_directory("tmp");
  setenv("TMPDIR", (dir.path() + "/tmp").c_str(), 1);
  {
    FedUtility u({"import", "-", "slow"});
    u.feed(read_file(example("iris.csv")));
    usleep(300 * 1000);  // copied what it was fed, waiting for the end of the input
    EXPECT_EQ(u.stop(SIGKILL), 128 + SIGKILL);
  }
  unsetenv("TMPDIR");
  EXPECT_TRUE(list_directory("tmp").empty());
  EXPECT_FALSE(file_exists("slow.fig"));
}

// --- The network as C code ----------------------------------------------------

// A small main that reads lines of defining values and prints what
// velnor_classify gives as a batch run prints it ("%f " each), or
// "refused".
const char* const MAIN_C =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "int velnor_classify(const double *inputs, double *outputs);\n"
    "int main(void) {\n"
    "  static double in[VELNOR_INPUTS], out[VELNOR_OUTPUTS];\n"
    "  static char line[1 << 16];\n"
    "  while (fgets(line, sizeof line, stdin)) {\n"
    "    char *p = line;\n"
    "    int j, k;\n"
    "    for (j = 0; j < VELNOR_INPUTS; j++) in[j] = strtod(p, &p);\n"
    "    if (!velnor_classify(in, out)) {\n"
    "      printf(\"refused\\n\");\n"
    "      continue;\n"
    "    }\n"
    "    for (k = 0; k < VELNOR_OUTPUTS; k++) printf(\"%f \", out[k]);\n"
    "    printf(\"\\n\");\n"
    "  }\n"
    "  return 0;\n"
    "}\n";

// The number after "#define NAME " in the C file.
int defined(const std::string& code, const std::string& name) {
  size_t at = code.find("#define " + name + " ");
  return at == std::string::npos ? -1 : std::atoi(code.c_str() + at + name.size() + 9);
}

class NetworkCode : public ::testing::Test {
 protected:
  TempDir dir;
  // Exports `problem` as C, builds it with each compiler and compares what
  // it gives for every line of `problem`.in with the batch run's lines.
  void expect_batch_numbers(const std::string& problem, const std::string& program) {
    Outcome exported = shell(bin("utility") + " export " + problem + " c " + problem + "_net.c");
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string code = read_file(problem + "_net.c");
    EXPECT_EQ(code.find("#include"), code.find("#include <math.h>"));  // <math.h> alone
    EXPECT_EQ(code.find("#include", code.find("#include") + 1), std::string::npos);
    const int inputs = defined(code, "VELNOR_INPUTS"), outputs = defined(code, "VELNOR_OUTPUTS");
    ASSERT_GT(inputs, 0);
    ASSERT_GT(outputs, 0);
    EXPECT_NE(code.find("int velnor_classify(const double *inputs, double *outputs)"), std::string::npos);
    write_file("main.c", MAIN_C);
    ASSERT_EQ(shell(bin(program) + " " + problem + " BATCH").status, 0);
    const std::string batch = read_file(problem + ".prn");
    ASSERT_FALSE(batch.empty());
    for (const char* compiler : {"gcc", "clang"}) {
      SCOPED_TRACE(compiler);
      if (!have_program(compiler)) {
        std::printf("[  SKIPPED ] %s is not installed (scripts/install-deps.sh --fuzz installs clang)\n", compiler);
        continue;
      }
      std::string build = std::string(compiler) + " -std=c99 -pedantic -Wall -Wextra -Werror -O2 -DVELNOR_INPUTS=" +
                          std::to_string(inputs) + " -DVELNOR_OUTPUTS=" + std::to_string(outputs) + " main.c " +
                          problem + "_net.c -lm -o classify_c";
      Outcome built = shell(build);
      ASSERT_EQ(built.status, 0) << built.err;
      Outcome run = shell("./classify_c < " + problem + ".in");
      ASSERT_EQ(run.status, 0);
      EXPECT_EQ(run.out, batch);
    }
  }
};

TEST_F(NetworkCode, TheExamplesGiveTheNumbersOfTheBatchRun) {
  for (const char* name : {"iris", "digits"}) {
    for (const char* ext : {".fig", ".chr", ".in"})
      fs::copy_file(example(std::string(name) + ext), name + std::string(ext));
    ASSERT_GT(learn_fixture_problem(name, 100000), 0);
  }
  // Values outside the ranges are clamped as the batch run clamps them.
  write_file("iris.in", read_file("iris.in") + "0 0 0 0\n100 -5 3.3 1e30\n1e-30 2 2 2\n");
  expect_batch_numbers("iris", "analog");
  // A value the batch run refuses, velnor_classify refuses.
  write_file("iris.in", "1e-40 3 3 1\n");
  EXPECT_EQ(shell(bin("analog") + " iris BATCH").status, 1);
  EXPECT_EQ(shell("./classify_c < iris.in").out, "refused\n");
  // Binary: a value counts by its whole part (1.9 as 1, -0.5 as 0), which
  // must be 0 or 1.
  write_file("digits.in", read_file("digits.in") + "1.9 0 1 0 1 1 -0.5\n");
  expect_batch_numbers("digits", "binary");
  write_file("digits.in", "2 0 0 0 0 0 0\n");
  EXPECT_EQ(shell(bin("binary") + " digits BATCH").status, 1);
  EXPECT_EQ(shell("./classify_c < digits.in").out, "refused\n");
}

// Thirty defining characteristics of very different magnitudes (the shape
// of the breast cancer table), imported from CSV and learned briefly.
TEST_F(NetworkCode, AThirtyInputProblemGivesTheNumbersOfTheBatchRun) {
  std::string csv;
  for (int c = 0; c < 30; c++) csv += "m" + std::to_string(c) + ",";
  csv += "diagnosis\n";
  uint32_t state = 7;
  auto next = [&state]() { return (state = state * 1664525u + 1013904223u) >> 8; };
  for (int r = 0; r < 300; r++) {
    double sum = 0;
    for (int c = 0; c < 30; c++) {
      const double scale = c % 3 == 0 ? 1000.0 : c % 3 == 1 ? 1.0 : 0.001;
      const double v = (double)(next() % 100000) / 100000.0;
      sum += v;
      char text[32];
      std::snprintf(text, sizeof text, "%.5g,", v * scale);
      csv += text;
    }
    csv += sum > 15 ? "malignant\n" : "benign\n";
  }
  write_file("cancer.csv", csv);
  ASSERT_EQ(shell(bin("utility") + " import cancer.csv cancer --holdout 30").status, 0);
  ASSERT_GT(learn_fixture_problem("cancer", 30000), 0);
  expect_batch_numbers("cancer", "analog");
}

}  // namespace
