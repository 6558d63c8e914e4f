// The network factors and hardware system factors screens through the
// headless console.
#include <gtest/gtest.h>

#include <cstring>

#include "problem/model.h"
#include "files/file_services.h"
#include "problem/config.h"
#include "files/setup_file.h"
#include "platform/sound.h"
#include "shell/entry.h"
#include "shell/factor_editors.h"
#include "shell/state.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "variant/variant.h"
#include "velnor_test.h"

using namespace shell_test;

namespace {

// Starts from reset program state with no problem loaded: the factor tests call load() first,
// while the hardware tests need no problem at all.
class ShellFactors : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { reset_program_state(); }

  void load(const TestProblem& p) {
    write_test_problem(p);
    std::strcpy(config.problem_name, p.name.c_str());
    files.show_warnings = 0;
    load_problem();
    files.show_warnings = 1;
  }
  void load() { load(three_cases()); }

  static TestProblem three_cases() {
    TestProblem p;
    // Three cases, so that a limit of 2 falls below what the file holds.
    p.cases = {{10, 20, 0}, {80, 90, 100}, {50, 50, 0}};
    if constexpr (is_binary) p.cases = {{0, 1, 0}, {1, 1, 1}, {1, 0, 0}};
    return p;
  }

  // The network factors screen from factor `line`, keys, then Esc to leave.
  static void edit_factors(int line, std::initializer_list<int> keys) {
    network_factors_panel.current = (int16_t)line;
    script_keys(keys);
    script_keys({K_ESC});
    edit_network_factors(&network_factors_panel);
  }
};

// Line `n` (from 1) of a text file.
std::string line_of(const std::string& text, int n) {
  // Each round steps just past one newline: for n = 3 two are skipped and the text up to the third
  // is returned. The text must have at least n lines.
  size_t pos = 0;
  for (int i = 1; i < n; i++) pos = text.find('\n', pos) + 1;
  return text.substr(pos, text.find('\n', pos) - pos);
}

// Builds the expected third line of the .fig file. The binary program has no digits factors, so "4
// 2" between the sizes and the reals appears only in the other variant.
std::string factor_line(const char* sizes, const char* reals) {
  if constexpr (is_binary) return std::string(sizes) + " " + reals + " 0";
  return std::string(sizes) + " 4 2 " + reals + " 0";
}

TEST_F(ShellFactors, FactorOutsideItsRangeKeepsTheEditorOpenUntilCorrected) {
  load();
  std::string screen = screen_at_key_wait([] {
    network_factors_panel.current = 3;
    script_keys({'0', K_ENTER, K_ESC});
    edit_network_factors(&network_factors_panel);
  });
  EXPECT_NE(screen.find("Network factors must be set within ranges"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" specified in parens()"), std::string::npos);

  // The first Esc tries to leave with 0 still entered and brings up the range box, the second
  // closes it, and 0.5 then replaces the 0. The Esc added by edit_factors leaves for good.
  edit_factors(3, {'0', K_ENTER, K_ESC, K_ESC, '0', '.', '5', K_ENTER});
  EXPECT_EQ(config.learning_rate, 0.5f);
  EXPECT_EQ(network_factors_panel.item_marks[3], 0);
  // The learning rate is the second of the four reals, 0.6 before the edit; the 0.5 in front of it
  // is a different factor.
  EXPECT_EQ(line_of(read_file("prob.fig"), 3),
            factor_line("80 100", "0.500000 0.500000 0.900000 0.000100"));
}

TEST_F(ShellFactors, IntegerFactorsAreRoundedOthersKeepTheirFraction) {
  load();
  // 2.6 tells rounding from cutting off: it must become 3, not 2. Down then moves to the learning
  // rate, where 0.55 has to stay as typed.
  edit_factors(2, {'2', '.', '6', K_ENTER, K_DOWN, '0', '.', '5', '5', K_ENTER});
  EXPECT_EQ(config.factor_table[FACTOR_HIDDEN_NODES], 3.0f);
  EXPECT_EQ(config.learning_rate, 0.55f);
  EXPECT_EQ(model.layer_units[1], 4);  // rebuilt with three hidden nodes and the bias unit
  EXPECT_EQ(line_of(read_file("prob.fig"), 2), "2 3 1 ");
}

TEST_F(ShellFactors, EmptyEntryOrEscLeavesTheFactorUnchanged) {
  load();
  std::string before = read_file("prob.fig");
  // Three Enters with nothing typed, then a 7 dropped by Esc; the Esc added by edit_factors leaves
  // the screen.
  edit_factors(4, {K_ENTER, K_ENTER, K_ENTER, '7', K_ESC});
  EXPECT_EQ(config.momentum, 0.9f);
  EXPECT_EQ(read_file("prob.fig"), before);  // nothing changed: nothing written
}

TEST_F(ShellFactors, OnlyMomentumChangedWritesTheFileWithoutRebuilding) {
  load();
  editors_panel.current = 2;  // a rebuild would put the editors' list back on line 0
  edit_factors(4, {'0', '.', '5', K_ENTER});
  EXPECT_EQ(config.momentum, 0.5f);
  EXPECT_EQ(editors_panel.current, 2);
  // Only the third real, the momentum, differs from the loaded problem: 0.9 has become 0.5.
  EXPECT_EQ(line_of(read_file("prob.fig"), 3),
            factor_line("80 100", "0.500000 0.600000 0.500000 0.000100"));
}

TEST_F(ShellFactors, MaximumDefinitionsBelowTheProblemsLinesIsRefused) {
  TestProblem seven = three_cases();
  seven.inputs = {"A", "B", "C", "D"};
  seven.outputs = {"X", "Y"};
  // The sample cases have three values each and would not fit the six characteristics named here.
  seven.cases = {};
  load(seven);
  // Four inputs, two outputs and the separator line between them make seven, the lowest maximum
  // the editor may accept.
  ASSERT_EQ(config.definition_lines, 7);
  std::string before = read_file("prob.fig");
  std::string screen = screen_at_key_wait([] {
    network_factors_panel.current = 6;
    script_keys({'5', K_ENTER, K_ESC});
    edit_network_factors(&network_factors_panel);
  });
  EXPECT_NE(screen.find("Maximum characteristics must be set equal"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 7 "), std::string::npos);

  // As with the range box, one Esc tries to leave and the next closes the refusal. Typing 80
  // restores the loaded value, so the file must come out the same as before.
  edit_factors(6, {'5', K_ENTER, K_ESC, K_ESC, '8', '0', K_ENTER});
  EXPECT_EQ(config.max_definitions, 80);
  EXPECT_EQ(read_file("prob.fig"), before);
}

TEST_F(ShellFactors, MaximumCasesBelowTheFileWarnsAndReadsItAsOversize) {
  load();
  std::string screen = screen_at_key_wait([] {
    network_factors_panel.current = 5;
    script_keys({'2', K_ENTER, K_ESC});
    edit_network_factors(&network_factors_panel);
  });
  EXPECT_NE(screen.find("Maximum cases should be set equal or above"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" 3 "), std::string::npos);

  edit_factors(5, {'2', K_ENTER, K_ESC});  // Esc closes the warning; leaving goes on
  EXPECT_EQ(config.max_cases, 2);
  // Unlike the definitions limit, a case limit below the file is accepted after the warning: two
  // of the three cases are held and the set is marked oversize.
  EXPECT_EQ(model.cases.oversize, 1);
  EXPECT_EQ(model.cases.case_count, 2);
  EXPECT_EQ(line_of(read_file("prob.fig"), 3),
            factor_line("80 2", "0.500000 0.600000 0.900000 0.000100"));
  // load() left warnings on, and rereading the cases must not leave them off.
  EXPECT_EQ(files.show_warnings, 1);
}

TEST_F(ShellFactors, SizesThatDoNotFitArePutBackAndTheEditorStays) {
  load();
  std::string before = read_file("prob.fig");
  // 32767 cases of 32767 characteristics cannot be held: the insufficient
  // memory box, the old sizes back, the editor still open; then Esc leaves.
  edit_factors(5, {'3', '2', '7', '6', '7', K_ENTER, K_DOWN, '3', '2', '7', '6', '7', K_ENTER,
                   K_ESC, K_ESC});
  EXPECT_EQ(config.max_cases, 100);
  EXPECT_EQ(config.max_definitions, 80);
  // The limit is held both as an integer and as a float in the factor table, and both copies have
  // to go back.
  EXPECT_EQ(config.factor_table[FACTOR_MAX_CASES], 100.0f);
  // The failed attempt must also leave the problem loaded, with its definitions and all three
  // cases.
  EXPECT_EQ(config.definition_lines, 4);
  EXPECT_EQ(shell.sample_case_count, 3);
  EXPECT_EQ(read_file("prob.fig"), before);
  EXPECT_EQ(files.show_warnings, 1);
}

TEST_F(ShellFactors, DigitFactorsSetTheWidthOfValues) {
  if constexpr (is_binary) GTEST_SKIP() << "the binary program has no digits factors";
  load();
  // 3 and 4 replace the loaded 4 and 2. The expected width of 9 is two more than the seven digits.
  edit_factors(8, {'3', K_ENTER, K_DOWN, '4', K_ENTER});
  EXPECT_EQ(config.value_width, 9);
  EXPECT_EQ(config.value_decimals, 4);
  EXPECT_EQ(line_of(read_file("prob.fig"), 3),
            "80 100 3 4 0.500000 0.600000 0.900000 0.000100 0");
}

// --- The hardware screen ----------------------------------------------------------

TEST_F(ShellFactors, SelectingASettingDeselectsItsGroupAndIsSavedOnLeaving) {
  hardware_panel.current = 13;
  script_keys({K_ENTER, K_ESC});
  edit_hardware_factors(&hardware_panel);
  EXPECT_EQ(hardware.selected[HW_LPT1], 0);
  EXPECT_EQ(hardware.selected[HW_COM2], 1);
  EXPECT_STREQ(video.printer_device, "COM2");
  // One line for each group; RAM and CO80 were not touched but are written as well.
  EXPECT_EQ(read_file("velnor.set"), "RAM\nCO80\nCOM2\n");
}

TEST_F(ShellFactors, SeparatorLinesBeepAndNothingSelectedWritesNothing) {
  long beeps = sound_tone_count();
  hardware_panel.current = 8;
  script_keys({K_ENTER, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_ENTER, K_F1, K_ESC});
  edit_hardware_factors(&hardware_panel);
  EXPECT_EQ(sound_tone_count() - beeps, 3);
  EXPECT_FALSE(file_exists("velnor.set"));
  EXPECT_EQ(hardware.selected[HW_CO80], 1);
}

}  // namespace
