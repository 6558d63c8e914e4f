// The main menu through the headless console: prerequisite refusals, keys
// it refuses, the return from the advanced options, help, printing, and the
// saves after the editors with their retry boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "editors/definitions_editor.h"
#include "files/file_services.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/pfile.h"
#include "platform/printer.h"
#include "platform/sound.h"
#include "shell/entry.h"
#include "shell/main_menu.h"
#include "shell/state.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using namespace shell_test;

namespace {

class ShellMenu : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { reset_program_state(); }
  void TearDown() override { set_printer_path("LPT1", nullptr); }

  // Writes `p` and loads it as problem selection would, without the
  // missing-file warnings.
  static void load(const TestProblem& p) {
    write_test_problem(p);
    std::strcpy(config.problem_name, p.name.c_str());
    files.show_warnings = 0;
    load_problem();
    files.show_warnings = 1;
  }

  // Runs the main menu from line `line`: Enter, then the keys, then quits.
  static void run_command(int line, std::initializer_list<int> then = {}) {
    main_menu_panel.current = (int16_t)line;
    script_keys({K_ENTER});
    script_keys(then);
    script_keys({'Q', K_ENTER});
    shell.quit_requested = 0;
    main_menu();
  }
};

TestProblem with_samples() {
  TestProblem p;
  p.cases = {{10, 20, 0}, {80, 90, 100}, {10, 20, 0}};
  if constexpr (is_binary) p.cases = {{0, 1, 0}, {1, 1, 1}, {0, 1, 0}};
  return p;
}

struct Refusal {
  int line;             // main menu line chosen
  const char* message;  // what the message line must say
};

void expect_refusal(int line, const char* message) {
  SCOPED_TRACE(line);
  long beeps = sound_tone_count();
  main_menu_panel.current = (int16_t)line;
  script_keys({K_ENTER, 'Q', K_ENTER});
  shell.quit_requested = 0;
  main_menu();
  EXPECT_EQ(screen_row(1).rfind(message, 0), 0u) << screen_row(1);
  EXPECT_EQ(sound_tone_count() - beeps, 1);
}

TEST_F(ShellMenu, NewProblemRefusesEveryCommandThatNeedsDefinitions) {
  std::strcpy(config.problem_name, "none");  // no file at all: a new problem
  files.show_warnings = 0;
  load_problem();
  files.show_warnings = 1;
  for (int line = 1; line <= 7; line++)
    expect_refusal(line, "No characteristic definitions have been entered yet.");
}

TEST_F(ShellMenu, EachLevelRefusesWithItsOwnMessage) {
  TestProblem defined;
  defined.write_cases = true;  // a sample file of 0 cases
  load(defined);
  for (int line : {2, 3, 6}) expect_refusal(line, "No characteristics for sample cases have been entered yet.");

  load(with_samples());
  for (int line : {4, 7}) expect_refusal(line, "No learning has taken place yet.");

  model.learned = 1;  // as after a learning run; there is no classification file
  expect_refusal(7, "No cases to classify have been entered yet.");
  EXPECT_EQ(model.cases.contents, CONTENTS_CLASSIFICATION);
}

TEST_F(ShellMenu, EscAndFunctionKeysOtherThanF1Beep) {
  load(with_samples());
  long beeps = sound_tone_count();
  script_keys({K_ESC, K_F2, K_F9, K_HOME, 'Q', K_ENTER});
  main_menu();
  EXPECT_EQ(sound_tone_count() - beeps, 4);
  EXPECT_EQ(screen_row(1).rfind("Memory available is ", 0), 0u);  // no command ran
  EXPECT_EQ(shell.quit_requested, 1);
}

TEST_F(ShellMenu, AfterAdvancedOptionsTheHighlightIsOnItsLine) {
  load(with_samples());
  advanced_panel.current = 4;
  // Down from line 8 reaches "Quit this program": only then does the run end.
  run_command(8, {K_ESC, K_DOWN, K_ENTER});
  EXPECT_EQ(main_menu_panel.current, 9);
}

TEST_F(ShellMenu, F1ShowsTheTopicOfTheCurrentLine) {
  write_test_help();
  load(with_samples());
  main_menu_panel.current = 3;
  std::string screen = screen_at_key_wait([] {
    script_keys({K_F1});
    main_menu();
  });
  EXPECT_NE(screen.find("Help topic 3."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Second line of topic 3."), std::string::npos);
  EXPECT_EQ(screen.rfind("Learn the sample cases", 0), 0u);  // the command on the message line
}

// Printing reads the keys typed ahead (Esc interrupts it), so the run ends
// where the menu waits for its next key.
TEST_F(ShellMenu, PrintDefinitionsGoesToThePrinterDevice) {
  load(with_samples());
  write_file("printer.txt", "");  // a file standing in for the printer
  set_printer_path("LPT1", (dir.path() + "/printer.txt").c_str());
  screen_at_key_wait([] {
    main_menu_panel.current = 5;
    script_keys({K_ENTER});
    main_menu();
  });
  std::string printed = read_file("printer.txt");
  EXPECT_NE(printed.find("Speed"), std::string::npos) << printed;
  EXPECT_NE(printed.find(std::string(60, '-')), std::string::npos);
}

TEST_F(ShellMenu, DuplicateCheckRunsOnTheSampleCases) {
  load(with_samples());
  std::string screen = screen_at_key_wait([] {
    main_menu_panel.current = 2;
    script_keys({K_ENTER});
    main_menu();
  });
  EXPECT_NE(screen.find("1 matches 3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Total matches found: 1"), std::string::npos);
}

// --- Saves after the editors -------------------------------------------------------

// The definitions editor: line 0's name gets an "X" appended, then Esc.
void rename_first_definition() { script_keys({'X', K_ENTER, K_ESC}); }

TEST_F(ShellMenu, FailedConfigurationSaveOffersRetryAndKeepsTheOldFile) {
  load(with_samples());
  std::string before = read_file("prob.fig");
  std::string screen = screen_at_key_wait([] {
    pf_fault_at(1, ENOSPC, 1);
    main_menu_panel.current = 0;
    script_keys({K_ENTER});
    rename_first_definition();
    script_keys({K_ESC});  // gives up at the writer's own disk-error box
    main_menu();
  });
  EXPECT_NE(screen.find("Configuration file was not properly saved:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("prob.fig"), std::string::npos);
  EXPECT_NE(screen.find("To avoid losing the file, strike the Enter key."), std::string::npos);
  EXPECT_EQ(read_file("prob.fig"), before);
}

TEST_F(ShellMenu, RetryAfterFailedConfigurationSaveReentersTheEditorAndSaves) {
  load(with_samples());
  std::string chr_before = read_file("prob.chr");
  pf_fault_at(1, ENOSPC, 0);  // the first write fails once
  main_menu_panel.current = 0;
  script_keys({K_ENTER});
  rename_first_definition();
  script_keys({K_ESC, K_ENTER});  // the writer's box, then retry in ours
  script_keys({K_ESC});           // leave the editor again: saved now
  script_keys({'Q', K_ENTER});
  main_menu();
  EXPECT_TRUE(pf_fault_hit());
  EXPECT_NE(read_file("prob.fig").find("SpeedX\n"), std::string::npos);
  EXPECT_EQ(read_file("prob.chr"), chr_before);  // a rename moves no case column
}

TEST_F(ShellMenu, FailedCharacteristicsSaveOffersRetry) {
  load(with_samples());
  std::string before = read_file("prob.chr");
  std::string screen = screen_at_key_wait([] {
    pf_fault_at(1, ENOSPC, 1);
    main_menu_panel.current = 1;
    script_keys({K_ENTER});
    if constexpr (is_binary)
      script_keys({K_ENTER, K_ESC});  // toggles the first value of case 1
    else
      script_keys({'5', K_ENTER, K_ESC});
    script_keys({K_ESC});  // gives up at the writer's own disk-error box
    main_menu();
  });
  EXPECT_NE(screen.find("Characteristics file was not properly saved:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("prob.chr"), std::string::npos);
  EXPECT_EQ(read_file("prob.chr"), before);
}

TEST_F(ShellMenu, NewDefiningCharacteristicAfterLearningAsksForNewLearning) {
  load(with_samples());
  model.learned = 1;
  // The cursor to the separator line, Ins adds a defining characteristic
  // above it; the warning box is closed; then "Classify" is refused.
  run_command(0, {K_DOWN, K_DOWN, K_INS, K_ESC, K_ESC, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER});
  EXPECT_EQ(model.learned, 0);
  EXPECT_EQ(screen_row(1).rfind("No learning has taken place yet.", 0), 0u) << screen_text();
  TestProblem grown = with_samples();
  grown.inputs = {"Speed", "Load", ""};
  for (auto& c : grown.cases) c.insert(c.begin() + 2, 0);
  EXPECT_EQ(read_file("prob.chr"), cases_text(grown));
}

}  // namespace
