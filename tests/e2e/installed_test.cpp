// The installed programs, as a user meets them after `cmake --install`: the
// CTest fixture install_prefix puts the build into VELNOR_TEST_PREFIX, and
// every test here runs the commands from there through a shell with that
// prefix's bin/ first on PATH, as typed. The front command velnor with its
// statuses and streams passed through, the usage errors of the command
// line, -h/--help/--version, the refusal of a terminal that cannot show the
// screen, the man pages, the bash completion, the examples, and the
// README's walk-through.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_run.h"
#include "tmux_session.h"
#include "velnor_test.h"

namespace {

namespace fs = std::filesystem;
const std::string PREFIX = VELNOR_TEST_PREFIX;
const std::string BIN = PREFIX + "/bin";
const std::string EXAMPLES = PREFIX + "/share/velnor/examples";
const std::string COMPLETION = PREFIX + "/share/bash-completion/completions/velnor";
const char* const PROGRAMS[] = {"velnor", "analog", "binary", "utility"};

// A command as typed, with the installed programs first on PATH.
CommandOutcome typed(const std::string& command, std::vector<std::string> environment = {}) {
  environment.insert(environment.begin(), "PATH=" + BIN + ":/usr/local/bin:/usr/bin:/bin");
  CommandOptions options;
  options.timeout_ms = 20000;
  return run_shell_command(command, environment, options);
}

std::set<std::string> directory_listing() {
  std::vector<std::string> names = list_directory();
  return {names.begin(), names.end()};
}

// A working folder with the installed examples, as scripts/run.sh makes it.
class Installed : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(EXAMPLES)) << "the install_prefix fixture did not run";
    for (const auto& entry : fs::directory_iterator(EXAMPLES)) fs::copy_file(entry.path(), entry.path().filename());
  }
};

TEST_F(Installed, ThePrefixHoldsTheProgramsHelpManPagesCompletionAndExamples) {
  for (const char* program : PROGRAMS) {
    SCOPED_TRACE(program);
    EXPECT_EQ(access((BIN + "/" + program).c_str(), X_OK), 0);
    EXPECT_TRUE(fs::is_regular_file(PREFIX + "/share/man/man1/" + program + ".1"));
    EXPECT_EQ(read_file(PREFIX + "/share/bash-completion/completions/" + program), read_file(COMPLETION));
  }
  EXPECT_EQ(read_file(PREFIX + "/share/velnor/velnor.hlp"), read_file(std::string(VELNOR_DATA_DIR) + "/velnor.hlp"));
  // Every example problem and table, as the source tree holds them.
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(VELNOR_EXAMPLES_DIR)) {
    std::string name = entry.path().filename();
    if (name == "make_examples.sh") continue;
    SCOPED_TRACE(name);
    examples++;
    EXPECT_EQ(read_file(EXAMPLES + "/" + name), read_file(entry.path())) << name;
  }
  EXPECT_GE(examples, 11);
}

// velnor replaces itself with the program the .fig names, or with the
// utility: what reaches the user is that program's status, standard output
// and standard error, unchanged.
TEST_F(Installed, VelnorStartsTheProblemsProgramWithItsStatusAndStreams) {
  struct Case {
    std::string command;
    int status;
    std::string out_begins;  // standard output begins with this ("" : is empty)
    std::string err_begins;
  };
  const Case cases[] = {
      {"velnor iris LEARN", 0, "Learning finished: every sample case is learned.\n", ""},
      {"velnor iris BATCH", 0, "", ""},
      {"velnor iris test", 0, "Test cases: 30 (iris.tst)\n", ""},
      {"velnor iris BATCH .no", 1, "No characteristics file was found:\niris.no\n", ""},
      {"velnor digits BATCH", 1, "No network file was found for this problem: \ndigits.net\n", ""},
      {"velnor digits LERN", 2, "", "binary: unknown keyword 'LERN'"},
      {"velnor iris --version", 2, "", "analog: unknown keyword '--version'"},
      {"velnor export iris tst", 0, "Sepal length (cm),Sepal width (cm),", ""},
      {"velnor import nothing.csv x", 1, "", "utility: "},
      {"velnor import", 2, "", "utility: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CommandOutcome r = typed(c.command);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.out_begins.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << r.out;
    }
    if (c.err_begins.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err_begins, 0), 0u) << r.err;
    }
  }
  // The batch output is the analog program's own.
  std::string through_velnor = read_file("iris.prn");
  EXPECT_EQ(split_lines(through_velnor).size(), 30u);
  ASSERT_EQ(typed("analog iris BATCH .in .out").status, 0);
  EXPECT_EQ(read_file("iris.out"), through_velnor);
  // Alone it starts analog, which asks for a problem on the screen: with no
  // terminal it says so.
  CommandOutcome r = typed("velnor");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("analog: no terminal to run on\n", 0), 0u) << r.err;
}

TEST_F(Installed, VelnorSaysWhyItCannotStartAProgram) {
  write_file("db.fig", "database\n");
  write_file("odd.fig", "analogue\n");
  write_file("dos.fig", "BINARY\r\n2 2 0\r\n");
  fs::create_directory("dir.fig");
  struct Case {
    std::string command;
    int status;
    std::string err_holds;
  };
  const Case cases[] = {
      {"velnor nope", 1, "velnor: there is no problem nope here: nope.fig is not in the current directory\n"
                         "velnor: a new problem is made on the screen: analog nope, or binary nope\n"},
      {"velnor db BATCH", 1, "velnor: db.fig belongs to the database program, which is not part of Velnor\n"},
      {"velnor odd", 1, "velnor: the first line of odd.fig names no program of Velnor (analog or binary): \"analogue\"\n"},
      {"velnor dir", 1, "velnor: dir.fig is not a regular file\n"},
      {"velnor dos LERN", 2, "binary: unknown keyword 'LERN'"},  // CR LF and upper case read as the programs read them
      {"velnor IRIS LERN", 2, "analog: unknown keyword 'LERN'"},  // the name found without regard to case
      {"velnor a/b", 2, "velnor: 'a/b' cannot be a problem name"},
      {"velnor toolongname", 2, "velnor: 'toolongname' cannot be a problem name"},
      {"velnor ..", 2, "velnor: '..' cannot be a problem name"},
      {"velnor --bogus", 2, "velnor: unknown option '--bogus'\n\nUsage: velnor"},
      {"velnor -", 2, "velnor: unknown option '-'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CommandOutcome r = typed(c.command);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
  }
}

// The programs are the ones beside velnor: never an `analog` of the current
// directory or of PATH (Debian's web-log analyser has that name).
TEST_F(Installed, VelnorTakesTheProgramsOnlyFromItsOwnDirectory) {
  fs::create_directory("alone");
  fs::copy_file(BIN + "/velnor", "alone/velnor");
  fs::create_directory("other");
  const std::string impostor = "#!/bin/sh\necho impostor\n";
  for (const char* place : {"analog", "other/analog", "other/utility"}) {
    write_file(place, impostor);
    chmod(place, 0755);
  }
  for (const char* command : {"alone/velnor iris BATCH", "alone/velnor import iris.csv x"}) {
    SCOPED_TRACE(command);
    CommandOutcome r = typed(command, {"PATH=" + dir.path() + "/other:.:" + BIN + ":/usr/bin:/bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("velnor: cannot start " + fs::canonical("alone").string() + "/", 0), 0u) << r.err;
  }
  EXPECT_FALSE(file_exists("iris.prn"));
}

TEST_F(Installed, HelpAndVersionOfEveryProgram) {
  for (const char* program : PROGRAMS) {
    for (const char* option : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(program) + " " + option);
      CommandOutcome r = typed(std::string(program) + " " + option);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("Usage: ") + program, 0), 0u) << r.out;
    }
    if (std::string(program) == "utility") continue;  // the utility's own command line tells its version
    CommandOutcome r = typed(std::string(program) + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(program) + " 3.1f\n");
  }
}

// A mistyped command line never opens the screen and never touches a file:
// the reason and the usage on standard error, status 2.
TEST_F(Installed, MistypedCommandLinesAreUsageErrors) {
  const char* const commands[] = {
      "analog iris LERN",          "analog iris lern --seconds 5", "binary digits Batch2",
      "analog iris BATCH .in .prn .x", "analog -x iris",           "binary --bogus",
      "analog iris -h",            "velnor iris LERN",             "velnor digits BATCHES",
  };
  const std::set<std::string> before = directory_listing();
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    CommandOutcome r = typed(command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::string program = std::string(command).substr(0, 6);
    if (program == "velnor") program = std::string(command).find("digits") != std::string::npos ? "binary" : "analog";
    EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\n\nUsage: " + program + " [PROBLEM"), std::string::npos) << r.err;
  }
  EXPECT_EQ(directory_listing(), before);
  // A keyword is one in any case: this batch run goes as far as the missing network.
  CommandOutcome r = typed("binary digits bAtCh");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("No network file was found for this problem: \ndigits.net\n", 0), 0u) << r.out;
}

// --- The terminal ---------------------------------------------------------------

struct TerminalOutcome {
  int status;          // -1 when it had to be killed
  std::string output;  // what the terminal received
  double seconds;      // until it ended
};

// Runs `command` through the shell on a new pseudo terminal of 80 x 25 (its
// controlling terminal), with `environment` changes; `answer` is typed once
// `prompt` has been shown. Killed after 10 seconds.
TerminalOutcome on_a_terminal(const std::string& command, const std::vector<std::string>& environment,
                              const std::string& prompt = "", const std::string& answer = "") {
  int main_fd = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(main_fd, 0);
  grantpt(main_fd);
  unlockpt(main_fd);
  std::string other = ptsname(main_fd);
  struct winsize size = {25, 80, 0, 0};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int fd = open(other.c_str(), O_RDWR);  // the first terminal a session leader opens becomes its own
    ioctl(fd, TIOCSWINSZ, &size);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("PATH", (BIN + ":/usr/bin:/bin").c_str(), 1);
    for (const std::string& change : environment) {
      size_t equals = change.find('=');
      if (equals == std::string::npos) unsetenv(change.c_str());
      else setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  TerminalOutcome outcome = {-1, "", 0.0};
  bool answered = prompt.empty();
  for (;;) {
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > 10) {
      kill(-pid, SIGKILL);
      break;
    }
    if (!answered && outcome.output.find(prompt) != std::string::npos) {
      EXPECT_EQ(write(main_fd, answer.data(), answer.size()), (ssize_t)answer.size());
      answered = true;
    }
    struct pollfd p = {main_fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(main_fd, buffer, sizeof buffer);
    if (n > 0) {
      outcome.output.append(buffer, (size_t)n);
      continue;
    }
    int status;  // the other side closed (EIO): everything on it has ended
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.seconds = elapsed;
    close(main_fd);
    return outcome;
  }
  int status;
  waitpid(pid, &status, 0);
  close(main_fd);
  return outcome;
}

// A terminal type that cannot place the cursor (or none at all) is refused
// at once with the type named and the way to set it; the runs with a
// keyword need no terminal at all.
TEST_F(Installed, TheScreenRefusesATerminalThatCannotPlaceTheCursor) {
  struct TermCase {
    std::string setting;  // the environment change
    std::string named;    // how the message names it
  };
  const TermCase settings[] = {
      {"TERM=dumb", "the terminal type TERM=dumb cannot put the cursor on a given cell"},
      {"TERM", "TERM is not set, so the type of this terminal is unknown"},
      {"TERM=", "TERM is not set, so the type of this terminal is unknown"},
      {"TERM=velnor-no-such-terminal", "the terminal type TERM=velnor-no-such-terminal is not known here"},
  };
  double slowest = 0;
  for (const TermCase& t : settings) {
    for (const char* command : {"analog", "binary digits", "velnor iris", "utility iris"}) {
      SCOPED_TRACE(t.setting + " " + command);
      TerminalOutcome r = on_a_terminal(command, {t.setting});
      EXPECT_EQ(r.status, 1) << r.output;
      std::string program = std::string(command).substr(0, std::string(command).find(' '));
      if (program == "velnor") program = "analog";
      EXPECT_NE(r.output.find(program + ": " + t.named +
                              "; set TERM to the type of your terminal, for instance TERM=xterm-256color"),
                std::string::npos)
          << r.output;
      EXPECT_EQ(r.output.find("\x1b"), std::string::npos) << "nothing is drawn: " << r.output;
      slowest = std::max(slowest, r.seconds);
    }
  }
  RecordProperty("slowest_refusal_seconds", std::to_string(slowest));  // ends by itself; no time asserted
  TerminalOutcome batch = on_a_terminal("velnor iris LEARN >/dev/null 2>&1; velnor iris BATCH", {"TERM=dumb"});
  EXPECT_EQ(batch.status, 0) << batch.output;
  // A terminal that can is taken: the title, the prompt, Esc ends the program.
  TerminalOutcome screen = on_a_terminal("analog", {"TERM=xterm-256color"}, "Esc - exit this program", "\x1b");
  EXPECT_EQ(screen.status, 0) << screen.output;
}

// --- Man pages and completion -------------------------------------------------------

// Every option a program's --help names is in its man page.
TEST_F(Installed, ManPagesFormatCleanlyAndNameEveryOptionOfTheHelp) {
  std::vector<std::pair<std::string, std::string>> helps = {
      {"velnor", "velnor --help"}, {"analog", "analog --help"}, {"binary", "binary --help"},
      {"utility", "utility --help; utility import --help; utility export --help; utility classify --help"},
  };
  for (const auto& [program, help_command] : helps) {
    SCOPED_TRACE(program);
    CommandOutcome page =
        typed("man --warnings -l " + shell_quote(PREFIX + "/share/man/man1/" + program + ".1"),
              {"MANWIDTH=80", "LANG=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_NE(page.out.find("NAME"), std::string::npos);
    EXPECT_NE(page.out.find("EXIT STATUS"), std::string::npos);
    CommandOutcome help = typed(help_command);
    ASSERT_EQ(help.status, 0);
    std::regex option("(^|[^A-Za-z0-9-])(--?[a-z][a-z-]*)");
    int options = 0;
    for (std::sregex_iterator i(help.out.begin(), help.out.end(), option), end; i != end; ++i) {
      std::string name = (*i)[2];
      options++;
      EXPECT_NE(page.out.find(name), std::string::npos) << name << " of " << help_command;
    }
    EXPECT_GT(options, 1);
    if (program == "analog" || program == "binary") {
      for (const char* keyword : {"BATCH", "LEARN", "TEST"}) EXPECT_NE(page.out.find(keyword), std::string::npos);
    }
  }
  // With the prefix's bin/ on PATH, man finds the pages by name.
  CommandOutcome found = typed("man -w velnor analog binary utility", {"MANPATH"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, PREFIX + "/share/man/man1/velnor.1\n" + PREFIX + "/share/man/man1/analog.1\n" + PREFIX +
                           "/share/man/man1/binary.1\n" + PREFIX + "/share/man/man1/utility.1\n");
}

TEST_F(Installed, TheCompletionSourcesCleanlyAndCompletes) {
  write_file("IRIS2.FIG", "analog\n");  // a problem from DOS
  const std::string script =
      "set -u; source " + shell_quote(COMPLETION) +
      " || exit 9\n"
      "complete -p velnor analog binary utility >/dev/null || exit 8\n"
      "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _velnor;"
      " echo \"$*|${COMPREPLY[*]}\"; }\n"
      "c velnor ''\n"
      "c velnor i\n"
      "c velnor iris le\n"
      "c analog iris ''\n"
      "c velnor iris LEARN --ev\n"
      "c analog iris LEARN --order r\n"
      "c binary digits TEST --j\n"
      "c velnor export iris ''\n"
      "c utility import iris.csv flowers --del\n"
      "c utility -\n";
  CommandOutcome r = typed("bash --norc --noprofile -c " + shell_quote(script), {"LC_ALL=C"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "velnor |import export classify IRIS2 digits iris\n"
            "velnor i|import iris\n"
            "velnor iris le|learn\n"
            "analog iris |BATCH LEARN TEST VALIDATE\n"
            "velnor iris LEARN --ev|--events\n"
            "analog iris LEARN --order r|rotate random\n"
            "binary digits TEST --j|--json\n"
            "velnor export iris |chr cls tst c\n"
            "utility import iris.csv flowers --del|--delimiter\n"
            "utility -|-h --help --version\n");
}

// --- The README ---------------------------------------------------------------------

// The commands the README's set-up and first session show, run as typed in
// the folder it names, with its PATH: each must still be in the README.
TEST_F(Installed, TheReadmeWalkThroughWorksAsTyped) {
  const std::string readme = read_file(std::string(VELNOR_SOURCE_DIR) + "/README.md");
  ASSERT_NE(readme.find("export PATH=\"$PWD/install/bin:$PATH\""), std::string::npos);
  ASSERT_NE(readme.find("cd work "), std::string::npos);
  struct Step {
    std::string command;
    int status;
    std::string out_holds;
  };
  const Step steps[] = {
      {"velnor iris LEARN", 0, "Network file written: iris.net"},
      {"velnor iris BATCH", 0, ""},
      {"velnor iris TEST", 0, "Accuracy: 28 of 30 (93.33 %)"},
      {"man velnor", 0, "VELNOR(1)"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    EXPECT_NE(readme.find("`" + s.command + "`"), std::string::npos) << "the README no longer shows it";
    CommandOutcome r = typed(s.command, {"MANPATH", "MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"});
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_NE(r.out.find(s.out_holds), std::string::npos) << r.out;
  }
  EXPECT_EQ(split_lines(read_file("iris.prn")).size(), 30u);
}

}  // namespace
