// The batch run of the real programs, as a user starts it:
//   analog PROBLEM BATCH [in-ext [out-ext]]
// on small problems learned by the program's own engine in a temporary
// directory; checks the output file byte for byte, standard output and the
// exit status, for good runs and for every failure a batch run can meet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/forward.h"
#include "problem/model.h"
#include "problem/config.h"
#include "fixture_problems.h"
#include "outside_folder.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "velnor_test.h"

namespace {

struct Outcome {
  int status;       // exit status, or -1 when the program did not end by itself
  std::string out;  // standard output
  std::string err;  // standard error
};

const char* const ERR_FILE = "/tmp/velnor-batch-test.err";

// Runs a program of the build with `args` in the working directory; ends it
// after 20 seconds. With `file_size_limit` set, no file it writes may grow
// beyond that many bytes (a full disk: the write fails with EFBIG).
Outcome run(const std::string& program, const std::vector<std::string>& args, long file_size_limit = -1) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "", ""};
  std::string err_file = std::string(ERR_FILE) + "." + std::to_string(getpid());
  std::string path = std::string(VELNOR_BIN_DIR) + "/" + program;
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(err_fd, 2);
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of ending the program
      struct rlimit limit = {(rlim_t)file_size_limit, (rlim_t)file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    close(pipe_fds[0]);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    struct pollfd p = {pipe_fds[0], POLLIN, 0};
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, (size_t)n);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string err = read_file(err_file);
  std::remove(err_file.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

std::string box(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4) {
  return l1 + "\n" + l2 + "\n" + l3 + "\n" + l4 + "\nAbnormal exit.\n";
}

std::string golden(const std::string& name) { return read_file(std::string(VELNOR_GOLDEN_DIR) + "/" + name); }

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The outputs the binary program must give for `input` with vote.net: the
// same network run by the analog engine on vote's analog twin (inputs 0
// and 1 reach the network unchanged), its raw outputs written with "%f ".
std::string expected_vote_output(const std::string& input) {
  write_file("vtwin.fig", analog_twin_fig(read_file("vote.fig")));
  write_file("vtwin.net", read_file("vote.net"));
  reset_program_state();
  std::strcpy(config.problem_name, "vtwin");
  set_batch_mode(1);  // no sample cases to read
  EXPECT_EQ(load_problem(), 1);
  EXPECT_EQ(model.learned, 1);
  set_batch_mode(0);
  std::istringstream lines(input);
  std::string line, out;
  for (int k = 0; std::getline(lines, line); k++) {
    std::istringstream values(line);
    for (int i = 0; i < model.layer_units[0] - 1; i++) {
      double v = 0;
      values >> v;
      config.line_values[i] = (float)v;
    }
    classify_case(config.line_marks);
    char buffer[64];
    for (int j = 1; j < model.layer_units[2]; j++) {
      std::snprintf(buffer, sizeof buffer, "%f ", (double)model.net.activation[2][j]);
      out += buffer;
    }
    out += "\n";
  }
  std::remove("vtwin.fig");
  std::remove("vtwin.net");
  return out;
}

// Two learned problems in a fresh directory: alarm (analog) and vote
// (binary), with the input files beside them.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"alarm.fig", "alarm.chr", "alarm.in", "vote.fig", "vote.chr", "vote.in"}) copy_golden(f);
    ASSERT_EQ(learn_fixture_problem("alarm"), 300);
    ASSERT_GT(learn_fixture_problem("vote"), 0);
  }
  TempDir dir;
};

TEST_F(Batch, GoodRuns) {
  Outcome r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("alarm.prn"), golden("alarm.prn"));

  std::string expect = expected_vote_output(read_file("vote.in"));
  r = run("binary", {"vote", "BATCH"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("vote.prn"), expect);
}

TEST_F(Batch, KeywordAndExtensions) {
  write_file("alarm.dat", read_file("alarm.in"));
  write_file("alarmdat", read_file("alarm.in"));
  struct Case {
    std::vector<std::string> args;
    const char* output;
  };
  std::vector<Case> table = {
      {{"alarm", "batch"}, "alarm.prn"},
      {{"alarm", "Batch", ".dat", ".out"}, "alarm.out"},  // an extension of exactly 4 characters is taken
      {{"alarm", "BATCH", "dat", "txt"}, "alarmtxt"},     // appended as typed
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.output);
    std::remove(t.output);
    Outcome r = run("analog", t.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(t.output), golden("alarm.prn"));
  }
}

TEST_F(Batch, DosLineEndsAndAnUnreadSampleFile) {
  write_file("alarm.fig", with_crlf(read_file("alarm.fig")));
  write_file("alarm.in", with_crlf(read_file("alarm.in")));
  write_file("alarm.chr", "\x01\x02 not a characteristics file");  // a batch run does not read it
  Outcome r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("alarm.prn"), golden("alarm.prn"));
  write_file("vote.fig", with_crlf(read_file("vote.fig")));
  write_file("vote.in", with_crlf("1 1 0\n0 0 1\n"));
  std::string expect = expected_vote_output("1 1 0\n0 0 1\n");
  r = run("binary", {"vote", "BATCH"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("vote.prn"), expect);
}

// Each failure of the classification run: its four lines, "Abnormal
// exit.", status 1, and the lines classified before it in the output file.
TEST_F(Batch, ClassificationFailures) {
  struct Failure {
    const char* what;
    const char* program;
    const char* problem;
    std::string input;  // written to PROBLEM.in
    std::string out;
    int lines_before;
  };
  std::vector<Failure> table = {
      {"short case", "analog", "alarm", "15 25\n85\n",
       box("Not enough data found in characteristics file:", "alarm.in", "Check number of characteristics per case.", ""),
       1},
      {"value out of range", "analog", "alarm", "15 25\n85 80\n1.0E-40 3\n",
       box("Characteristic values out of range in file: ", "alarm.in",
           "Make sure all values are in range +-[1.E-35 to 1.E+35]", ""),
       2},
      {"binary value 2", "binary", "vote", "1 1 0\n1 2 0\n",
       box("Input data is invalid in characteristics file:", "vote.in", "Only 0 or 1 is allowed in the binary version.",
           ""),
       1},
      {"binary short case", "binary", "vote", "1 1\n",
       box("Not enough data found in characteristics file:", "vote.in", "Check number of characteristics per case.", ""),
       0},
  };
  for (const Failure& t : table) {
    SCOPED_TRACE(t.what);
    write_file(std::string(t.problem) + ".in", t.input);
    Outcome r = run(t.program, {t.problem, "BATCH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, t.out);
    std::string out = read_file(std::string(t.problem) + ".prn");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), t.lines_before);
  }
}

TEST_F(Batch, FileFailures) {
  std::remove("alarm.in");
  Outcome r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("No characteristics file was found:", "alarm.in", "", ""));

  copy_golden("alarm.in");
  ASSERT_EQ(mkdir("alarm.prn", 0755), 0);
  r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("Output file cannot be created to save", " classifications: ", "alarm.prn",
                       "Check if there is space on the disk."));
  rmdir("alarm.prn");

  // A full disk: every write of the output fails.
  r = run("analog", {"alarm", "BATCH", ".in", ".out"}, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("There was an error storing output on disk:", "alarm.out", "Check if there is enough disk space.", ""));
}

// A symbolic link planted under the output file's name is never written
// through, wherever it leads (a file elsewhere, a name not made yet, a
// device): the run refuses it before it reads a case and changes nothing.
// The input file may be a link: reading one is the user's own setup.
TEST_F(Batch, ALinkUnderTheOutputNameIsRefusedAndNothingElsewhereChanges) {
  OutsideFolder outside;
  write_file(outside.path + "/v.prn", "kept\n");
  write_file(outside.path + "/alarm.in", golden("alarm.in"));
  const auto before = outside.files();
  for (std::string target : {outside.path + "/v.prn", outside.path + "/new.prn", std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    std::remove("alarm.prn");
    ASSERT_EQ(symlink(target.c_str(), "alarm.prn"), 0);
    Outcome r = run("analog", {"alarm", "BATCH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, box("Output file cannot be created to save", " classifications: ", "alarm.prn",
                         "It is a symbolic link, which is not written through."));
    struct stat st;
    ASSERT_EQ(lstat("alarm.prn", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(outside.files(), before);
  }
  std::remove("alarm.prn");
  std::remove("alarm.in");
  ASSERT_EQ(symlink((outside.path + "/alarm.in").c_str(), "alarm.in"), 0);
  Outcome r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file("alarm.prn"), golden("alarm.prn"));
  EXPECT_EQ(outside.files(), before);
}

TEST_F(Batch, LoadFailures) {
  write_file("lonely.in", "1 2\n");
  Outcome r = run("analog", {"lonely", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("No configuration file was found for this problem: ", "lonely.fig",
                       "Characteristics will have to be defined and entered.", ""));

  std::remove("alarm.net");
  r = run("analog", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("No network file was found for this problem: \nalarm.net\n", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.size() > 15 && r.out.substr(r.out.size() - 15) == "Abnormal exit.\n");
  EXPECT_FALSE(file_exists("alarm.prn"));

  r = run("analog", {"vote", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("That problem requires another version:", "binary", "", ""));
  r = run("binary", {"alarm", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("That problem requires another version:", "analog", "", ""));
  write_file("db.fig", "database\n");
  r = run("binary", {"db", "BATCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, box("That problem requires another version:", "database", "", ""));
  EXPECT_FALSE(file_exists("vote.prn"));
}

// Network files that do not fit the problem: written for other layer
// sizes, cut short, or not a network file at all.
TEST_F(Batch, NetworkFilesOfOtherSizes) {
  const std::string net = read_file("alarm.net");
  std::string three_inputs = golden("alarm.fig");
  three_inputs.replace(three_inputs.find("2 0 1"), 5, "3 0 1");
  three_inputs.insert(three_inputs.find("0 0\n"), "0 100\nExtra\n");
  struct Case {
    const char* what;
    std::string fig, net;
  };
  std::vector<Case> table = {
      {"one input more", three_inputs, net},
      {"cut short", golden("alarm.fig"), net.substr(0, 40)},
      {"empty", golden("alarm.fig"), ""},
      {"garbage", golden("alarm.fig"), std::string(2000, '\xff')},
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    write_file("alarm.fig", t.fig);
    write_file("alarm.net", t.net);
    std::remove("alarm.prn");
    Outcome r = run("analog", {"alarm", "BATCH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.size() > 15 && r.out.substr(r.out.size() - 15) == "Abnormal exit.\n") << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
    EXPECT_FALSE(file_exists("alarm.prn"));
  }
}

// A problem name is the stem of files in the current directory, and is
// shown in boxes: a control character in it is refused and shown as '?'.
TEST_F(Batch, UnsafeNamesAreRefused) {
  const std::string name_box_end =
      "It has at most 8 characters, holds no '/' and no control\n"
      "character, never begins with '-' and is not \".\" or \"..\".\nAbnormal exit.\n";
  struct Case {
    std::string name;
    std::string shown;  // the box's second line
  };
  std::vector<Case> table = {
      {"alarmalarm", "alarmalarm"}, {"../alarm", "../alarm"}, {".", "."}, {"..", ".."}, {"/tmp/x", "/tmp/x"},
      {std::string(10000, 'n'), std::string(60, 'n')}, {"\x1b[2J", "?[2J"}, {"al\tarm", "al?arm"},
      {"a\x7f", "a?"}, {"a\xc2\x9b" "2J", "a??2J"},  // C1 CSI written in UTF-8
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.shown.substr(0, 20));
    Outcome r = run("analog", {c.name, "BATCH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A problem name names files in the current directory:\n" + c.shown + "\n" + name_box_end);
  }
  EXPECT_FALSE(file_exists("alarm.prn"));
}

// An extension the program cannot use ends the run before any file is
// opened: the output file of an earlier run is left as it was.
TEST_F(Batch, UnusableExtensionsAreRefused) {
  write_file("alarm.prn", "earlier output\n");
  write_file("alarm.out", "earlier output\n");
  struct Case {
    std::string ext;
    std::string shown;
  };
  std::vector<Case> table = {
      {".input", ".input"}, {".tsv2", ".tsv2"}, {"/in", "/in"}, {"..", ".."}, {"a/b", "a/b"}, {".\x1b[m", ".?[m"},
  };
  const std::string advice = "It has at most 4 characters, holds no '/' and no control";
  for (const Case& c : table) {
    SCOPED_TRACE(c.shown);
    for (auto args : {std::vector<std::string>{"alarm", "BATCH", c.ext, ".out"},
                      std::vector<std::string>{"alarm", "BATCH", ".in", c.ext}}) {
      Outcome r = run("analog", args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, box("A file extension is added to the problem name:", c.shown, advice,
                           "character and is not \".\" or \"..\"."));
    }
  }
  EXPECT_EQ(read_file("alarm.prn"), "earlier output\n");
  EXPECT_EQ(read_file("alarm.out"), "earlier output\n");
}

// A first argument beginning with '-' is an option: --help and --version,
// anything else a usage error; it never opens a problem.
TEST_F(Batch, UnknownOptionsAreUsageErrors) {
  for (std::string arg : {"--bogus", "-", "--", "-alarm", "-H"}) {
    for (auto args : {std::vector<std::string>{arg}, std::vector<std::string>{arg, "BATCH"}}) {
      SCOPED_TRACE(arg + " " + std::to_string(args.size()));
      Outcome r = run("binary", args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("binary: unknown option '" + arg + "'\n\nUsage: binary [PROBLEM", 0), 0u) << r.err;
    }
  }
  EXPECT_FALSE(file_exists("-h.fig"));
  EXPECT_FALSE(file_exists("-h.prn"));
}

TEST_F(Batch, HelpAndVersion) {
  for (const char* program : {"analog", "binary"}) {
    Outcome r = run(program, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(program) + " 3.1f\n");
    r = run(program, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + program + " [PROBLEM [BATCH", 0), 0u) << r.out;
  }
}

}  // namespace
