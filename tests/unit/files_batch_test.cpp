// The classification run over a file, in process: output format, the
// token rules of the fast path against read_token's, line ends, and the
// failures with their boxes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/forward.h"
#include "files/config.h"
#include "files/file_services.h"
#include "problem/model.h"
#include "files/batch.h"
#include "files/value_scan.h"
#include "problem/config.h"
#include "files_support.h"
#include "fixture_problems.h"
#include "platform/keyboard.h"
#include "platform/pfile.h"
#include "shell/entry.h"
#include "shell/state.h"
#include "variant/variant.h"
#include "velnor_test.h"

namespace {

std::string without_last4(const std::string& s) { return s.substr(0, s.size() < 4 ? 0 : s.size() - 4); }

// Loads problem `name` (its network learned) as a batch run does, with the
// boxes drawn on the headless screen instead of ending the test.
void load_for_batch(const char* name) {
  reset_program_state();
  std::strcpy(config.problem_name, name);
  ASSERT_EQ(load_problem(), 1);
  ASSERT_EQ(model.learned, 1);
}

TEST(FilesBatchGolden, LearnedFixtureGivesTheGoldenNetworkAndOutput) {
  TempDir dir;
  const char* name = is_binary ? "vote" : "alarm";
  const char* sha = is_binary ? "6383bbb590b5e5847818891faacde085318f23d050f3cb26c233a7293d30aa3d"
                              : "61e1e6c899d137a1c6ce18d2c0096325026f682377831387099207ae980b493c";
  copy_golden(std::string(name) + ".fig");
  copy_golden(std::string(name) + ".chr");
  copy_golden(std::string(name) + ".in");
  long events = learn_fixture_problem(name);
  EXPECT_EQ(events, is_binary ? 4700 : 300);
  EXPECT_EQ(sha256_hex(without_last4(read_file(std::string(name) + ".net"))), sha);
  load_for_batch(name);
  EXPECT_EQ(run_batch_classification(".in", ".prn"), 1);
  EXPECT_EQ(read_file(std::string(name) + ".prn"), read_file(std::string(VELNOR_GOLDEN_DIR) + "/" + name + ".prn"));
}

// The e2e tests make the network files of binary fixtures with the analog
// engine through an analog twin: a network of the binary problem's sizes.
TEST(FilesBatchGolden, AnalogTwinOfBinaryProblemLearnsANetworkOfItsSizes) {
  if (is_binary) GTEST_SKIP() << "the twin is for the analog test programs";
  TempDir dir;
  copy_golden("vote.fig");
  copy_golden("vote.chr");
  long events = learn_fixture_problem("vote");
  EXPECT_GT(events, 0);
  EXPECT_LT(events, 200000);  // learned before the limit
  EXPECT_EQ(read_file("vote.net").size(), 328u);
  EXPECT_FALSE(file_exists("fxtwin.fig"));
  EXPECT_FALSE(file_exists("fxtwin.chr"));
}

TEST(FilesBatchFormat, Fixed6IsPrintfsPercentF) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.0078125f, -0.0078125f, 0.5e-6f, 1.5e-6f, 2.5e-6f,
                               0.0000005f, 123.4567f, 1e-45f, -1e-45f, 1e-7f, -1e-7f, 9.1e12f, 9.3e12f, -9.3e12f,
                               3.4028235e38f, -3.4028235e38f, 16777216.0f, 0.1f, 0.9f, 0.999999f, 0.9999995f};
  std::mt19937 random(9);
  for (int i = 0; i < 200000; i++) {
    uint32_t bits = (uint32_t)random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
    values.push_back((float)((double)(random() % 2000000001) / 1000000.0 - 1000.0));
    values.push_back((float)random() / 4294967296.0f);
  }
  // Every tie of six decimals a 32-bit real can hold in [0, 1): k/10^6 + 1/(2*10^6) dyadic.
  for (int k = 0; k < 64; k++) values.push_back((float)((2 * k + 1) * 15625) / 2000000.0f);
  for (float v : values) {
    char mine[64], theirs[64];
    char* end = put_fixed6(mine, mine + sizeof mine, v);
    *end = '\0';
    std::snprintf(theirs, sizeof theirs, "%f", (double)v);
    ASSERT_STREQ(mine, theirs) << v;
  }
}

// plain_token on `text` as the last token of a line (a line feed after
// it). Returns the length of the token taken, -1 for none.
long plain_in_line(const std::string& text, double* v) {
  char line[128];
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\n';
  const char* stop = plain_token(line, line + text.size(), v);
  return stop ? stop - line : -1;
}

// The one-pass conversion of plain decimals gives strtod's double to the
// last bit, and declines every token outside its form (the general path
// converts those).
TEST(FilesBatchFormat, PlainTokensConvertAsStrtod) {
  struct Token {
    const char* text;
    bool plain;
  } table[] = {
      {"0.1234", true}, {"-0.5", true}, {"+12.75", true}, {"1.", true}, {".5", true}, {"-.25", true}, {"-0", true},
      {"+0.000", true}, {"0.999999999999999", true}, {"0.99999999999999999", false}, {"9007199254740992", true}, {"123456789012345678", false},
      {"9007199254740993", false}, {"1234567890123456789", false}, {"0.00000000000001234", true},
      {"0.00000000000000001234", false}, {"0.0000000000000000000001", false}, {"1e5", false}, {"2.5E-3", false}, {"+-1", false}, {"-+1", false},
      {"++1", false}, {".", false}, {"-", false}, {"+", false}, {"1.5.3", false}, {"12abc", false}, {"1,5", false},
      {"0x10", false}, {"inf", false}, {"nan", false}, {"5\r", false},
      {"1234567", true}, {"12345678", true}, {"123456789", true}, {"0.1234567", true}, {"0.12345678", true},
      {"1234567.1234567", true}, {"-9999999.9999999", true}, {"12345678.5", true}, {"0.123456789012", true},
      {"7.", true}, {"-0.000001", true}, {"99999999999999999.9", false}, {"1234567.x", false}, {"1234567:", false},
  };
  for (const Token& t : table) {
    SCOPED_TRACE(t.text);
    double v = -1;
    const long taken = plain_in_line(t.text, &v);
    ASSERT_EQ(taken >= 0, t.plain);
    if (taken < 0) continue;
    EXPECT_EQ(taken, (long)std::strlen(t.text));
    double expect = std::strtod(t.text, nullptr);
    EXPECT_EQ(std::memcmp(&v, &expect, sizeof v), 0) << v << " " << expect;  // -0 stays -0
  }
  // A blank or a tab ends the token; any other byte makes it no plain one.
  const char* followed[] = {"7.5 x", "7.5\tx", "7.5x", "7.5\0"};
  double v;
  EXPECT_EQ(plain_token(followed[0], followed[0] + 5, &v), followed[0] + 3);
  EXPECT_EQ(plain_token(followed[1], followed[1] + 5, &v), followed[1] + 3);
  EXPECT_EQ(plain_token(followed[2], followed[2] + 4, &v), nullptr);
  EXPECT_EQ(plain_token(followed[3], followed[3] + 4, &v), nullptr);
  // Random plain decimals of every length the form allows, rounding cases included.
  std::mt19937_64 random(17);
  for (int k = 0; k < 200000; k++) {
    int whole = (int)(random() % 9), decimals = (int)(random() % (16 - whole));  // below 10^15
    std::string text = random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
    for (int i = 0; i < whole; i++) text += (char)('0' + random() % 10);
    text += ".";
    for (int i = 0; i < decimals; i++) text += (char)('0' + random() % 10);
    if (whole + decimals == 0) continue;
    double expect = std::strtod(text.c_str(), nullptr), mine;
    ASSERT_EQ(plain_in_line(text, &mine), (long)text.size()) << text;
    ASSERT_EQ(std::memcmp(&mine, &expect, sizeof mine), 0) << text;
  }
}

// --- A learned problem of each program --------------------------------------

const std::string dashes(60, '-');

// analog: outputs over wide and narrow ranges, so that the "%f " output
// meets large, small and negative numbers.
const std::string wide_fig = "analog\n2 0 2 \n80 100 4 2 0.500000 0.600000 0.900000 0.010000 0\n"
                             "0 100\nA\n-50 50\nB\n0 0\n" + dashes + "\n-1000000 1000000\nBig\n0 0.001\nSmall\n";
const std::string wide_chr = "4\n0 -50 \n-1000000 0 \n100 50 \n1000000 0.001 \n30 0 \n250000 0.0002 \n70 -20 \n-5 0.0009 \n";

class FilesBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (is_binary) {
      copy_golden("vote.fig");
      copy_golden("vote.chr");
      ASSERT_GT(learn_fixture_problem("vote"), 0);
      name = "vote";
      inputs = 3;
    } else {
      write_file("wide.fig", wide_fig);
      write_file("wide.chr", wide_chr);
      ASSERT_GT(learn_fixture_problem("wide", 500), 0);
      name = "wide";
      inputs = 2;
    }
    load_for_batch(name.c_str());
  }
  // Runs the classification of `text`; returns the screen afterwards.
  std::string run(const std::string& text, const char* keys, int* r) {
    write_file(name + ".in", text);
    return files_test::screen_after(keys, [] { return run_batch_classification(".in", ".prn"); }, r);
  }
  std::string output() { return read_file(name + ".prn"); }
  // Runs the classification of the input file with call n of the file
  // layer failing with EIO (persistent: and every call after it), Esc for
  // a box; returns the screen, *boxed when a box came up, *hit when the
  // fault was reached.
  std::string run_with_fault(long n, int persistent, int* r, int* boxed, int* hit) {
    std::remove((name + ".prn").c_str());
    pf_fault_at(n, EIO, persistent);
    std::string screen = files_test::screen_if_box(
        "\x1b", [] { return run_batch_classification(".in", ".prn"); }, r, boxed);
    *hit = pf_fault_hit();
    pf_fault_clear();
    return screen;
  }
  TempDir dir;
  std::string name;
  int inputs = 0;
};

// The output line of one case whose values are already stored, as printf
// writes it.
std::string printf_line() {
  classify_case(config.line_marks);
  std::string line;
  char buffer[64];
  for (int line_index = model.layer_units[0]; line_index < config.definition_lines; line_index++) {
    std::snprintf(buffer, sizeof buffer, "%f ", (double)config.line_values[line_index]);
    line += buffer;
  }
  return line + "\n";
}

// What a classification of `file` gives, read the slow way: read_token on
// a text stream, as the rules stand written. Returns the output text; sets
// *ended when the input ended normally.
std::string reference_run(const std::string& file, int inputs, bool* ended) {
  PFile* f = pf_open(file.c_str(), PF_READ_TEXT);
  std::string out;
  *ended = false;
  for (;;) {
    int end = 0;
    for (int i = 0; i < inputs; i++) {
      if (i > 0 && (end == '\n' || end < 0)) {
        pf_close(f);
        return out;  // short
      }
      end = read_token(f);
      if (files.line_buffer[0] == '\0') {
        *ended = i == 0;
        pf_close(f);
        return out;
      }
      double v = number_prefix(files.line_buffer);
      if (std::isinf(v) || !value_in_range(v)) {
        pf_close(f);
        return out;
      }
      if (is_binary) {
        double w = std::trunc(v);
        if (w != 0 && w != 1) {
          pf_close(f);
          return out;
        }
        config.line_marks[i] = (uint8_t)w;
      } else {
        config.line_values[i] = (float)v;
      }
    }
    if (end >= 0 && end != '\n') {
      int c;
      do c = pf_getc(f);
      while (c >= 0 && c != '\n');
    }
    out += printf_line();
  }
}

TEST_F(FilesBatch, OutputIsWhatPrintfWrites) {
  std::mt19937 random(3);
  std::string text, expect;
  char buffer[100];
  for (int k = 0; k < 4000; k++) {  // well over one output buffer
    std::string line;
    for (int i = 0; i < inputs; i++) {
      double v = is_binary ? (double)(random() % 2) : (double)(random() % 2000001) / 10000.0 - 50.0;
      std::snprintf(buffer, sizeof buffer, "%.4f ", v);
      line += buffer;
      if (is_binary) config.line_marks[i] = (uint8_t)v;
      else config.line_values[i] = (float)std::strtod(buffer, nullptr);
    }
    text += line + "\n";
    expect += printf_line();
  }
  int r;
  run(text, "", &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(output(), expect);
}

// Lines of every shape the token rules know, read through the fast path
// (lines whole in the buffer) and the slow one (lines across the buffer's
// end), shifted so that each shape meets the buffer's end somewhere.
TEST_F(FilesBatch, FastPathFollowsTheTokenRules) {
  const std::string t31 = "0000000000000000000000000000001";  // 31 characters
  std::vector<std::string> shapes = is_binary ? std::vector<std::string>{
      "1 0 1", "  1\t\t0   1  trailing words", "1.9 -0.5 abc", "+1 0.7 1e0\r", "1 0 1\r",
      t31 + "0 1 0", t31 + " 0 0", "1\r0 1 1", "1 0 " + t31 + "\t", std::string("1 0\0x 1", 8), "1 1 1 1 1 1",
      "0.99999999999999999 1.9999 +1.", "1.00000000000000000001 0 1", "0.5e0 1. .5", "-0.99 +0 1e-1",
      "1.5.3 0x 1"}
                                              : std::vector<std::string>{
      "15 25", "  85\t\t80   comment", "12abc +5", "+-3 .5e1\r", "60 30\r", t31 + "2 7", t31 + " 9",
      "1\r2 3", "-49.99 " + t31 + "\t", std::string("4 5\0junk", 9), "1e-30 1e30", "-0 +0",
      // at the edges of the one-pass conversion: 18 digits, 2^53, 22 decimals, and past them
      "0.99999999999999999 1.", "9007199254740992 -.25", "9007199254740993 +7.", "123456789012345678 .5",
      "0.0000000000000000000012 3", "0.000000000000000000001 1234567890123456789", "2.5e1 -1.25E-2",
      "-. +7.5", "5x 6", "1.5.3 7", "-0.000 +0012.50", "12.5\t\t-3.25\r"};
  std::string body;
  for (int k = 0; body.size() < 3 * 64 * 1024; k++) body += shapes[k % shapes.size()] + (k % 3 ? "\n" : "\r\n");
  for (size_t shift : {0, 1, 7, 13, 29}) {
    SCOPED_TRACE(shift);
    std::string text = std::string(shift, ' ') + body + shapes[0];  // the last line without a newline
    write_file(name + ".in", text);
    bool ended = false;
    std::string expect = reference_run(name + ".in", inputs, &ended);
    ASSERT_TRUE(ended);
    int r;
    run(text, "", &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(output(), expect);
  }
}

TEST_F(FilesBatch, NormalEnds) {
  struct End {
    const char* what;
    std::string text;
    int lines;
  };
  std::string good = is_binary ? "1 0 1" : "15 25";
  std::vector<End> table = {
      {"empty file", "", 0},
      {"first line empty", "\n" + good + "\n", 0},
      {"first line of blanks and tabs", " \t \r\n" + good + "\n", 0},
      {"empty line in the middle", good + "\n" + good + "\n\n" + good + "\n", 2},
      {"last line without a newline", good + "\n" + good, 2},
      {"CR LF", good + "\r\n" + good + "\r\n", 2},
  };
  for (const End& t : table) {
    SCOPED_TRACE(t.what);
    int r;
    run(t.text, "", &r);
    EXPECT_EQ(r, 1);
    std::string out = output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), t.lines);
  }
}

TEST_F(FilesBatch, FailuresTable) {
  struct Failure {
    const char* what;
    std::string text;
    std::vector<std::string> box;
    int lines_before;  // output lines that stay in the file
  };
  std::string good = is_binary ? "1 0 1\n" : "15 25\n";
  std::string file = name + ".in";
  const std::vector<std::string> short_box = {"Not enough data found in characteristics file:", file,
                                              "Check number of characteristics per case."};
  const std::vector<std::string> range_box = {"Characteristic values out of range in file: ", file,
                                              "Make sure all values are in range +-[1.E-35 to 1.E+35]"};
  std::vector<Failure> table = {
      {"one value short", good + good + (is_binary ? "1 0\n" : "15\n"), short_box, 2},
      {"the missing value on the next line", good + (is_binary ? "1 0\n1\n" : "15\n25\n"), short_box, 1},
      {"short at the end of the file", good + (is_binary ? "1" : "15"), short_box, 1},
      {"short after five good lines", good + good + good + good + good + (is_binary ? "1 0\n" : "15\n"), short_box,
       5},
      {"1.0E-40", good + (is_binary ? "1 1.0E-40 0\n" : "1.0E-40 3\n"), range_box, 1},
      {"overflow", (is_binary ? "1 1e999 0\n" : "1e999 3\n"), range_box, 0},
      {"above 1.0E+35", (is_binary ? "-2e35 0 0\n" : "5 -2e35\n"), range_box, 0},
      {"nan", (is_binary ? "nan 0 0\n" : "5 nan\n"), range_box, 0},
  };
  if (is_binary) {
    const std::vector<std::string> invalid = {"Input data is invalid in characteristics file:", file,
                                              "Only 0 or 1 is allowed in the binary version."};
    table.push_back({"a 2", good + "1 2 0\n", invalid, 1});
    table.push_back({"a -1", "-1 0 0\n", invalid, 0});
  }
  for (const Failure& t : table) {
    SCOPED_TRACE(t.what);
    int r;
    std::string screen = run(t.text, "\x1b", &r);
    EXPECT_EQ(r, 0);
    for (const std::string& line : t.box) EXPECT_TRUE(files_test::has(screen, line)) << line << "\n" << screen;
    std::string out = output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), t.lines_before);
  }
}

TEST_F(FilesBatch, MissingInputAndAnOutputThatCannotBeCreated) {
  int r;
  std::string screen = files_test::screen_after("\x1b", [] { return run_batch_classification(".in", ".prn"); }, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(config.load_status, LOAD_MISSING);
  EXPECT_TRUE(files_test::has(screen, "No characteristics file was found:"));
  EXPECT_TRUE(files_test::has(screen, name + ".in"));
  EXPECT_FALSE(file_exists(name + ".prn"));

  ASSERT_EQ(mkdir((name + ".out").c_str(), 0755), 0);  // a directory where the output file should be
  write_file(name + ".dat", is_binary ? "1 0 1\n" : "15 25\n");
  screen = files_test::screen_after("\x1b", [] { return run_batch_classification(".dat", ".out"); }, &r);
  EXPECT_EQ(r, 0);
  for (const char* line : {"Output file cannot be created to save", " classifications: ",
                           "Check if there is space on the disk."})
    EXPECT_TRUE(files_test::has(screen, line)) << line;
  EXPECT_TRUE(files_test::has(screen, name + ".out"));
}

TEST_F(FilesBatch, ExtensionsAreAppendedAsGiven) {
  write_file(name + "dat", is_binary ? "1 0 1\n" : "15 25\n");
  EXPECT_EQ(run_batch_classification("dat", "x"), 1);
  std::string out = read_file(name + "x");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// Every step of the run failing in turn: reading gives the reading box,
// writing the storing box; the lines written before stay, whole.
TEST_F(FilesBatch, FaultLoop) {
  std::string text;
  for (int k = 0; k < 20000; k++) text += is_binary ? "1 0 1\n" : "15 25\n";
  int r;
  run(text, "", &r);
  ASSERT_EQ(r, 1);
  const std::string full = output();
  ASSERT_GT(full.size(), 2 * 64 * 1024u);
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    int boxed, hit;
    std::string screen = run_with_fault(n, 1, &r, &boxed, &hit);
    if (!hit || !boxed) {  // not reached, or the input's close at the very end
      EXPECT_EQ(r, 1);
      EXPECT_EQ(output(), full);
      if (!hit) break;
      continue;
    }
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(files_test::has(screen, "Disk errors detected reading characteristics file:") ||
                files_test::has(screen, "Disk errors detected writing output file:") ||
                files_test::has(screen, "There was an error storing output on disk:"))
        << screen;
    std::string out = output();
    EXPECT_EQ(full.compare(0, out.size(), out), 0);  // what was written before stays
    ASSERT_LT(n, 200);
  }
}

// Cases read but not yet written when a later read fails: their lines are
// written, and the box is the reading one. The output (20 KB) is written
// only at the end, so a box with some lines but not all is a reading box.
TEST_F(FilesBatch, AFailedReadComesAfterTheLinesBeforeIt) {
  std::string line = is_binary ? "1 0 1" : "15 25";
  line += std::string(99 - line.size(), ' ') + "\n";  // 100 bytes: a line ends across the buffer's end
  std::string text;
  for (int k = 0; k < 1000; k++) text += line;
  int r;
  run(text, "", &r);
  ASSERT_EQ(r, 1);
  const std::string full = output();
  int partial = 0;
  for (long n = 1;; n++) {
    SCOPED_TRACE(n);
    int boxed, hit;
    std::string screen = run_with_fault(n, 0, &r, &boxed, &hit);
    if (!hit) break;
    std::string out = output();
    EXPECT_EQ(full.compare(0, out.size(), out), 0);
    const long lines = std::count(out.begin(), out.end(), '\n');
    if (lines > 0 && lines < 1000) {
      partial++;
      EXPECT_TRUE(files_test::has(screen, "Disk errors detected reading characteristics file:")) << screen;
    }
    ASSERT_LT(n, 50);
  }
  EXPECT_GT(partial, 0);
}

TEST_F(FilesBatch, GarbageNeverCrashes) {
  std::mt19937 random(5);
  for (int round = 0; round < 100; round++) {
    std::string text;
    int n = (int)(random() % 3000);
    for (int i = 0; i < n; i++) text += (char)(round % 2 ? random() % 256 : "01 \t\n\r-.e5+"[random() % 12]);
    write_file(name + ".in", text);
    kb_script_clear();
    kb_script_text("\x1b");
    int r = run_batch_classification(".in", ".prn");
    EXPECT_TRUE(r == 0 || r == 1);
  }
  kb_script_clear();
}

TEST(FilesBatchNoInputs, AProblemWithoutDefiningCharacteristicsReadsNothing) {
  TempDir dir;
  reset_program_state();
  write_file("none.fig", is_binary ? "binary\n0 0 1 \n80 100 0.5 0.6 0.9 0.0001 0\n" + dashes + "\nOut\n"
                                   : "analog\n0 0 1 \n80 100 4 2 0.5 0.6 0.9 0.0001 0\n0 0\n" + dashes + "\n0 1\nOut\n");
  write_file("none.in", "1 2 3\n4 5 6\n");
  std::strcpy(config.problem_name, "none");
  set_batch_mode(1);  // no sample file read, as in a batch run
  ASSERT_EQ(read_configuration(0, 0), 1);
  model.layer_units[0]++;
  model.layer_units[2]++;
  EXPECT_EQ(run_batch_classification(".in", ".prn"), 1);
  EXPECT_EQ(read_file("none.prn"), "");
}

}  // namespace
