// The network file: its layout byte for byte, the optional trailer, reading
// into other layer sizes, the periodic save from fixed point, and the boxes
// of every failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/learning.h"
#include "files/file_services.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "files/network_file.h"
#include "engine_support.h"
#include "problem/config.h"
#include "files_support.h"
#include "platform/pfile.h"
#include "platform/random.h"
#include "velnor_test.h"

using engine_test::le16;
using engine_test::le32;
using engine_test::le_real;
using files_test::has;
using files_test::screen_after;
using files_test::screen_if_box;

namespace {

// Fixture for saving and loading the network through the global model, config and files state.
// SetUp and TearDown both reset that state, so nothing set by one test, such as show_warnings or
// periodic_save, reaches the next. A typical test calls problem() to fill the Network with known
// values, saves it, changes the file or the model, and loads it again.
class NetworkFile : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    build_activation_table();
  }
  void TearDown() override { reset_program_state(); }
  TempDir dir;

  // Two inputs, `hidden` hidden nodes, one output, `cases` cases; every item
  // of the Network a distinct value (weights into bias units 0).
  void problem(int hidden, int cases) {
    // A second call within one test starts from a clean state too; the refusal test relies on this
    // to change from 5 to 3 hidden nodes.
    reset_program_state();
    engine_test::Problem p;
    p.inputs = 2;
    p.hidden = hidden;
    p.outputs = 1;
    engine_test::make_problem(p);
    engine_test::add_random_cases(cases, 4);
    Network& net = model.net;
    for (int l = 0; l < 2; l++) {
      const int rows = model.layer_units[l], units = model.layer_units[l + 1];
      for (int j = 0; j < rows; j++) {
        // Unit 0 of each layer is the bias and holds 1. The layer number is added so that the two
        // layers differ: activation[1][2] is 0.125 * 2 + 1 = 1.25.
        net.activation[l][j] = j == 0 ? 1.0f : 0.125f * (float)j + (float)l;
        for (int k = 0; k < units; k++) {
          // Row j is the source unit and k the destination, so a row is as wide as the next layer.
          // With units = 2, the weight from unit 2 to unit 1 of layer 1 is at index 5 and is 0.05
          // + 1 = 1.05.
          net.weight[l][j * units + k] = k == 0 ? 0.0f : 0.01f * (float)(j * units + k) + (float)l;
          // Changes are negative and nonzero even for k = 0, so a weight and its change read in
          // swapped order cannot compare equal.
          net.weight_change[l][j * units + k] = -0.001f * (float)(j * units + k + 1) - (float)l;
        }
      }
    }
    for (int i = 0; i < cases; i++) net.case_error[i] = 0.5f + (float)i;
    net.learning_events = 123456;
    net.learning_seconds = 7890;
  }

  // For loads expected to succeed without a box; tests that expect one call load_network through
  // the screen helpers, which supply the keys.
  static int load() {
    return load_network();
  }
};

}  // namespace

TEST_F(NetworkFile, SizeFormula) {
  // Sizes 6, input rows 3 * (4 + 4 * 8) = 108, hidden rows 4 * (4 + 2 * 8) = 80, event count 4,
  // case count 2, errors 4 * 4 = 16, trailer 8: together 224. Two more cases add 8 bytes.
  EXPECT_EQ(network_file_size(3, 4, 2, 4), 224);
  EXPECT_EQ(network_file_size(3, 4, 2, 6), 232);
  EXPECT_EQ(network_file_size(4, 5, 2, 8), 328);
}

// L0 = 3, L1 = 4, L2 = 2, four cases: 224 bytes, every field in its place.
TEST_F(NetworkFile, LayoutByteForByte) {
  problem(3, 4);
  ASSERT_EQ(save_network(), 1);
  const std::string b = read_file("engine.net");
  ASSERT_EQ(b.size(), 224u);
  EXPECT_EQ(le16(b, 0), 3);
  EXPECT_EQ(le16(b, 2), 4);
  EXPECT_EQ(le16(b, 4), 2);
  // The three 16-bit layer sizes, bias units included, take the first six bytes.
  size_t at = 6;
  const Network& net = model.net;
  // Each source unit is stored as its activation followed by a weight and change pair for every
  // destination. Only layers 0 and 1 are sources, so the output activations are not in the file.
  for (int l = 0; l < 2; l++) {
    const int rows = model.layer_units[l], units = model.layer_units[l + 1];
    for (int j = 0; j < rows; j++) {
      EXPECT_EQ(le_real(b, at), net.activation[l][j]) << "activation " << l << " " << j;
      at += 4;
      for (int k = 0; k < units; k++) {
        EXPECT_EQ(le_real(b, at), net.weight[l][j * units + k]) << "weight " << l << " " << j << " " << k;
        EXPECT_EQ(le_real(b, at + 4), net.weight_change[l][j * units + k]);
        at += 8;
      }
    }
  }
  // The counters begin at 6 + 108 + 80 = 194. The four case errors then start at 200, the marker
  // is at 216 and the learning time at 220.
  EXPECT_EQ(at, 6u + 3 * (4 + 8 * 4) + 4 * (4 + 8 * 2));
  EXPECT_EQ(le32(b, at), 123456);
  EXPECT_EQ(le16(b, at + 4), 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(le_real(b, at + 6 + 4 * i), 0.5f + (float)i);
  EXPECT_EQ(le32(b, at + 22), 1239321);
  EXPECT_EQ(le32(b, at + 26), 7890);
  // The marker again as raw bytes, which fixes the little-endian order independently of the le32
  // helper: 1239321 is 0x0012E919.
  EXPECT_EQ(b.substr(at + 22, 4), std::string("\x19\xE9\x12\x00", 4));
}

TEST_F(NetworkFile, RoundTrip) {
  problem(3, 4);
  ASSERT_EQ(save_network(), 1);
  const std::vector<float> saved = engine_test::network_reals();
  // The arrays are released and allocated anew, so the comparison below does not simply read the
  // buffers that were saved.
  free_model(2);
  allocate_model(2);
  // Cleared so that the last check shows that load itself sets allocated_units to the layer sizes.
  model.allocated_units[0] = model.allocated_units[1] = model.allocated_units[2] = 0;
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(engine_test::network_reals(), saved);
  EXPECT_EQ(model.net.learning_events, 123456);
  EXPECT_EQ(model.net.learning_seconds, 7890);
  EXPECT_EQ(model.net.activation[1][2], 0.25f + 1.0f);
  // The output bias activation is not stored in the file, yet must be 1 after a load.
  EXPECT_EQ(model.net.activation[2][0], 1.0f);
  for (int l = 0; l < 3; l++) EXPECT_EQ(model.allocated_units[l], model.layer_units[l]);
}

// The trailer is optional: without it, or with another marker, the file is
// accepted with a learning time of 0 and no message.
TEST_F(NetworkFile, OptionalTrailer) {
  problem(3, 4);
  ASSERT_EQ(save_network(), 1);
  const std::string whole = read_file("engine.net");
  // The cuts leave no trailer, a marker without its time, and three bytes of a marker. The last
  // variant changes the marker's low byte from 0x19 to 0x18 but keeps the time 7890, so the time
  // must be ignored because of the marker alone.
  for (const std::string& variant : {whole.substr(0, 216), whole.substr(0, 220), whole.substr(0, 219),
                                     whole.substr(0, 216) + std::string("\x18\xE9\x12\x00", 4) + whole.substr(220)}) {
    write_file("engine.net", variant);
    // A stale value, so the 0 expected below has to be written by the load.
    model.net.learning_seconds = 55;
    int result, boxed;
    screen_if_box("\x1b", [] { return load_network(); }, &result, &boxed);
    EXPECT_EQ(result, 1) << variant.size();
    EXPECT_FALSE(boxed);
    EXPECT_EQ(model.net.learning_seconds, 0);
    EXPECT_EQ(model.learned, 1);
  }
}

// A file written with 3 hidden nodes read while the setting gives 5: the first
// columns and rows come from the file, the new units get narrow draws.
TEST_F(NetworkFile, SmallerHiddenLayerGrows) {
  problem(3, 4);
  ASSERT_EQ(save_network(), 1);
  const std::vector<float> w0(model.net.weight[0], model.net.weight[0] + 3 * 4);
  const std::vector<float> w1(model.net.weight[1], model.net.weight[1] + 4 * 2);
  // Five hidden nodes plus the bias unit make the 6 units checked below.
  config.factor_table[FACTOR_HIDDEN_NODES] = 5;
  compute_hidden_units();
  ASSERT_EQ(model.layer_units[1], 6);
  free_model(2);
  allocate_model(2);
  // The generator is reset before the load and again before the checks, so narrow_draw() repeats
  // the sequence the load consumed.
  random_reset();
  ASSERT_EQ(load(), 1);
  const Network& net = model.net;
  // Input rows widen from 4 to 6 columns, so values move: row 1, column 2 is index 6 in the saved
  // copy but index 8 in memory.
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 4; k++) EXPECT_EQ(net.weight[0][j * 6 + k], w0[j * 4 + k]);
  // The hidden rows keep their width of 2, so the 4 * 2 old weights stay at the same indexes and
  // new rows follow them.
  for (int i = 0; i < 8; i++) EXPECT_EQ(net.weight[1][i], w1[i]);
  random_reset();
  // The order of draws is part of what is tested: for each new unit first its three incoming
  // weights, then its weight to output unit 1. That makes 4 draws per unit and 8 in all; another
  // order would give other weights.
  for (int u = 4; u < 6; u++) {
    for (int j = 0; j < 3; j++) {  // the input bias row included
      EXPECT_EQ(net.weight[0][j * 6 + u], (float)narrow_draw()) << u << " " << j;
      EXPECT_EQ(net.weight_change[0][j * 6 + u], 0.0f);
    }
    // The weight into the output bias unit is 0 and uses up no draw.
    EXPECT_EQ(net.weight[1][u * 2 + 0], 0.0f);
    EXPECT_EQ(net.weight[1][u * 2 + 1], (float)narrow_draw());
    EXPECT_EQ(net.activation[1][u], 0.0f);
  }
  EXPECT_EQ(model.learned, 1);
  EXPECT_EQ(model.allocated_units[1], 6);
}

TEST_F(NetworkFile, LargerHiddenLayerOrOtherSizesAreRefused) {
  problem(5, 4);
  ASSERT_EQ(save_network(), 1);
  // The name counts the bias unit: 5 hidden nodes give 6 units, more than the 4 units of the
  // problem set up next.
  const std::string six_hidden = read_file("engine.net");
  problem(3, 4);
  int result = -1;
  std::string screen = screen_after("\x1b", [] { return load_network(); }, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(model.learned, 0);
  EXPECT_TRUE(has(screen, "The number of definitions or hidden nodes has"));
  EXPECT_TRUE(has(screen, "changed since the network file was written."));
  EXPECT_TRUE(has(screen, "Characteristics will have to be relearned before"));
  EXPECT_TRUE(has(screen, "classifications can be made."));
  // Other input or output sizes, and a hidden size below one unit.
  for (int field : {0, 4, 2}) {
    std::string other = six_hidden;
    other[field] = field == 2 ? 0 : 7;
    // The sizes are two bytes each, at offsets 0, 2 and 4. Both bytes of the hidden size are
    // cleared to make it 0.
    if (field == 2) other[3] = 0;
    write_file("engine.net", other);
    screen = screen_after("\x1b", [] { return load_network(); }, &result);
    EXPECT_EQ(result, 0) << field;
    EXPECT_TRUE(has(screen, "The number of definitions or hidden nodes has")) << field;
  }
}

TEST_F(NetworkFile, TruncatedInsideTheWeights) {
  problem(3, 4);
  ASSERT_EQ(save_network(), 1);
  // Input rows are 36 bytes and start at 6, 42 and 78, so byte 100 falls in the middle of a weight
  // in the third row.
  write_file("engine.net", read_file("engine.net").substr(0, 100));
  int result = -1;
  std::string screen = screen_after("\x1b", [] { return load_network(); }, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(model.learned, 0);
  EXPECT_TRUE(has(screen, "Disk errors detected reading network file: "));
  EXPECT_TRUE(has(screen, "engine.net"));
  EXPECT_TRUE(has(screen, "Characteristics will have to be relearned"));
  EXPECT_TRUE(has(screen, "before classifications can be made."));
  screen_after("\r\x1b", [] { return load_network(); }, &result);  // Enter reads again
  EXPECT_EQ(result, 0);
  for (size_t size : {size_t(0), size_t(1), size_t(5), size_t(203)}) {  // cut in the sizes, in the counts
    write_file("engine.net", std::string(224, '\0').substr(0, size));
    screen = screen_after("\x1b", [] { return load_network(); }, &result);
    EXPECT_EQ(result, 0) << size;
  }
}

// Written with 10 cases, read when 8 remain: 8 errors read, 2 skipped, the
// learning time still found.
TEST_F(NetworkFile, FewerCasesThanTheFileHolds) {
  problem(3, 10);
  ASSERT_EQ(save_network(), 1);
  // Only the case count drops; the file still holds 10 errors, 8.5 and 9.5 being the last two.
  model.cases.case_count = 8;
  free_model(2);
  allocate_model(2);
  ASSERT_EQ(load(), 1);
  for (int i = 0; i < 8; i++) EXPECT_EQ(model.net.case_error[i], 0.5f + (float)i);
  // These two slots do not receive the file's values; they hold 3.0.
  EXPECT_EQ(model.net.case_error[8], 3.0f);
  EXPECT_EQ(model.net.case_error[9], 3.0f);
  EXPECT_EQ(model.net.learning_seconds, 7890);
}

TEST_F(NetworkFile, MissingFile) {
  problem(3, 4);
  int result = -1;
  std::string screen = screen_after("\x1b", [] { return load_network(); }, &result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(has(screen, "No network file was found for this problem: "));
  EXPECT_TRUE(has(screen, "One will be created. Characteristics will have"));
  EXPECT_TRUE(has(screen, "to be learned before classifications can be made."));
  // With warnings off the load still returns 0, but no box appears.
  files.show_warnings = 0;
  int boxed;
  screen_if_box("\x1b", [] { return load_network(); }, &result, &boxed);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(boxed);
}

// The periodic save writes the fixed-point form as reals (value / 2^24); the
// counters are plain integers.
TEST_F(NetworkFile, PeriodicSaveConvertsTheFixedPointForm) {
  problem(3, 4);
  random_reset();
  init_network();
  begin_learning();
  for (int i = 0; i < 7; i++) learning_event();
  model.net.learning_seconds = 901;
  model.periodic_save = 1;
  ASSERT_EQ(save_network(), 1);
  model.periodic_save = 0;
  const std::string during = read_file("engine.net");
  const FixedNetwork& fx = model.net.fx;
  EXPECT_EQ(le_real(during, 6 + 4), 0.0f);  // weight[0][0][0]
  // The fixed-point weights are indexed by destination first, then source, the reverse of the
  // file's order. Here destination 1, source 0 is the second pair of the first row.
  EXPECT_EQ(le_real(during, 6 + 4 + 8), fixed_to_real(fx.weight[0][1 * fx.stride[0] + 0]));  // into hidden unit 1
  const size_t second_input = 6 + (4 + 8 * 4);
  EXPECT_EQ(le_real(during, second_input), fixed_to_real(fx.activation[0][1]));
  // Skipping the activation, two pairs and one weight in the row of input 1 leads to the change of
  // its weight into hidden unit 2.
  EXPECT_EQ(le_real(during, second_input + 4 + 8 * 2 + 4), fixed_to_real(fx.weight_change[0][2 * fx.stride[0] + 1]));
  const size_t counters = 6 + 3 * (4 + 8 * 4) + 4 * (4 + 8 * 2);
  // Seven, not 123456 + 7: the count set by problem() does not carry over into the new learning
  // run.
  EXPECT_EQ(le32(during, counters), 7);
  EXPECT_EQ(le_real(during, counters + 6), case_error_value(0, 1));
  EXPECT_EQ(le32(during, counters + 26), 901);
  // Ends the fixed-point phase, so the second save writes the converted reals.
  end_learning();
  ASSERT_EQ(save_network(), 1);
  const std::string after = read_file("engine.net");
  // The same weights; the activations are reset by the conversion back.
  EXPECT_EQ(after.substr(second_input + 4, 8 * 4), during.substr(second_input + 4, 8 * 4));
  EXPECT_EQ(le_real(after, second_input), 0.0f);
}

// Every system call of a save failing in turn: the box, result 0, the
// previous file untouched and no temporary file left; Enter after a single
// failure writes the file.
TEST_F(NetworkFile, SaveFailures) {
  problem(3, 4);
  write_file("engine.net", "previous");
  // Taken with engine.net already present, so other_files reports only what a failed save leaves
  // behind.
  const std::vector<std::string> keep = list_directory(".");
  std::string expected;
  // The failing call moves one further each round until the save finishes without reaching the
  // fault, which ends the loop.
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    write_file("engine.net", "previous");
    pf_fault_at(n, EIO, 1);
    int result, boxed;
    std::string screen = screen_if_box("\x1b", [] { return save_network(); }, &result, &boxed);
    // Read before pf_fault_clear, while the fault is still set.
    const int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) {
      EXPECT_EQ(result, 1);
      expected = read_file("engine.net");
      break;
    }
    if (!boxed) {  // the file was in place before the call that failed
      EXPECT_EQ(result, 1);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(has(screen, "Disk errors detected writing out network file:"));
    EXPECT_EQ(read_file("engine.net"), "previous");
    EXPECT_EQ(files_test::other_files(keep), std::vector<std::string>{});
    write_file("engine.net", "previous");
    // Here only call n fails, so the retry after Enter can succeed.
    pf_fault_at(n, EIO, 0);
    screen_after("\r", [] { return save_network(); }, &result);
    pf_fault_clear();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file("engine.net").size(), 224u);
    ASSERT_LT(n, 50);
  }
  EXPECT_EQ(expected.size(), 224u);
}

TEST_F(NetworkFile, CannotBeCreatedOrWritten) {
  problem(3, 4);
  int result = -1;
  pf_fault_at(1, EACCES, 0);  // the open: not a device error
  std::string screen = screen_after("\x1b", [] { return save_network(); }, &result);
  pf_fault_clear();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(has(screen, "Network file cannot be created to save network: "));
  EXPECT_TRUE(has(screen, "Check if there is space on the disk"));
  // Call 1 is the open tested above, so the loop starts with the calls after it. EACCES instead of
  // EIO selects the box about writing rather than the one about disk errors.
  for (long n = 2; n < 12; n++) {
    pf_fault_at(n, EACCES, 1);
    int boxed;
    screen = screen_if_box("\x1b", [] { return save_network(); }, &result, &boxed);
    const int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) break;
    if (!boxed) continue;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(has(screen, "Network file cannot be written to save network: ")) << n;
  }
}
