// The utility's commands as a user types them in a shell: import, export
// and classify with their reports, their errors (status 1, nothing written)
// and their usage errors (status 2), on problems of both programs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_problems.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const std::string& program) { return std::string(VELNOR_BIN_DIR) + "/" + program; }
std::string example(const std::string& name) { return std::string(VELNOR_EXAMPLES_DIR) + "/" + name; }

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the utility with `arguments` (already quoted for the shell).
Outcome utility(const std::string& arguments) {
  std::string command = shell_quote(bin("utility")) + " " + arguments + " >run.out 2>run.err";
  int status = std::system(command.c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("run.out"), read_file("run.err")};
  fs::remove("run.out");
  fs::remove("run.err");
  return r;
}


class UtilityCommands : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { fs::copy_file(example("iris.csv"), "iris.csv"); }
};

TEST_F(UtilityCommands, ImportWithAHoldoutMakesEveryFileAndSaysWhatItMade) {
  Outcome r = utility("import iris.csv iris --holdout 20");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Made the analog problem iris from iris.csv (150 rows)."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Sepal length (cm)                        4.1 to 8.1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Species=Iris virginica                   0 to 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("120 sample cases in iris.chr, in an order drawn from the seed 1."), std::string::npos);
  EXPECT_NE(r.out.find("Learning rate 0.1 and momentum 0.5, which suit a table"), std::string::npos);
  EXPECT_NE(r.out.find("30 test cases in iris.tst"), std::string::npos);
  EXPECT_NE(r.out.find("Next: analog iris"), std::string::npos);
  // Ten flowers of each species are held out; the batch input holds their values.
  std::vector<std::string> tst = split_lines(read_file("iris.tst"));
  ASSERT_EQ(tst.size(), 61u);
  int per_class[3] = {0, 0, 0};
  for (size_t i = 2; i < tst.size(); i += 2) {
    if (tst[i] == "1 0 0 ") per_class[0]++;
    if (tst[i] == "0 1 0 ") per_class[1]++;
    if (tst[i] == "0 0 1 ") per_class[2]++;
  }
  EXPECT_EQ(per_class[0], 10);
  EXPECT_EQ(per_class[1], 10);
  EXPECT_EQ(per_class[2], 10);
  std::vector<std::string> in = split_lines(read_file("iris.in"));
  ASSERT_EQ(in.size(), 30u);
  EXPECT_EQ(in[0], tst[1]);
  EXPECT_EQ(split_lines(read_file("iris.cls"))[2], "0 0 0 ");
  EXPECT_EQ(split_lines(read_file("iris.fig"))[2], "80 120 4 2 0.500000 0.100000 0.500000 0.000100 0");
  // The same import elsewhere holds out the same flowers; another seed others.
  std::string first = read_file("iris.tst");
  ASSERT_EQ(utility("import iris.csv iris --holdout 20 --force").status, 0);
  EXPECT_EQ(read_file("iris.tst"), first);
  ASSERT_EQ(utility("import iris.csv iris --holdout 20 --seed 7 --force").status, 0);
  EXPECT_NE(read_file("iris.tst"), first);
}

// The bundled table is sorted by species. Imported as it comes, with the
// factors the import gives, a short run learns every species: the cases
// are mixed, so learning in turn no longer keeps only the last species.
TEST_F(UtilityCommands, TheSortedIrisTableImportedAsItComesLearnsEverySpecies) {
  ASSERT_EQ(utility("import iris.csv flowers --holdout 20").status, 0);
  std::string learn = shell_quote(bin("analog")) + " flowers LEARN --events 200000 >/dev/null 2>&1";
  std::system(learn.c_str());  // ended by its limit
  ASSERT_TRUE(file_exists("flowers.net"));
  std::string command = shell_quote(bin("analog")) + " flowers TEST >run.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string report = read_file("run.out");
  int right = 0, total = 0;
  size_t at = report.find("Accuracy: ");
  ASSERT_NE(at, std::string::npos) << report;
  ASSERT_EQ(std::sscanf(report.c_str() + at, "Accuracy: %d of %d", &right, &total), 2);
  EXPECT_EQ(total, 30);
  EXPECT_GE(right, 27) << report;  // 90 %; in the file's order 20 of 30 or fewer
}

TEST_F(UtilityCommands, BinaryImportOfZeroOneColumnsAndACategoricalTarget) {
  fs::copy_file(example("digits.csv"), "digits.csv");
  Outcome r = utility("import digits.csv digits --binary");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> fig = split_lines(read_file("digits.fig"));
  EXPECT_EQ(fig[0], "binary");
  EXPECT_EQ(fig[1], "7 0 10 ");
  EXPECT_EQ(fig[3], "Segment a, top");  // a quoted header with a comma
  EXPECT_EQ(fig[11], "Digit=Zero");
  std::vector<std::string> chr = split_lines(read_file("digits.chr"));
  ASSERT_EQ(chr.size(), 21u);
  bool zero = false;  // the cases are mixed: the zero is one of them
  for (size_t i = 1; i + 1 < chr.size(); i += 2) zero = zero || (chr[i] == "1111110" && chr[i + 1] == "1000000000");
  EXPECT_TRUE(zero) << read_file("digits.chr");
  // Without --binary the same file is an analog problem.
  ASSERT_EQ(utility("import digits.csv adigits").status, 0);
  EXPECT_EQ(split_lines(read_file("adigits.fig"))[0], "analog");
}

// Every refusal: status 1 (2 for a usage error), a message on standard
// error, nothing on standard output and no file written.
TEST_F(UtilityCommands, RefusalsWriteNoFile) {
  write_file("ragged.csv", "a,b,c\n1,2,x\n1,2\n");
  write_file("missing.csv", "a,b,c\n1,2,x\n1,NA,y\n");
  write_file("numbers.csv", "a,b\n1,0\n2,3\n");
  write_file("fig.csv", "a,b\n1,0\n");
  write_file("taken.fig", "analog\n");
  std::string stray = "a,b\n";
  for (int i = 0; i < 30; i++) stray += (i == 7 ? std::string("missing") : std::to_string(i)) + ",1\n";
  write_file("stray.csv", stray);
  struct Case {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"import ragged.csv new", 1, "ragged.csv:3: the row has 2 fields where the header has 3"},
      {"import missing.csv new", 1, "missing.csv:3: column 2 (b): the value is missing"},
      {"import numbers.csv new --binary", 1, "numbers.csv:3: column a holds numbers other than 0 and 1"},
      {"import iris.csv new --target Colour", 1, "iris.csv has no column \"Colour\""},
      {"import iris.csv new --class Colour", 1, "iris.csv has no column \"Colour\" (--class)"},
      {"import stray.csv new", 1, "stray.csv:9: column 1 (a): \"missing\" is not a number"},
      {"import iris.csv new --decimal-comma --decimal-point", 2, "exclude each other"},
      {"import absent.csv new", 1, "absent.csv cannot be opened"},
      {"import fig.csv taken", 1, "the problem taken exists already (taken.fig): --force replaces it"},
      {"import iris.csv toolongname", 1, "cannot be a problem name"},
      {"import iris.csv new --holdout 100", 2, "--holdout takes a percentage"},
      {"import iris.csv new --colour", 2, "unknown option"},
      {"import iris.csv", 2, "import needs DATA and PROBLEM"},
      {"export absent", 1, "there is no problem absent here"},
      {"export taken xyz out.csv", 2, "the file kind is chr, cls, tst or c, not \"xyz\""},
      // A mistyped kind is no file name.
      {"export taken tsv", 2, "the file kind is chr, cls, tst or c, not \"tsv\""},
      {"export taken out", 2, "the file kind is chr, cls, tst or c"},
      {"export taken chr a.csv b.csv", 2, "too many arguments: b.csv"},
      {"import iris.csv new --holdout=abc", 2, "--holdout takes a percentage from 0 to below 100, not \"abc\""},
      {"import iris.csv new --binary=yes", 2, "--binary=yes takes no value"},
      {"import iris.csv new --target", 2, "--target needs a column name"},
      {"import iris.csv new --seed", 2, "--seed takes a whole number"},
      {"classify taken", 2, "classify needs more arguments"},
      {"classify taken iris.csv --fast", 2, "unknown option: --fast"},
      {"classify absent iris.csv", 1, "there is no problem absent here"},
      {"classify absent - -", 1, "there is no problem absent here"},
      {"frobnicate x y", 2, "unknown command"},
      {"--frobnicate", 2, "unknown option: --frobnicate"},
  };
  std::vector<std::string> before = list_directory();
  for (const Case& c : cases) {
    Outcome r = utility(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
    EXPECT_EQ(list_directory(), before) << c.arguments;
  }
}

// A problem open in one of the programs is not replaced under it.
TEST_F(UtilityCommands, ForcedImportRefusesAProblemOpenInAProgram) {
  ASSERT_EQ(utility("import iris.csv iris").status, 0);
  std::string before = read_file("iris.fig");
  {
    TmuxSession t(dir.path(), {bin("analog"), "iris"});
    ASSERT_TRUE(t.wait_for("No network file was found for this problem: ")) << t.screen();
    Outcome r = utility("import iris.csv iris --holdout 20 --force");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the problem iris is open in another program (process id "), std::string::npos) << r.err;
    EXPECT_EQ(read_file("iris.fig"), before);
    EXPECT_FALSE(file_exists("iris.tst"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("F1 - help")) << t.screen();
    t.type("Q");
    t.key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
  }
  EXPECT_EQ(utility("import iris.csv iris --holdout 20 --force").status, 0);
  EXPECT_TRUE(file_exists("iris.tst"));
}

TEST_F(UtilityCommands, EveryCommandHasHelpAndVersion) {
  for (const char* command : {"import", "export", "classify"}) {
    for (const char* help : {" --help", " -h", " x y --help"}) {
      Outcome r = utility(std::string(command) + help);
      EXPECT_EQ(r.status, 0) << command << help;
      EXPECT_EQ(r.out.rfind(std::string("Usage: utility ") + command, 0), 0u) << r.out;
    }
    Outcome r = utility(std::string(command) + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "utility 3.1f\n");
  }
  for (const char* help : {"--help", "-h"}) {
    Outcome r = utility(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("utility classify PROBLEM DATA [OUT]"), std::string::npos);
    EXPECT_NE(r.out.find("utility export PROBLEM [chr|cls|tst|c] [OUT]"), std::string::npos);
  }
  EXPECT_EQ(utility("--version").out, "utility 3.1f\n");
  // Help that cannot be written is an error.
  EXPECT_EQ(std::system((shell_quote(bin("utility")) + " --help >/dev/full").c_str()) >> 8, 1);
}

// "-" is standard input for import and classify, standard output for
// export and classify; an option's value may follow "=". Import reads its
// data more than once: from standard input it reads a copy that has no
// name in the file system, so nothing is left in $TMPDIR (after a kill
// too: utility_stream_test).
TEST_F(UtilityCommands, StandardInputAndOutputAsDashAndValuesAfterEquals) {
  fs::create_directory("tmp");
  const std::string tmpdir = "TMPDIR=" + shell_quote(dir.path() + "/tmp") + " ";
  ASSERT_EQ(utility("import iris.csv iris --holdout 20 --seed 3").status, 0);
  std::string cmd = "cat iris.csv | " + tmpdir + shell_quote(bin("utility")) +
                    " import - piped --holdout=20 --seed=3 >run.out 2>run.err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file("run.err");
  EXPECT_NE(read_file("run.out").find("Made the analog problem piped from - (150 rows)."), std::string::npos);
  for (const char* ext : {".chr", ".tst", ".in", ".cls"})
    EXPECT_EQ(read_file(std::string("piped") + ext), read_file(std::string("iris") + ext)) << ext;
  EXPECT_TRUE(list_directory("tmp").empty());
  // A bad row of standard input is reported with its line, as from a file.
  write_file("bad.csv", "a,b\n1,2\n1,NA\n");
  cmd = tmpdir + shell_quote(bin("utility")) + " import - bad < bad.csv >run.out 2>run.err";
  EXPECT_EQ(std::system(cmd.c_str()) >> 8, 1);
  EXPECT_NE(read_file("run.err").find("-:3: column 2 (b): the value is missing"), std::string::npos);
  EXPECT_FALSE(file_exists("bad.fig"));
  fs::remove("run.out");
  fs::remove("run.err");

  Outcome to_file = utility("export iris tst tst.csv");
  Outcome dash = utility("export iris tst -");
  ASSERT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, read_file("tst.csv"));
  EXPECT_EQ(utility("export iris -").out, utility("export iris").out);
  EXPECT_FALSE(file_exists("-"));
}

TEST_F(UtilityCommands, ExportWritesTheCasesWithTheNamesAsHeader) {
  ASSERT_EQ(utility("import iris.csv iris --holdout 20").status, 0);
  Outcome r = utility("export iris tst");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> csv = split_lines(r.out);
  ASSERT_EQ(csv.size(), 31u);
  EXPECT_EQ(csv[0],
            "Sepal length (cm),Sepal width (cm),Petal length (cm),Petal width (cm),Species=Iris setosa,"
            "Species=Iris versicolor,Species=Iris virginica");
  std::string first = split_lines(read_file("iris.tst"))[1];  // "5.1 3.5 1.4 0.2 "
  first.pop_back();
  std::replace(first.begin(), first.end(), ' ', ',');
  EXPECT_EQ(csv[1].substr(0, first.size() + 1), first + ",") << csv[1];
  // To a file: the sample cases by default; the classification file gets "predicted".
  ASSERT_EQ(utility("export iris samples.csv").status, 0);
  EXPECT_EQ(split_lines(read_file("samples.csv")).size(), 121u);
  r = utility("export iris cls");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(split_lines(r.out)[0].find(",predicted"), std::string::npos);
  EXPECT_EQ(split_lines(r.out)[1].back(), ',');  // nothing classified yet: no class picked
}

// classify gives the numbers of a batch run on the same values, with the
// class they pick, and keeps the other columns of the rows.
TEST_F(UtilityCommands, ClassifyGivesTheNumbersOfABatchRun) {
  ASSERT_EQ(utility("import iris.csv iris --holdout 20").status, 0);
  ASSERT_GT(learn_fixture_problem("iris", 300000), 0);
  std::string batch = shell_quote(bin("analog")) + " iris BATCH >/dev/null";
  ASSERT_EQ(std::system(batch.c_str()), 0);
  std::vector<std::string> prn = split_lines(read_file("iris.prn"));
  // The rows of the batch input, columns in another order, with a name column.
  std::string rows = "Name,Petal width (cm),Petal length (cm),Sepal width (cm),Sepal length (cm)\n";
  std::vector<std::string> in = split_lines(read_file("iris.in"));
  for (size_t i = 0; i < in.size(); i++) {
    float v[4];
    ASSERT_EQ(std::sscanf(in[i].c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]), 4);
    char line[128];
    std::snprintf(line, sizeof line, "\"flower, %zu\",%g,%g,%g,%g\n", i, v[3], v[2], v[1], v[0]);
    rows += line;
  }
  write_file("new.csv", rows);
  Outcome r = utility("classify iris new.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = split_lines(r.out);
  ASSERT_EQ(out.size(), in.size() + 1);
  EXPECT_EQ(out[0],
            "Name,Petal width (cm),Petal length (cm),Sepal width (cm),Sepal length (cm),Species=Iris setosa,"
            "Species=Iris versicolor,Species=Iris virginica,predicted");
  const char* const species[3] = {"Iris setosa", "Iris versicolor", "Iris virginica"};
  for (size_t i = 0; i < in.size(); i++) {
    float a, b, c;
    ASSERT_EQ(std::sscanf(prn[i].c_str(), "%f %f %f", &a, &b, &c), 3);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ",%.6f,%.6f,%.6f,", a, b, c);
    EXPECT_NE(out[i + 1].find(numbers), std::string::npos) << out[i + 1] << " / " << prn[i];
    EXPECT_EQ(out[i + 1].rfind("\"flower, ", 0), 0u);
    // The class picked is the one of the largest output.
    int best = (b > a && b >= c) ? 1 : (c > a && c > b) ? 2 : 0;
    std::string tail = std::string(numbers) + species[best];
    EXPECT_EQ(out[i + 1].compare(out[i + 1].size() - tail.size(), std::string::npos, tail), 0) << out[i + 1];
  }
  // Classified in the utility's own process: nothing written beside the
  // problem, standard input as good as a file.
  std::vector<std::string> files = list_directory();
  Outcome piped = utility("classify iris - - < new.csv");
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(list_directory(), files);
  // A missing defining column is refused.
  write_file("short.csv", "Petal width (cm),Petal length (cm)\n1,2\n");
  r = utility("classify iris short.csv out.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no column for the defining characteristic \"Sepal length (cm)\""), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists("out.csv"));
}

// A class group among numeric outputs still picks its class; with two
// groups each has its column.
TEST_F(UtilityCommands, ClassifyPredictsTheClassBesideNumericOutputs) {
  std::vector<std::string> lines = split_lines(read_file("iris.csv"));
  std::string table = lines[0] + ",Size\n";
  for (size_t i = 1; i < lines.size(); i++) table += lines[i] + (i % 2 ? ",tall\n" : ",short\n");
  write_file("mixed.csv", table);
  ASSERT_EQ(utility("import mixed.csv mixed --target \"Petal width (cm)\" --target Species --target Size").status, 0);
  ASSERT_GT(learn_fixture_problem("mixed", 20000), 0);
  write_file("ask.csv", "Sepal length (cm),Sepal width (cm),Petal length (cm)\n5.0,3.4,1.4\n6.1,2.8,5.1\n");
  Outcome r = utility("classify mixed ask.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = split_lines(r.out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0],
            "Sepal length (cm),Sepal width (cm),Petal length (cm),Petal width (cm),Species=Iris setosa,"
            "Species=Iris versicolor,Species=Iris virginica,Size=tall,Size=short,predicted Species,predicted Size");
  for (size_t i = 1; i < out.size(); i++) {
    std::vector<std::string> f;
    for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
      next = out[i].find(',', at);
      f.push_back(out[i].substr(at, next == std::string::npos ? next : next - at));
    }
    ASSERT_EQ(f.size(), 11u) << out[i];
    const double a = std::atof(f[4].c_str()), b = std::atof(f[5].c_str()), c = std::atof(f[6].c_str());
    const char* best = b > a && b >= c ? "Iris versicolor" : c > a && c > b ? "Iris virginica" : "Iris setosa";
    EXPECT_EQ(f[9], best) << out[i];
    EXPECT_EQ(f[10], std::atof(f[8].c_str()) > std::atof(f[7].c_str()) ? "short" : "tall") << out[i];
  }
  // Alone beside the numbers, the group's column is "predicted".
  ASSERT_EQ(utility("import mixed.csv two --target \"Petal width (cm)\" --target Species").status, 0);
  ASSERT_GT(learn_fixture_problem("two", 20000), 0);
  write_file("ask.csv", "Size,Sepal length (cm),Sepal width (cm),Petal length (cm)\ntall,5.0,3.4,1.4\n");
  r = utility("classify two ask.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(split_lines(r.out)[0].substr(split_lines(r.out)[0].rfind(',')), ",predicted");
}

TEST_F(UtilityCommands, ClassifyABinaryProblemTakesCategoricalInputsByTheirColumn) {
  write_file("votes.csv", "party,income,agrees\nred,1,yes\nblue,0,no\nred,0,yes\nblue,1,no\n");
  ASSERT_EQ(utility("import votes.csv votes --binary").status, 0);
  ASSERT_GT(learn_fixture_problem("votes", 20000), 0);
  write_file("ask.csv", "income,party\n1,red\n0,blue\n");
  Outcome r = utility("classify votes ask.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = split_lines(r.out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "income,party,agrees=yes,agrees=no,predicted");
  EXPECT_EQ(out[1].substr(out[1].rfind(',')), ",yes") << out[1];
  EXPECT_EQ(out[2].substr(out[2].rfind(',')), ",no") << out[2];
}

}  // namespace
