// The learning run screen through the headless console: preparation of the
// Network, the event loop with its refreshes and stopping rules, timing,
// periodic and final saves, oversize files and the fault paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/learning.h"
#include "files/cases_file.h"
#include "files/segment_spill.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/heap.h"
#include "platform/pfile.h"
#include "platform/random.h"
#include "platform/scratch.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "screens/learning_screen.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "learnscreen_fixtures.h"
#include "velnor_test.h"

namespace {

// --- A scripted clock ------------------------------------------------------------

// What the clock returns at each call (the last value repeats) and what the
// run looked like at each call. Call 0 is the reset at the start of a run;
// then one call per refresh and one at the end of the run.
struct ClockScript {
  std::vector<uint32_t> readings;
  std::vector<int32_t> events_seen;
  std::vector<int> periodic_flag_seen;
  std::vector<int> held_weights_seen;   // output-layer weights at an end of the range
  int esc_at_call = -1;                 // pushes Esc into the key script at this call
  int typed_at_call = -1;               // pushes `typed` into the key script at this call
  const char* typed = "";
  int unlink_at_call = -1;              // removes prob.chr at this call
  int truncate_at_call = -1;            // empties prob.chr (same file) at this call
  int math_error_at_call = -1;          // raises a floating-point overflow at this call
  std::vector<std::string> net_file_at; // prob.net as it was at each call
  int disk_full_at_call = -1;           // every file call fails with ENOSPC from this call on
  int disk_back_at_call = -1;           // and works again from this call on
  std::vector<std::string> screen_at;   // the screen as it was at each call
} clock_script;

// Weights into the output layer at an end of the fixed-point range, during a run.
int held_output_weights() {
  const FixedNetwork& fx = model.net.fx;
  if (!fx.active) return 0;
  int n = 0;
  for (int i = 0; i < model.layer_units[2] * fx.stride[1]; i++)
    n += fx.weight[1][i] == INT32_MAX || fx.weight[1][i] == INT32_MIN;
  return n;
}

uint32_t scripted_clock() {
  ClockScript& s = clock_script;
  size_t call = s.events_seen.size();
  s.events_seen.push_back(model.net.learning_events);
  s.periodic_flag_seen.push_back(model.periodic_save);
  s.held_weights_seen.push_back(held_output_weights());
  s.net_file_at.push_back(read_file("prob.net"));
  s.screen_at.push_back(screen_text());
  if ((int)call == s.disk_full_at_call) pf_fault_at(1, ENOSPC, 1);
  if ((int)call == s.disk_back_at_call) pf_fault_clear();
  if ((int)call == s.esc_at_call) kb_script_text("\x1b");
  if ((int)call == s.typed_at_call) kb_script_text(s.typed);
  if ((int)call == s.unlink_at_call) unlink("prob.chr");
  if ((int)call == s.truncate_at_call && truncate("prob.chr", 0) != 0) ADD_FAILURE() << "truncate";
  if ((int)call == s.math_error_at_call) {
    volatile double huge = 1e308;
    huge = huge * 10.0;
  }
  if (s.readings.empty()) return 0;
  return s.readings[call < s.readings.size() ? call : s.readings.size() - 1];
}

void use_scripted_clock() {
  clock_script = ClockScript();
  set_tick_source(scripted_clock);
}

// --- Network file fields -----------------------------------------------------------

int32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)b[at + i];
  return (int32_t)v;
}
int16_t le16(const std::string& b, size_t at) { return (int16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); }

int32_t file_learning_events(const std::string& b) {
  int l0 = le16(b, 0), l1 = le16(b, 2), l2 = le16(b, 4);
  return le32(b, 6 + (size_t)l0 * (4 + 8 * l1) + (size_t)l1 * (4 + 8 * l2));
}
int32_t file_learning_seconds(const std::string& b) { return le32(b, b.size() - 4); }

// Row `row` holds `text` from column 1, then only blanks.
::testing::AssertionResult row_is(int row, const std::string& text) {
  std::string line = screen_row(row);
  std::string rest = line.size() >= text.size() ? line.substr(text.size()) : "";
  if (line.compare(0, text.size(), text) == 0 && rest.find_first_not_of(' ') == std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " is \"" << line << "\"";
}

bool screen_shows(const std::string& text) { return screen_text().find(text) != std::string::npos; }

// Rows of the summary window's histogram lines (counts and bars).
std::string histogram_rows() {
  std::string s;
  for (int row = 9; row <= 17; row++) s += screen_row(row) + "\n";
  return s;
}

class LearnScreen : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    reset_program_state();
    build_activation_table();  // as at program start
  }
  void TearDown() override {
    set_tick_source(nullptr);
    pf_fault_clear();
  }

  // A problem of n generated cases, loaded.
  void load_generated(int n, int max_cases = 200, double threshold = 0.0001) {
    TestProblem p;
    p.max_cases = max_cases;
    p.learning_threshold = threshold;
    fill_cases(p, n);
    write_problem(p);
    if (n > max_cases) kb_script_text("\x1b");  // the oversize notice of the load
    kb_script_text("\x1b");                     // no network file yet
    ASSERT_EQ(load_test_problem("prob"), 1);
    ASSERT_EQ(kb_script_left(), 0);
    sound_reset_count();
  }
};

// --- Timing ----------------------------------------------------------------------

TEST_F(LearnScreen, TickCountAddsADayWhenTheClockWrapsAtMidnight) {
  use_scripted_clock();
  clock_script.readings = {1573000, 1573030, 20, 40, 10};
  EXPECT_EQ(tick_count(1), 1573000u);
  EXPECT_EQ(tick_count(0), 1573030u);
  EXPECT_EQ(tick_count(0), 1573060u);  // 20 after midnight
  EXPECT_EQ(tick_count(0), 1573080u);
  EXPECT_EQ(tick_count(0), 3146090u);  // a second midnight
  EXPECT_EQ(tick_count(1), 10u);       // a reset forgets the days
}

// --- Whole runs ----------------------------------------------------------------------

// The golden problems learn to the bytes an independent implementation gives.
TEST_F(LearnScreen, GoldenProblemLearnsToTheKnownNetwork) {
  const char* name = is_binary ? "vote" : "alarm";
  const int32_t events = is_binary ? 4700 : 300;
  const char* hash = is_binary ? "6383bbb590b5e5847818891faacde085318f23d050f3cb26c233a7293d30aa3d"
                               : "61e1e6c899d137a1c6ce18d2c0096325026f682377831387099207ae980b493c";
  copy_golden(std::string(name) + ".fig");
  copy_golden(std::string(name) + ".chr");
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem(name), 1);
  ASSERT_EQ(kb_script_left(), 0);
  sound_reset_count();
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, events);
  EXPECT_EQ(model.learned, 1);
  std::string net = read_file(std::string(name) + ".net");
  ASSERT_GT(net.size(), 4u);
  EXPECT_EQ(sha256_hex(net.substr(0, net.size() - 4)), hash);
  EXPECT_EQ(file_learning_events(net), events);

  EXPECT_TRUE(row_is(1, "Learning finished; learning events completed: " + std::to_string(events)));
  EXPECT_TRUE(row_is(25, "Esc - interrupt learning at the end of next learning event"));
  EXPECT_TRUE(screen_shows(" Summary of Learning Error Factors "));
  EXPECT_EQ(sound_tone_count(), 4);
  EXPECT_EQ(segments.keep_cases_file_open, 0);
  EXPECT_EQ(learning_clock.pending_seconds, 0);

  // The screen shows the histogram of the network as it ended.
  std::string shown = histogram_rows();
  enter_panel(&summary_panel);
  error_histogram(0);
  EXPECT_EQ(histogram_rows(), shown);
}

// Keys typed ahead when learning is finished let it go on until the next
// refresh finds every case learned again.
TEST_F(LearnScreen, KeysTypedAheadOfTheFinishLetLearningGoOn) {
  const char* name = is_binary ? "vote" : "alarm";
  const int32_t events = is_binary ? 4700 : 300;
  copy_golden(std::string(name) + ".fig");
  copy_golden(std::string(name) + ".chr");
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem(name), 1);
  sound_reset_count();
  use_scripted_clock();
  clock_script.typed_at_call = events / 50;  // the refresh that finds every case learned
  clock_script.typed = "xy";
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(model.net.learning_events, events + 50);
  EXPECT_TRUE(row_is(1, "Learning finished; learning events completed: " + std::to_string(events + 50)));
  EXPECT_EQ(sound_tone_count(), 8);  // finished twice
}

TEST_F(LearnScreen, EscTypedBeforeTheRunEndsItAfterTheFirstEvent) {
  load_generated(20);
  kb_script_text("\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(model.net.learning_events, 1);
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(file_learning_events(read_file("prob.net")), 1);
  EXPECT_EQ(sound_tone_count(), 0);

  // Keys other than Esc are read and dropped; the next run goes on from
  // the weights learned so far.
  kb_script_text("ab\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, 2);
}

TEST_F(LearnScreen, RefreshesComeEveryFiftyEventsAndTheScreenShowsTheLast) {
  load_generated(120);
  use_scripted_clock();
  clock_script.esc_at_call = 3;
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(clock_script.events_seen, (std::vector<int32_t>{0, 50, 100, 150, 150}));
  EXPECT_EQ(model.net.learning_events, 150);
  EXPECT_TRUE(row_is(1, "Learning events completed: 150"));
  std::string shown = histogram_rows();
  enter_panel(&summary_panel);
  error_histogram(0);
  EXPECT_EQ(histogram_rows(), shown);
}

TEST_F(LearnScreen, ProblemWithoutClassifyingCharacteristicIsRefused) {
  TestProblem p;
  p.outputs = 0;
  fill_cases(p, 5);
  write_problem(p);
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem("prob"), 1);
  int allocated = model.network_allocated;
  int32_t events = model.net.learning_events;
  kb_script_text("\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 0);
  EXPECT_TRUE(screen_shows("You must define at least one defining characteristic"));
  EXPECT_TRUE(screen_shows(" and one classifying characteristic before you can"));
  EXPECT_TRUE(screen_shows(" learn and build a model."));
  EXPECT_EQ(model.network_allocated, allocated);
  EXPECT_EQ(model.net.learning_events, events);
  EXPECT_EQ(model.learned, 0);
  EXPECT_FALSE(file_exists("prob.net"));
}

TEST_F(LearnScreen, ChangedLayerSizesAllocateANewNetworkAndRelearn) {
  load_generated(20);
  kb_script_text("\x1b");
  ASSERT_EQ(learn_cases(&summary_panel), 1);
  kb_script_text("\x1b");
  ASSERT_EQ(learn_cases(&summary_panel), 1);
  ASSERT_EQ(model.net.learning_events, 2);

  config.factor_table[FACTOR_HIDDEN_NODES] = 7;
  kb_script_text("\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.layer_units[1], 8);
  EXPECT_EQ(model.allocated_units[1], 8);
  EXPECT_EQ(model.net.learning_events, 1);  // new weights, counters from 0
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(le16(read_file("prob.net"), 2), 8);
}

TEST_F(LearnScreen, PeriodicSaveAfterMoreThan900Seconds) {
  load_generated(20);
  use_scripted_clock();
  clock_script.readings = {0, 16380, 16400};  // 900 s at the first refresh, 901 s at the second
  clock_script.esc_at_call = 3;
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  ASSERT_EQ(clock_script.events_seen.size(), 5u);
  EXPECT_EQ(clock_script.net_file_at[1], "");  // 900 s: not yet
  EXPECT_EQ(clock_script.net_file_at[2], "");
  const std::string& periodic = clock_script.net_file_at[3];  // saved at the refresh after event 100
  ASSERT_GT(periodic.size(), 4u);
  EXPECT_EQ(file_learning_events(periodic), 100);
  EXPECT_EQ(file_learning_seconds(periodic), 901);
  for (int flag : clock_script.periodic_flag_seen) EXPECT_EQ(flag, 0);
  EXPECT_EQ(model.net.learning_seconds, 901);  // the clock stood still after the save
  EXPECT_TRUE(row_is(1, "Learning events completed: 150,  elapsed time: 000:15:01"));
  EXPECT_EQ(file_learning_seconds(read_file("prob.net")), 901);
}

// The retry box of a failed periodic save covers the histogram and puts its
// own key line up; once it is closed the learning screen is whole again.
TEST_F(LearnScreen, LearningScreenIsWholeAgainAfterAFailedPeriodicSave) {
  load_generated(20);
  use_scripted_clock();
  clock_script.readings = {0, 16400};  // 901 s at the first refresh
  clock_script.disk_full_at_call = 1;
  clock_script.disk_back_at_call = 2;
  clock_script.typed_at_call = 1;  // Esc gives up the periodic save at its retry box
  clock_script.typed = "\x1b";
  clock_script.esc_at_call = 2;
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  ASSERT_GE(clock_script.screen_at.size(), 3u);
  const std::string& going_on = clock_script.screen_at[2];  // the next refresh, learning on
  EXPECT_EQ(going_on.find("Disk errors detected"), std::string::npos) << going_on;
  EXPECT_EQ(going_on.find("Enter - retry"), std::string::npos) << going_on;
  EXPECT_NE(going_on.find("Esc - interrupt learning at the end of next learning event"), std::string::npos);
  EXPECT_NE(going_on.find("Error range         Count   Percent         Histogram"), std::string::npos) << going_on;
  EXPECT_NE(going_on.find("Learning events completed: 50,  elapsed time: 000:15:01"), std::string::npos) << going_on;
  EXPECT_NE(going_on.find("Input nodes: 2"), std::string::npos) << going_on;
}

TEST_F(LearnScreen, RunAcrossMidnightKeepsTheElapsedTime) {
  load_generated(20);
  use_scripted_clock();
  clock_script.readings = {1573000, 100};  // 140 ticks, 7.7 s
  clock_script.esc_at_call = 1;
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_seconds, 7);
  EXPECT_TRUE(row_is(1, "Learning events completed: 50,  elapsed time: 000:00:07"));
}

// Runs whose weights reach the edge of the fixed-point range: they are held
// there and learning goes on.
class AtTheEdge : public LearnScreen {
 protected:
  std::string first_file;
  // Learns one event, keeps that run's file, and sets up the scripted clock.
  void start(double threshold, int cases = 20) {
    load_generated(cases, 200, threshold);
    kb_script_text("\x1b");
    ASSERT_EQ(learn_cases(&summary_panel), 1);
    first_file = read_file("prob.net");
    use_scripted_clock();
  }
  // Hidden units at 0.5, every output driven far below its target: the
  // next event pushes the output bias weights past +128.
  void drive_outputs_up() {
    const int l0 = model.layer_units[0], l1 = model.layer_units[1], l2 = model.layer_units[2];
    for (int i = 0; i < l0 * l1; i++) model.net.weight[0][i] = model.net.weight_change[0][i] = 0.0f;
    for (int j = 0; j < l1; j++)
      for (int k = 1; k < l2; k++) {
        model.net.weight[1][j * l2 + k] = j == 0 ? 127.999f : -127.99f;
        model.net.weight_change[1][j * l2 + k] = 0.0f;
      }
  }
  // Hidden unit 1 silenced (net input -20) with its weights into the
  // outputs at 127.99 and a last change of 127: they are held at +128 for a
  // hundred events or so while the momentum dies away, and matter little.
  void hold_a_silent_unit() {
    const int l1 = model.layer_units[1], l2 = model.layer_units[2];
    for (int j = 0; j < model.layer_units[0]; j++) model.net.weight[0][j * l1 + 1] = j == 0 ? -20.0f : 0.0f;
    for (int k = 1; k < l2; k++) {
      model.net.weight[1][l2 + k] = 127.99f;
      model.net.weight_change[1][l2 + k] = 127.0f;
    }
  }
  // The output bias weights as the network file holds them.
  std::vector<float> file_bias_weights(const std::string& b) {
    const int l0 = le16(b, 0), l1 = le16(b, 2), l2 = le16(b, 4);
    std::vector<float> out;
    for (int k = 1; k < l2; k++) {
      const int32_t raw = le32(b, 6 + (size_t)l0 * (4 + 8 * l1) + 4 + 8 * (size_t)k);
      float v;
      memcpy(&v, &raw, sizeof v);
      out.push_back(v);
    }
    return out;
  }
  void expect_saved_and_learned() {
    EXPECT_FALSE(screen_shows("Network weights are out of bounds"));
    EXPECT_EQ(model.learned, 1);
    const std::string b = read_file("prob.net");
    EXPECT_NE(b, first_file);
    EXPECT_EQ(file_learning_events(b), model.net.learning_events);
  }
};

TEST_F(AtTheEdge, EscAfterTheFirstEventSavesTheHeldWeights) {
  start(0.0001);
  drive_outputs_up();
  kb_script_text("\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, 2);
  expect_saved_and_learned();
  // Held at +128 (the largest fixed-point value as a real); wrapped, they
  // would have become -128.
  for (float w : file_bias_weights(read_file("prob.net"))) EXPECT_EQ(w, 128.0f);
}

TEST_F(AtTheEdge, LearningGoesOnAndFinishesByItself) {
  start(0.01, 3);
  hold_a_silent_unit();
  clock_script.esc_at_call = 100;  // a safeguard: the run finishes long before
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_GT(model.net.learning_events, 50);
  EXPECT_LT(model.net.learning_events, 1000);
  EXPECT_TRUE(screen_shows("Learning finished; learning events completed:"));
  expect_saved_and_learned();
  ASSERT_GE(clock_script.held_weights_seen.size(), 2u);
  EXPECT_GT(clock_script.held_weights_seen[1], 0) << "weights held at the first refresh";
}

// A math error during a run ends it through the math-error box: nothing
// saved, learning forgotten.
class MathError : public LearnScreen {
 protected:
  std::string saved;
  void SetUp() override {
    LearnScreen::SetUp();
    load_generated(20);
    kb_script_text("\x1b");
    ASSERT_EQ(learn_cases(&summary_panel), 1);
    saved = read_file("prob.net");
    use_scripted_clock();
  }
  void expect_abandoned() {
    EXPECT_TRUE(screen_shows("Network weights are out of bounds and the"));
    EXPECT_TRUE(screen_shows(" model is not converging. Change learning"));
    EXPECT_TRUE(screen_shows(" rate, momentum, or number of hidden nodes"));
    EXPECT_TRUE(screen_shows(" and relearn. Learning will not be saved."));
    EXPECT_EQ(model.learned, 0);
    EXPECT_EQ(read_file("prob.net"), saved);
    EXPECT_EQ(segments.keep_cases_file_open, 0);
    EXPECT_EQ(learning_clock.pending_seconds, 0);
    EXPECT_EQ(math_errors_raised(), 0);
  }
};

TEST_F(MathError, FoundAtARefresh) {
  clock_script.math_error_at_call = 1;  // during the first refresh
  push_key(K_ESC);  // for the box: the push-back stack is not a typed key
  EXPECT_EQ(learn_cases(&summary_panel), 0);
  EXPECT_EQ(model.net.learning_events, 100);  // stopped at the next refresh
  expect_abandoned();

  // The next run starts from new weights.
  kb_script_text("\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, 1);
}

TEST_F(MathError, FoundWhenEscEndsTheRun) {
  clock_script.math_error_at_call = 0;  // at the start of the run
  kb_script_text("\x1b\x1b");  // interrupt, then the box
  EXPECT_EQ(learn_cases(&summary_panel), 0);
  EXPECT_EQ(model.net.learning_events, 2);
  expect_abandoned();
}

// A weight that is not a number (a damaged network file) cannot be learned
// from: the run ends through the same box.
TEST_F(MathError, WeightThatIsNotANumber) {
  model.net.weight[1][1] = std::nanf("");
  kb_script_text("\x1b\x1b");
  EXPECT_EQ(learn_cases(&summary_panel), 0);
  expect_abandoned();
  EXPECT_EQ(learning_out_of_range(), 0);
}

TEST_F(LearnScreen, FullDiskAtTheFinalSaveWarnsAndKeepsThePreviousFile) {
  load_generated(20);
  kb_script_text("\x1b");
  ASSERT_EQ(learn_cases(&summary_panel), 1);
  std::string before = read_file("prob.net");
  pf_fault_at(1, ENOSPC, 1);
  kb_script_text("\x1b\x1b\x1b");  // interrupt, give up the retry box, close the warning
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  pf_fault_clear();
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_TRUE(screen_shows("The learning was not properly written on the"));
  EXPECT_TRUE(screen_shows(" network file. To rewrite, learn again for a"));
  EXPECT_EQ(read_file("prob.net"), before);
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(model.net.learning_events, 2);
  std::vector<std::string> names = list_directory();
  EXPECT_EQ(names, (std::vector<std::string>{"prob.chr", "prob.fig", "prob.net"}));
}

// --- Oversize files -------------------------------------------------------------------

// 1,000 cases, 40 in memory: refreshes every 40 events, and learning ends
// only after more than 1,000 events of refreshes at which every position
// was learned (a threshold of 3.0 learns every presented case).
TEST_F(LearnScreen, OversizeFileFinishesAfterMoreAllLearnedEventsThanItHasCases) {
  load_generated(1000, 40, 3.0);
  ASSERT_EQ(model.cases.oversize, 1);
  use_scripted_clock();
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  ASSERT_GE(clock_script.events_seen.size(), 3u);
  EXPECT_EQ(clock_script.events_seen[1], 40);
  EXPECT_EQ(clock_script.events_seen[2], 80);
  EXPECT_EQ(model.net.learning_events, 1040);
  EXPECT_TRUE(row_is(1, "Learning finished; learning events completed: 1040"));
  EXPECT_EQ(segments.cases_file_open, 0);
  EXPECT_EQ(segments.keep_cases_file_open, 0);
  EXPECT_EQ(model.learned, 1);
}

TEST_F(LearnScreen, OversizeStatusLineShowsTheCase) {
  load_generated(250, 100);
  use_scripted_clock();
  clock_script.esc_at_call = 5;  // after event 250: the third segment presented
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, 250);
  EXPECT_TRUE(row_is(1, "Learning events completed: 250,  case: 250"));
}

TEST_F(LearnScreen, CharacteristicsFileRemovedDuringAnOversizeRun) {
  load_generated(250, 100);
  use_scripted_clock();
  clock_script.unlink_at_call = 1;
  push_key(K_ESC);  // for the box
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_TRUE(screen_shows("No characteristics file was found:"));
  EXPECT_EQ(model.net.learning_events, 100);
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(file_learning_events(read_file("prob.net")), 100);
}

TEST_F(LearnScreen, CharacteristicsFileEmptiedWhileAnOversizeRunHoldsItOpen) {
  load_generated(250, 100);
  use_scripted_clock();
  clock_script.truncate_at_call = 3;  // at event 150; the file is open since event 100
  push_key(K_ESC);
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  // The file now holds fewer cases than its count line says: the next read
  // refuses it, and the run ends there with what it learned saved.
  EXPECT_TRUE(screen_shows("Not enough data found in characteristics file:"));
  // The reader may still hold the third segment in its buffer: the run ends
  // at the first read that meets the emptied file.
  EXPECT_TRUE(model.net.learning_events == 200 || model.net.learning_events == 250) << model.net.learning_events;
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(segments.cases_file_open, 0);
  EXPECT_EQ(file_learning_events(read_file("prob.net")), model.net.learning_events);
}

// --- The segment spill ------------------------------------------------------------------

// What runs over an oversize file leave: the network file without its
// learning time, the segment in memory and where the next one starts.
struct OversizeOutcome {
  std::string net;
  std::vector<CaseValue> rows;
  uint32_t segment_first = 0;
  int16_t case_count = 0, last_segment_count = 0;
  int64_t next_segment_position = 0;
};

enum SpillVariant { TEXT_ONLY, SPILL, WRITE_FAILS, READ_FAILS, SECOND_READ_FAILS, NO_FIXED_COPY };

// Loads `p` afresh and learns in runs that end after each event count of
// `stops` in turn (each continues the network of the one before).
OversizeOutcome learn_oversize(const TestProblem& p, const std::vector<int32_t>& stops, SpillVariant variant,
                               long* taken) {
  unlink("prob.net");
  write_problem(p);
  kb_script_text("\x1b\x1b");  // the oversize notice; no network file yet
  EXPECT_EQ(load_test_problem("prob"), 1);
  EXPECT_EQ(model.cases.oversize, 1);
  random_reset();  // the same new weights and draws every time
  use_scripted_clock();
  const LearningHooks hooks = {};
  for (int32_t stop : stops) {
    EXPECT_EQ(learnable_definitions(), 1);
    EXPECT_EQ(prepare_learning_network(), 1);
    // Scratch calls: 1 opens, then writes and reads of blocks of slots.
    if (variant == TEXT_ONLY) scratch_fault_at(1, 1);
    if (variant == WRITE_FAILS) scratch_fault_at(2, 0);
    if (variant == READ_FAILS) scratch_fault_at(3, 0);
    if (variant == SECOND_READ_FAILS) scratch_fault_at(5, 0);
    if (variant == NO_FIXED_COPY) heap_fail_at(1, 0);  // begin_learning's segment copy
    EXPECT_EQ(run_learning(hooks, LearningLimits{stop, nullptr, 0}), LEARNING_STOPPED);
    scratch_fault_clear();
    heap_fail_clear();
    EXPECT_EQ(model.net.learning_events, stop);
  }
  *taken = segment_spill_taken();
  const CaseStore& cs = model.cases;
  OversizeOutcome o;
  const std::string net = read_file("prob.net");
  o.net = net.substr(0, net.size() - 4);
  const int values = model.layer_units[0] - 1 + model.layer_units[2] - 1;
  for (int c = 0; c < cs.case_count; c++) o.rows.insert(o.rows.end(), case_row(c), case_row(c) + values);
  o.segment_first = cs.segment_first;
  o.case_count = cs.case_count;
  o.last_segment_count = segments.last_segment_count;
  o.next_segment_position = segments.next_segment_position;
  return o;
}

// Later passes over an oversize file take its segments back from the
// spill: the network and the segment left in memory must be those of
// reading the text at every pass, also when the spill fails at any point
// (it is given up, or that segment is read from the text) or the segments
// have no fixed-point copy. Segment sizes that do not divide the case
// count, random presentation, runs that begin in the middle of the file,
// slots that need several blocks and slots larger than a block.
TEST_F(LearnScreen, SegmentSpillLearnsWhatReadingTheTextLearns) {
  struct Shape {
    int cases, max_cases, inputs, presentation;
    std::vector<int32_t> stops;
  } shapes[] = {
      {250, 100, 2, 0, {1100}},
      {250, 100, 2, 1, {1100}},
      {230, 40, 2, 0, {130, 1500}},
      {203, 60, 3, 1, {90, 1400}},
      {1000, 100, 30, 0, {2500}},
      {2500, 1000, 30, 1, {1500, 6000}},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.cases) + " cases, " + std::to_string(s.max_cases) + " in memory");
    TestProblem p;
    p.max_cases = s.max_cases;
    p.inputs = s.inputs;
    p.presentation = s.presentation;
    fill_cases(p, s.cases);
    long taken = 0;
    const OversizeOutcome text = learn_oversize(p, s.stops, TEXT_ONLY, &taken);
    EXPECT_EQ(taken, 0);
    ASSERT_GT(text.net.size(), 0u);
    for (SpillVariant v : {SPILL, WRITE_FAILS, READ_FAILS, SECOND_READ_FAILS, NO_FIXED_COPY}) {
      if (is_binary && v == NO_FIXED_COPY) continue;  // binary events read the rows themselves
      SCOPED_TRACE("variant " + std::to_string(v));
      const OversizeOutcome o = learn_oversize(p, s.stops, v, &taken);
      EXPECT_TRUE(o.net == text.net);
      EXPECT_TRUE(o.rows == text.rows);
      EXPECT_EQ(o.segment_first, text.segment_first);
      EXPECT_EQ(o.case_count, text.case_count);
      EXPECT_EQ(o.last_segment_count, text.last_segment_count);
      EXPECT_EQ(o.next_segment_position, text.next_segment_position);
      if (v == SPILL || v == NO_FIXED_COPY) {
        EXPECT_GT(taken, 0);
      }
    }
  }
}

// --- Values at the limits -------------------------------------------------------------

TEST_F(LearnScreen, CaseValuesAtTheRangeLimitsLearnWithoutFault) {
  if constexpr (is_binary) GTEST_SKIP() << "binary values are 0 or 1";
  TestProblem p;
  // The largest 32-bit real not above 1e35 is 9.99999968e34.
  p.input_min = -9.99999e34;
  p.input_max = 9.99999e34;
  p.cases = {{9.99999e34, -9.99999e34, 1}, {-9.99999e34, 1e-35, 0}, {0, 9.99999e34, 1}, {-1e-35, 0, 0}};
  write_problem(p);
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem("prob"), 1);
  use_scripted_clock();
  clock_script.esc_at_call = 2;
  EXPECT_EQ(learn_cases(&summary_panel), 1);
  EXPECT_EQ(model.net.learning_events, 100);
  EXPECT_FALSE(screen_shows("Network weights are out of bounds"));
  for (int i = 0; i < 4; i++) EXPECT_LT(model.net.case_error[i], 3.0f);
}

}  // namespace
