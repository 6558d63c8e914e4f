// The setup file velnor.set: the reader's tolerant line matching, the
// writer's exact lines, and both failure paths with their boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "problem/config.h"
#include "files/setup_file.h"
#include "platform/pfile.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "velnor_test.h"

namespace {

class SetupFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  TempDir dir;
};

// The indexes come out in ascending order, so expected lists must be written in HW_ order.
std::vector<int> selected_settings() {
  std::vector<int> s;
  for (int i = 0; i < HW_COUNT; i++)
    if (hardware.selected[i]) s.push_back(i);
  return s;
}

std::string box_line(int line) {
  std::string s = cells_text(12, 9 + line, 58);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct ReadCase {
  const char* name;
  std::string file;
  std::vector<int> selected;
};

TEST_F(SetupFileTest, ReaderTakesOneLinePerGroup) {
  const std::vector<int> defaults = {HW_RAM, HW_CO80, HW_LPT1};
  // Each line is matched on its own, ignoring case, and one that is missing or unknown leaves the
  // default of its group. "VGA", "EGA", "COM1" therefore gives RAM, CO80 and COM1. An overlong
  // line still counts as one, so "mono" after 10,000 characters is the second line. The garbage
  // case passes its length, 7, because it begins with a NUL byte.
  const ReadCase cases[] = {
      {"lower case", "bios\nmono\ncom2\n", {HW_BIOS, HW_MONO, HW_COM2}},
      {"written names", "RAM\nBWRV\nLPT3\n", {HW_RAM, HW_BWRV, HW_LPT3}},
      {"a single line", "BIOS\n", {HW_BIOS, HW_CO80, HW_LPT1}},
      {"an empty file", "", defaults},
      {"unknown printer", "RAM\nCO80\nLPT4\n", defaults},
      {"long printer name", "RAM\nCO80\nprinter\n", defaults},
      {"blank printer line", "RAM\nCO80\n    \n", defaults},
      {"unknown adaptor and interface", "VGA\nEGA\nCOM1\n", {HW_RAM, HW_CO80, HW_COM1}},
      {"black and white", "ram\nbw80\nlpt2\n", {HW_RAM, HW_BW80, HW_LPT2}},
      {"reverse highlight", "bios\nBwRh\n", {HW_BIOS, HW_BWRH, HW_LPT1}},
      {"CR LF lines", "BIOS\r\nMONO\r\nCOM3\r\n", {HW_BIOS, HW_MONO, HW_COM3}},
      {"no line end", "RAM\nMONO\nCOM1", {HW_RAM, HW_MONO, HW_COM1}},
      {"lines after the third are not read", "RAM\nCO80\nLPT1\nBIOS\nMONO\n", defaults},
      {"a 10,000-character line", std::string(10000, 'b') + "\nmono\n", {HW_RAM, HW_MONO, HW_LPT1}},
      {"binary garbage", std::string("\x00\xff\x01\x80\n\x7f\xfe", 7), defaults},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("velnor.set", c.file);
    hardware.selected[HW_COM3] = 1;  // whatever was selected before is cleared
    // The result is 1 even if no line was recognised; it says that the file was read, not that it
    // held valid names.
    EXPECT_EQ(read_setup_file(), 1);
    EXPECT_EQ(selected_settings(), c.selected);
  }
}

TEST_F(SetupFileTest, MissingFileKeepsTheDefaultsSilently) {
  // Differs from the defaults, so the test passes only if the reader itself restores them when the
  // file is missing.
  hardware.selected[HW_BIOS] = 1;
  EXPECT_EQ(read_setup_file(), 0);
  EXPECT_EQ(selected_settings(), (std::vector<int>{HW_RAM, HW_CO80, HW_LPT1}));
  EXPECT_EQ(screen_row(10), std::string(80, ' '));  // no box
}

TEST_F(SetupFileTest, DeviceErrorWhileReadingGivesTheBox) {
  write_file("velnor.set", "BIOS\nMONO\nCOM1\n");
  pf_fault_at(2, EIO, 1);
  // The key is queued before the call because the box waits for one. The check of kb_script_left
  // below shows that it was used.
  script_keys({K_ESC});
  EXPECT_EQ(read_setup_file(), 0);
  pf_fault_clear();
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(box_line(1), "Disk error detected trying to read setup file:");
  EXPECT_EQ(box_line(2), "velnor.set");
  EXPECT_EQ(box_line(3), "Correct error and restart program.");
  EXPECT_EQ(box_line(4), "");
}

TEST_F(SetupFileTest, WriterWritesTheSelectedNamesInOrder) {
  // The reset leaves the defaults selected, and they would be written along with the three names
  // chosen here.
  std::fill(std::begin(hardware.selected), std::end(hardware.selected), 0);
  hardware.selected[HW_BIOS] = hardware.selected[HW_BWRV] = hardware.selected[HW_COM1] = 1;
  // Separators have entries in the same array but are no settings: the writer must clear them and
  // write no line for them.
  hardware.selected[HW_SEPARATOR1] = hardware.selected[HW_SEPARATOR2] = 1;
  EXPECT_EQ(write_setup_file(), 1);
  EXPECT_EQ(read_file("velnor.set"), "BIOS\nBWRV\nCOM1\n");
  EXPECT_EQ(hardware.selected[HW_SEPARATOR1], 0);
  EXPECT_EQ(hardware.selected[HW_SEPARATOR2], 0);
  // A save that succeeds must leave no temporary file either.
  EXPECT_EQ(list_directory(), (std::vector<std::string>{"velnor.set"}));
  // What was written reads back the same.
  EXPECT_EQ(read_setup_file(), 1);
  EXPECT_EQ(selected_settings(), (std::vector<int>{HW_BIOS, HW_BWRV, HW_COM1}));
}

TEST_F(SetupFileTest, FileThatCannotBeCreatedGivesItsBox) {
  // The old content differs from the new selection, so the last check would notice a file that was
  // truncated or rewritten.
  write_file("velnor.set", "RAM\nCO80\nLPT1\n");
  hardware.selected[HW_MONO] = 1;
  pf_fault_at(1, EACCES, 1);
  script_keys({K_ESC});
  EXPECT_EQ(write_setup_file(), 0);
  pf_fault_clear();
  EXPECT_EQ(box_line(1), "Setup file cannot be created to save");
  EXPECT_EQ(box_line(2), " hardware system factors:");
  EXPECT_EQ(box_line(3), "velnor.set");
  EXPECT_EQ(box_line(4), "Check if there is space on the disk.");
  EXPECT_EQ(read_file("velnor.set"), "RAM\nCO80\nLPT1\n");
}

// A device error at any step of the save leaves the previous file as it
// was and no temporary file behind.
TEST_F(SetupFileTest, DeviceErrorAtEveryStepKeepsThePreviousFile) {
  const int errors[] = {EIO, ENOSPC};
  for (int err : errors) {
    // The fault moves one operation further on each pass, until n exceeds the number of operations
    // in a save. Then it is not hit, the save must succeed, and the loop ends. Steps added to the
    // writer are covered without changing the test.
    for (long n = 1;; n++) {
      SCOPED_TRACE(n);
      reset_program_state();
      write_file("velnor.set", "RAM\nCO80\nLPT1\n");
      // Swapping CO80 for BW80 makes the second line tell the old file from the new one.
      hardware.selected[HW_CO80] = 0;
      hardware.selected[HW_BW80] = 1;
      pf_fault_at(n, err, 0);
      // The last pass for an error shows no box, so its ESC stays queued and would otherwise be
      // left over for the next error.
      kb_script_clear();
      script_keys({K_ESC});
      int result = write_setup_file();
      int hit = pf_fault_hit();
      pf_fault_clear();
      if (!hit) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(read_file("velnor.set"), "RAM\nBW80\nLPT1\n");
        break;
      }
      EXPECT_EQ(result, 0);
      // This box is expected even for n = 1, whereas the EACCES fault in the test above leads to
      // the "cannot be created" box.
      EXPECT_EQ(box_line(1), "Disk error detected trying to write setup file:");
      EXPECT_EQ(box_line(2), "velnor.set");
      EXPECT_EQ(read_file("velnor.set"), "RAM\nCO80\nLPT1\n");
      EXPECT_EQ(list_directory(), (std::vector<std::string>{"velnor.set"}));
      // Ends the test if the fault is still being hit at n = 50, since the loop has no limit of
      // its own.
      ASSERT_LT(n, 50);
    }
  }
}

TEST_F(SetupFileTest, WrittenFactorsReachTheVideoSettings) {
  write_file("velnor.set", "bios\nbwrh\ncom2\n");
  read_setup_file();
  // Reading only fills hardware.selected; this call turns the selection into video settings, so it
  // has to come second.
  apply_hardware_factors();
  EXPECT_EQ(video.direct_video, 0);
  EXPECT_EQ(video.video_mode, 2);
  EXPECT_EQ(video.reverse_highlight, 1);
  // The device name is in upper case although the file says "com2", so it does not come from the
  // text of the file.
  EXPECT_STREQ(video.printer_device, "COM2");
}

}  // namespace
