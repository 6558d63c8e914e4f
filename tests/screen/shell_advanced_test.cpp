// The advanced options menu and the operating-system services through the
// headless console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "problem/model.h"
#include "files/file_services.h"
#include "problem/config.h"
#include "platform/sound.h"
#include "shell/advanced.h"
#include "shell/entry.h"
#include "shell/main_menu.h"
#include "shell/os_services.h"
#include "shell/state.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using namespace shell_test;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; the string literals
  // passed by the tests do.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable is changed.
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again instead of being set to an empty
    // string, since getenv tells the two apart.
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

// Gives each test an own directory with the problem "prob" written to disk and loaded: four
// definition lines and two sample cases. Tests check against these counts to see whether the
// problem survived a command.
class ShellAdvanced : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    reset_program_state();
    TestProblem p;
    p.cases = {{10, 20, 0}, {80, 90, 100}};
    if constexpr (is_binary) p.cases = {{0, 1, 0}, {1, 1, 1}};
    write_test_problem(p);
    // load_problem takes no argument, so the name has to be in config before the call.
    std::strcpy(config.problem_name, "prob");
    files.show_warnings = 0;
    load_problem();
    files.show_warnings = 1;
  }

  // Runs the advanced options from line `line`: Enter, the keys, then Esc.
  static void run_option(int line, std::initializer_list<int> then = {}) {
    // All keys are queued before the menu starts, in the order in which it will read them. The
    // closing Esc leaves the menu, so `then` must itself close each prompt or box that the option
    // opens.
    advanced_panel.current = (int16_t)line;
    script_keys({K_ENTER});
    script_keys(then);
    script_keys({K_ESC});
    advanced_options(&advanced_panel);
  }
};

std::string cwd() { return std::filesystem::current_path().string(); }

TEST_F(ShellAdvanced, F1OnSetNetworkFactorsShowsTopic15) {
  write_test_help();
  std::string screen = screen_at_key_wait([] {
    advanced_panel.current = 5;
    script_keys({K_F1});
    advanced_options(&advanced_panel);
  });
  // The run stops where the menu asks for a key beyond the script, so the help box is still on the
  // screen when it is captured.
  EXPECT_NE(screen.find("Help topic 15."), std::string::npos) << screen;
  // rfind from position 0 can match only at the very start, which makes this a "begins with" test.
  EXPECT_EQ(screen.rfind("Set network factors...", 0), 0u);
}

TEST_F(ShellAdvanced, ComputeAvailableMemoryWritesTheMemoryLine) {
  run_option(4);
  std::smatch m;
  std::string line = screen_row(1);
  ASSERT_TRUE(std::regex_search(line, m, std::regex("^Memory available is (\\d+) bytes = (\\d+)k; problem is prob ")))
      << line;
  // The kilobyte figure is cut off, not rounded: 2047 bytes would have to show as 1k.
  EXPECT_EQ(std::stol(m[2]), std::stol(m[1]) / 1024);
}

TEST_F(ShellAdvanced, ForgetAllLearningIsRefusedBeforeLearning) {
  // Beeps are counted as a difference, so the tones sounded before the command do not matter.
  long beeps = sound_tone_count();
  run_option(1);
  EXPECT_EQ(screen_row(1).rfind("No learning has taken place yet.", 0), 0u) << screen_row(1);
  EXPECT_EQ(sound_tone_count() - beeps, 1);
}

TEST_F(ShellAdvanced, ForgetAllLearningClearsLearningInMemoryOnly) {
  // Setting the flag by hand takes the place of a learning run and gets the command past the
  // refusal tested above.
  model.learned = 1;
  run_option(1);
  EXPECT_EQ(screen_row(1).rfind("All learning forgotten for this problem but network on disk unchanged", 0), 0u);
  EXPECT_EQ(model.learned, 0);
  EXPECT_EQ(model.net.learning_events, 0);
  // No network file was written by the test, so one found here would have come from the forget
  // command.
  EXPECT_FALSE(file_exists("prob.net"));
  // Back in the main menu "Classify new cases" is refused now.
  main_menu_panel.current = 4;
  // The refused command leaves the main menu open; Q and Enter are needed to end it.
  script_keys({K_ENTER, 'Q', K_ENTER});
  main_menu();
  EXPECT_EQ(screen_row(1).rfind("No learning has taken place yet.", 0), 0u);
}

TEST_F(ShellAdvanced, EscAtTheProblemPromptKeepsTheProblemAndShowsTheMemoryLine) {
  run_option(0, {K_ESC});
  EXPECT_STREQ(config.problem_name, "prob");
  // Two inputs, the separator line and one output make the four lines.
  EXPECT_EQ(config.definition_lines, 4);
  EXPECT_NE(screen_row(1).find("problem is prob"), std::string::npos) << screen_row(1);
}

TEST_F(ShellAdvanced, EscAtTheDirectoryPromptChangesNothingButTheProblemsMenuPosition) {
  // Values other than 0 are set first, so that the reset to the top of the list can be seen.
  problems_panel.current = 3;
  problems_panel.first_visible = 2;
  std::string before = cwd();
  run_option(8, {K_ESC});
  EXPECT_EQ(cwd(), before);
  EXPECT_EQ(problems_panel.current, 0);
  EXPECT_EQ(problems_panel.first_visible, 0);
}

TEST_F(ShellAdvanced, DirectoryPromptStartsWithTheCurrentDirectory) {
  std::string screen = screen_at_key_wait([] {
    advanced_panel.current = 8;
    script_keys({K_ENTER});
    advanced_options(&advanced_panel);
  });
  // A temporary directory's path may be longer than the prompt field, so only the part that fits
  // is compared.
  std::string shown = cwd().substr(0, directory_field_width);
  EXPECT_EQ(screen.rfind("Enter new directory: " + shown, 0), 0u) << screen;
}

TEST_F(ShellAdvanced, DirectoryIsTakenExactlyAsTyped) {
  std::filesystem::create_directory("Sub");
  std::string top = cwd();
  // F2 empties the field, which starts with the current directory; without it "Sub" would be added
  // to that path.
  run_option(8, {K_F2, 'S', 'u', 'b', K_ENTER});
  EXPECT_EQ(cwd(), top + "/Sub");

  // Not turned to upper case: "sub" does not exist here.
  std::string screen = screen_at_key_wait([] {
    advanced_panel.current = 8;
    script_keys({K_ENTER, K_F2, 's', 'u', 'b', K_ENTER});
    advanced_options(&advanced_panel);
  });
  EXPECT_NE(screen.find("Invalid path:"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" sub "), std::string::npos);
  // The first change already moved into Sub, so the refused one must leave the process there.
  EXPECT_EQ(cwd(), top + "/Sub");
}

TEST_F(ShellAdvanced, FailedUtilityTransferShowsTheBoxAndReloadsTheProblem) {
  std::filesystem::create_directory("empty");
  // With only an empty directory in PATH the lookup fails whatever is installed on the machine.
  // The object has to live until the last run below is over.
  ScopedEnv path("PATH", cwd() + "/empty");
  std::string screen = screen_at_key_wait([] {
    advanced_panel.current = 10;
    script_keys({K_ENTER});
    advanced_options(&advanced_panel);
  });
  EXPECT_NE(screen.find("Could not access or load program:"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" utility "), std::string::npos);

  // The capture above ended at the error box, so the option is run again to get past it. Warnings
  // are off because a warning box during the reload would use up an Esc meant for the menu.
  files.show_warnings = 0;
  run_option(10, {K_ESC});  // the box
  EXPECT_STREQ(config.problem_name, "prob");
  EXPECT_EQ(config.definition_lines, 4);
  EXPECT_EQ(shell.sample_case_count, 2);
}

TEST_F(ShellAdvanced, ProgramInTheCurrentDirectoryIsNotFoundByItsBareName) {
  write_file("tool", "#!/bin/sh\ntouch ran\n");
  chmod("tool", 0755);
  std::filesystem::create_directory("empty");
  ScopedEnv path("PATH", cwd() + "/empty");
  // F2 leaves the bare name in the field, so it is looked up in PATH alone. The Esc after Enter
  // closes the error box, and the one added by run_option leaves the menu.
  run_option(9, {K_F2, 't', 'o', 'o', 'l', K_ENTER, K_ESC});
  EXPECT_FALSE(file_exists("ran"));
}

TEST_F(ShellAdvanced, CalledProgramRunsAndTheMenuComesBack) {
  write_file("tool", "#!/bin/sh\ntouch ran\n");
  // The script needs the execute bit to be started as a program; the file "ran" is the proof that
  // it was.
  chmod("tool", 0755);
  // The prompt holds the current directory and a '/': the name completes it.
  run_option(9, {'t', 'o', 'o', 'l', K_ENTER});
  EXPECT_TRUE(file_exists("ran"));
  EXPECT_NE(screen_text().find(" Advanced Options "), std::string::npos);
}

TEST_F(ShellAdvanced, EscAtTheProgramPromptLeavesTheMenuAsItWas) {
  run_option(9, {K_ESC});
  EXPECT_EQ(screen_row(25).rfind("Esc - main menu", 0), 0u) << screen_row(25);
}

TEST_F(ShellAdvanced, CommandShellRunsTheInterpreterNamedByComspec) {
  write_file("shell.sh", "#!/bin/sh\ntouch shell-ran\n");
  chmod("shell.sh", 0755);
  // A full path is given, so finding the interpreter does not depend on PATH.
  ScopedEnv comspec("COMSPEC", cwd() + "/shell.sh");
  run_option(7);
  EXPECT_TRUE(file_exists("shell-ran"));
  EXPECT_EQ(config.definition_lines, 4);  // the problem stayed loaded
}

TEST_F(ShellAdvanced, MissingCommandInterpreterShowsItsBox) {
  ScopedEnv comspec("COMSPEC", cwd() + "/no-such-shell");
  std::string screen = screen_at_key_wait([] {
    advanced_panel.current = 7;
    script_keys({K_ENTER});
    advanced_options(&advanced_panel);
  });
  EXPECT_NE(screen.find("Could not access command.com."), std::string::npos) << screen;
}

}  // namespace
