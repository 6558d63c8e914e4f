// The three printouts, byte for byte, on a printer that is a named pipe
// (a character device like the printer: every open appends to one stream),
// and the printer's failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/learning.h"
#include "fifo_printer.h"
#include "problem/model.h"
#include "screens/learning_screen.h"
#include "files/cases_file.h"
#include "problem/config.h"
#include "files/printing.h"
#include "learnscreen_fixtures.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/sound.h"
#include "shell_support.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "velnor_test.h"

namespace {

// A printer device that keeps everything written to it.
class PipePrinter {
 public:
  explicit PipePrinter(const char* device = "LPT1", int pipe_bytes = 1 << 20)
      : device_(device), fifo_(std::string(getcwd(buffer_, sizeof buffer_)) + "/printer", pipe_bytes) {
    set_printer_path(device_, fifo_.path().c_str());
  }
  ~PipePrinter() { set_printer_path(device_, nullptr); }
  std::string printed() { return fifo_.take(); }

 private:
  const char* device_;
  char buffer_[4096];
  FifoPrinter fifo_;
};

const std::string DASHES(60, '-');

bool screen_shows(const std::string& text) { return screen_text().find(text) != std::string::npos; }
bool message_is(const std::string& text) {
  std::string line = screen_row(1);
  return line.compare(0, text.size(), text) == 0 && line.find_first_not_of(' ', text.size()) == std::string::npos;
}

class Printing : public ::testing::Test {
 protected:
  TempDir dir;
  std::string saved_path_ = getenv("PATH") ? getenv("PATH") : "";
  // PATH holds only the test's own programs: the machine's print spooler
  // is never reached.
  void SetUp() override {
    reset_program_state();
    build_activation_table();  // as at program start
    mkdir("bin", 0755);
    setenv("PATH", (dir.path() + "/bin").c_str(), 1);
    set_printer_stall_ms(300);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    set_printer_stall_ms(0);
  }
  // A print spooler `lp` on PATH running `body` (sh); it keeps a line per
  // job in "jobs".
  void spooler(const std::string& body) {
    write_file("bin/lp", "#!/bin/sh\nPATH=/usr/bin:/bin\necho job >> " + dir.path() + "/jobs\n" + body + "\n");
    chmod("bin/lp", 0755);
  }

  // The golden problem of this program, loaded.
  std::string load_golden() {
    std::string name = is_binary ? "vote" : "alarm";
    copy_golden(name + ".fig");
    copy_golden(name + ".chr");
    kb_script_text("\x1b");  // no network file yet
    EXPECT_EQ(load_test_problem(name), 1);
    EXPECT_EQ(kb_script_left(), 0);
    sound_reset_count();
    return name;
  }
};

TEST_F(Printing, DefinitionsPrintout) {
  load_golden();
  PipePrinter printer;
  print_definitions();
  std::string expected = is_binary
      ? "\nFirst vote\nSecond vote\nThird vote\n" + DASHES + "\nMajority\n"
      : "\n    0.00   100.00 Speed\n    0.00   100.00 Load\n" + DASHES + "\n    0.00     1.00 Alarm\n";
  EXPECT_EQ(printer.printed(), expected);
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));
  EXPECT_EQ(sound_tone_count(), 0);
}

TEST_F(Printing, SampleCasesPrintout) {
  load_golden();
  PipePrinter printer;
  print_cases(0);
  std::string expected = "\n";
  auto header = [&](int n) { expected += "\nSample Case: " + std::to_string(n) + "\n\n"; };
  if constexpr (is_binary) {
    const char* names[3] = {"First vote", "Second vote", "Third vote"};
    for (int c = 0; c < 8; c++) {
      header(c + 1);
      for (int j = 0; j < 3; j++)
        if (c >> (2 - j) & 1) expected += std::string("    ") + names[j] + "\n";
      expected += "    " + DASHES + "\n";
      if (c == 3 || c >= 5) expected += "    Majority\n";
    }
  } else {
    const char* rows[6][3] = {{"10.00", "20.00", "0.00"}, {"80.00", "90.00", "1.00"}, {"50.00", "50.00", "0.00"},
                              {"90.00", "40.00", "1.00"}, {"20.00", "80.00", "0.00"}, {"70.00", "70.00", "1.00"}};
    for (int c = 0; c < 6; c++) {
      header(c + 1);
      expected += std::string("       ") + rows[c][0] + " Speed\n";
      expected += std::string("       ") + rows[c][1] + " Load\n";
      expected += "    " + DASHES + "\n";
      expected += std::string("        ") + rows[c][2] + " Alarm\n";
    }
  }
  EXPECT_EQ(printer.printed(), expected);
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));
}

// The classification file holds the cases of the golden batch input; the
// printout classifies them with the learned network (the golden outputs:
// analog 0.000000, 1.000000, 0.247521; binary 0.885884, 0.113284, 0.886259).
TEST_F(Printing, ClassifiedCasesPrintout) {
  std::string name = load_golden();
  ASSERT_EQ(learn_cases(&summary_panel), 1);
  write_file(name + ".cls", is_binary ? "3\n110\n0\n001\n0\n101\n0\n" : "3\n15 25 \n0 \n85 80 \n0 \n60 30 \n0 \n");
  ASSERT_EQ(read_cases(".cls"), 1);
  PipePrinter printer;
  print_cases(1);
  std::string expected;
  if constexpr (is_binary) {
    expected = "\n\nClassified Case: 1\n\n    First vote\n    Second vote\n    " + DASHES +
               "\n    Majority  0.89\n"
               "\nClassified Case: 2\n\n    Third vote\n    " + DASHES +
               "\n    No classifications exceeded threshold.\n"
               "\nClassified Case: 3\n\n    First vote\n    Third vote\n    " + DASHES + "\n    Majority  0.89\n";
  } else {
    auto one = [&](int n, const char* speed, const char* load, const char* alarm) {
      return "\nClassified Case: " + std::to_string(n) + "\n\n       " + speed + " Speed\n       " + load +
             " Load\n    " + DASHES + "\n        " + alarm + " Alarm\n";
    };
    expected = "\n" + one(1, "15.00", "25.00", "0.00") + one(2, "85.00", "80.00", "1.00") +
               one(3, "60.00", "30.00", "0.25");
  }
  EXPECT_EQ(printer.printed(), expected);
}

TEST_F(Printing, NarrowValueFieldIsNotCut) {
  if constexpr (is_binary) GTEST_SKIP() << "binary has no value range";
  write_file("narrow.fig", "analog\n1 0 1 \n80 100 1 0 0.500000 0.600000 0.900000 0.000100 0\n0 100\nSpeed\n"
                           "0 0\n" + DASHES + "\n-5 1000\nLoad\n");
  write_file("narrow.chr", "1\n12.5 \n999 \n");
  kb_script_text("\x1b");  // no network file yet
  ASSERT_EQ(load_test_problem("narrow"), 1);
  PipePrinter printer;
  print_definitions();
  EXPECT_EQ(printer.printed(), "\n  0 100 Speed\n" + DASHES + "\n -5 1000 Load\n");
  print_cases(0);
  EXPECT_EQ(printer.printed(), "\n\nSample Case: 1\n\n     12 Speed\n    " + DASHES + "\n    999 Load\n");
}

TEST_F(Printing, TheChosenDeviceIsUsed) {
  load_golden();
  snprintf(video.printer_device, sizeof video.printer_device, "COM2");
  PipePrinter com2("COM2");
  print_definitions();
  std::string out = com2.printed();
  std::string first = is_binary ? "\nFirst vote\n" : "\n    0.00   100.00 Speed\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
}

TEST_F(Printing, EscInterruptsAndOtherKeysAreDropped) {
  load_golden();
  PipePrinter printer;
  kb_script_text("\x1b");
  print_cases(0);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(printer.printed(), "\n");  // the device test only
  EXPECT_TRUE(message_is("Printing interrupted."));
  EXPECT_EQ(sound_tone_count(), 0);    // no box

  kb_script_text("xy");
  print_definitions();
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_GT(printer.printed().size(), 40u);
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));
}

TEST_F(Printing, DeviceThatFailsEveryWriteGivesTheRetryBox) {
  load_golden();
  set_printer_path("LPT1", "/dev/full");
  kb_script_text("\r\x1b");  // retry once, then give up
  print_definitions();
  set_printer_path("LPT1", nullptr);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_TRUE(screen_shows("Printer error. Check device:"));
  EXPECT_TRUE(screen_shows(" LPT1 "));
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));  // the test found it at close
  EXPECT_EQ(sound_tone_count(), 6);
}

// A missing device is never created; only an LPT port goes to a spooler,
// and here there is none for it.
TEST_F(Printing, MissingDeviceGivesTheRetryBoxAndIsNotCreated) {
  load_golden();
  struct Case {
    const char* device;
    std::string path;
    bool spooler;  // an lp on PATH (a COM port never uses it)
  };
  const Case table[] = {
      {"LPT2", "/nonexistent-dir/lp", false},
      {"LPT1", dir.path() + "/lp0", false},
      {"COM1", dir.path() + "/ttyS0", true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.device);
    if (c.spooler) spooler("cat > /dev/null");
    set_printer_path(c.device, c.path.c_str());
    snprintf(video.printer_device, sizeof video.printer_device, "%s", c.device);
    kb_script_text("\x1b");
    print_cases(0);
    set_printer_path(c.device, nullptr);
    EXPECT_EQ(kb_script_left(), 0);
    EXPECT_TRUE(screen_shows("Printer error. Check device:"));
    EXPECT_TRUE(screen_shows(std::string(" ") + c.device + " "));
    EXPECT_TRUE(message_is("Printing interrupted."));
    EXPECT_FALSE(file_exists(c.path));
    EXPECT_FALSE(file_exists("jobs"));
  }
}

// An LPT port without a device prints through the spooler: each printout is
// one job, beginning with the device test's line end.
TEST_F(Printing, LptPortWithoutADeviceGoesToThePrintQueue) {
  load_golden();
  spooler("cat >> " + dir.path() + "/queued");
  set_printer_path("LPT1", (dir.path() + "/lp0").c_str());
  print_definitions();
  std::string definitions = is_binary
      ? "\nFirst vote\nSecond vote\nThird vote\n" + DASHES + "\nMajority\n"
      : "\n    0.00   100.00 Speed\n    0.00   100.00 Load\n" + DASHES + "\n    0.00     1.00 Alarm\n";
  EXPECT_EQ(read_file("queued"), definitions);
  EXPECT_EQ(read_file("jobs"), "job\n");
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));
  EXPECT_EQ(sound_tone_count(), 0);
  print_cases(0);
  EXPECT_EQ(read_file("jobs"), "job\njob\n");
  EXPECT_EQ(read_file("queued").rfind(definitions + "\n\nSample Case: 1\n", 0), 0u);
  set_printer_path("LPT1", nullptr);
}

// A spooler that refuses the job, or never reads it and never ends, gives
// the printer's retry box; nothing waits for good.
TEST_F(Printing, SpoolerFailuresGiveTheRetryBox) {
  load_golden();
  set_printer_path("LPT1", (dir.path() + "/lp0").c_str());
  for (const char* body : {"cat > /dev/null; echo 'lp: no default destination' >&2; exit 1", "exec sleep 30"}) {
    SCOPED_TRACE(body);
    spooler(body);
    std::string screen = shell_test::screen_at_key_wait([] { print_definitions(); });
    EXPECT_NE(screen.find("Printer error. Check device:"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" LPT1 "), std::string::npos);
    EXPECT_EQ(screen.rfind("Printing has been sent to the printer.", 0), 0u);  // found at the close
  }
  set_printer_path("LPT1", nullptr);
}

// A device that stops taking text (here a pipe nobody reads, once full) or
// that never takes any (a FIFO nobody opened for reading) gives the retry
// box after a while, instead of holding the program.
TEST_F(Printing, DeviceThatTakesNothingGivesTheRetryBox) {
  TestProblem p;
  p.max_cases = 300;
  fill_cases(p, 250);  // over 4 kB of printout
  write_problem(p);
  kb_script_text("\x1b");  // no network file
  ASSERT_EQ(load_test_problem("prob"), 1);
  FifoPrinter full(dir.path() + "/full", 4096);
  set_printer_path("LPT1", full.path().c_str());
  std::string screen = shell_test::screen_at_key_wait([] { print_cases(0); });
  EXPECT_NE(screen.find("Printer error. Check device:"), std::string::npos) << screen;
  EXPECT_EQ(screen.rfind("Printing interrupted.", 0), 0u);

  ASSERT_EQ(mkfifo("unread", 0600), 0);
  set_printer_path("LPT1", (dir.path() + "/unread").c_str());
  screen = shell_test::screen_at_key_wait([] { print_definitions(); });
  set_printer_path("LPT1", nullptr);
  EXPECT_NE(screen.find("Printer error. Check device:"), std::string::npos) << screen;
}

TEST_F(Printing, OversizeFileIsPrintedFromItsFirstSegment) {
  TestProblem p;
  p.max_cases = 100;
  fill_cases(p, 250);
  write_problem(p);
  kb_script_text("\x1b\x1b");  // oversize notice, no network file
  ASSERT_EQ(load_test_problem("prob"), 1);
  ASSERT_EQ(read_cases(".chr"), 1);  // a later segment in memory
  ASSERT_EQ(model.cases.segment_first, 100u);
  PipePrinter printer;
  kb_script_text("\x1b");  // the oversize notice again
  print_cases(0);
  EXPECT_EQ(kb_script_left(), 0);
  std::string out = printer.printed();
  size_t at = 0;
  for (int n = 1; n <= 250; n++) {
    std::string header = "\nSample Case: " + std::to_string(n) + "\n\n";
    size_t found = out.find(header, at);
    ASSERT_NE(found, std::string::npos) << n;
    at = found + header.size();
  }
  EXPECT_EQ(out.find("\nSample Case: 251\n"), std::string::npos);
  EXPECT_EQ(out.rfind("\nSample Case: 1\n"), 1u);  // printed once
  EXPECT_EQ(model.cases.segment_first, 200u);
  EXPECT_TRUE(message_is("Printing has been sent to the printer."));
}

}  // namespace
