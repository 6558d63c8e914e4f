// Message boxes and their keys, the batch run's report, the keyboard's
// push-back stack, wait_key and the beep.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/sound.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/screen.h"
#include "tui_support.h"
#include "velnor_test.h"

namespace {

// Checks the message boxes, the push-back stack and the beep by scripting keys first, calling the
// function, and then looking at the cells, the count of tones and the keys left over. The box text
// stays on the screen after the box has closed, so it can be read once the call returns. Resetting
// the state before each test makes the tone counts start at zero.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
};

// Only trailing blanks are dropped. Leading ones stay, so a title expected as " ERROR" also proves
// the blank before it.
std::string trimmed(int column, int row, int count) {
  std::string s = cells_text(column, row, count);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(BoxTest, ErrorBoxShowsItsLinesAndOnlyEscClosesIt) {
  script_keys({K_ENTER, 'x', K_F1, K_ESC});
  EXPECT_EQ(error_box("Line one", "file.fig", "advice 1", "advice 2"), 1);
  // Zero keys left shows that Enter, 'x' and F1 were read and ignored; had one of them closed the
  // box, Esc would still be waiting.
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(trimmed(37, 8, 7), " ERROR");
  EXPECT_EQ(trimmed(12, 10, 58), "Line one");
  EXPECT_EQ(trimmed(12, 11, 58), "file.fig");
  EXPECT_EQ(trimmed(12, 12, 58), "advice 1");
  EXPECT_EQ(trimmed(12, 13, 58), "advice 2");
  EXPECT_EQ(cells_text(11, 10, 1), " ");  // the lines start in interior column 2
  EXPECT_EQ(attr_at(12, 10), attr_of(12, 0));  // light red on black
  EXPECT_EQ(attr_at(10, 8), attr_of(12, 0));
  EXPECT_EQ(trimmed(1, 25, 80), "Esc - menu");
  EXPECT_EQ(sound_tone_count(), 3);
  // The screen is reset afterwards.
  EXPECT_EQ(con_attribute(), attr_of(15, 0));
}

TEST_F(BoxTest, RetryBoxEnterRetriesEscGivesUpOtherKeysIgnored) {
  script_keys({'a', K_F2, K_UP, K_ENTER});
  // 0 means try again and 1 means give up, so a caller can tell Enter from Esc.
  EXPECT_EQ(retry_box("Disk errors detected", "x.chr", "", ""), 0);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(trimmed(1, 25, 80), "Esc - menu    Enter - retry");
  script_keys({' ', K_ESC});
  EXPECT_EQ(retry_box("Disk errors detected", "x.chr", "", ""), 1);
  EXPECT_EQ(kb_script_left(), 0);
  // The count runs over both boxes of this test, three tones each.
  EXPECT_EQ(sound_tone_count(), 6);
}

TEST_F(BoxTest, WarningBoxIsYellowBeepsTwiceAndIgnoresEnter) {
  script_keys({K_ENTER, K_ESC});
  EXPECT_EQ(warning_box("Careful", "", "", ""), 1);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(trimmed(36, 8, 9), " WARNING");
  EXPECT_EQ(attr_at(12, 10), attr_of(14, 0));
  EXPECT_EQ(trimmed(1, 25, 80), "Esc - continue on");
  EXPECT_EQ(sound_tone_count(), 2);
}

TEST_F(BoxTest, BoxesInBlackAndWhiteAreGrey) {
  video.video_mode = 2;
  script_keys({K_ESC});
  error_box("Line one", "", "", "");
  EXPECT_EQ(attr_at(12, 10), attr_of(15, 0));
}

TEST_F(BoxTest, KeysTypedBeforeTheBoxDoNotCloseIt) {
  // Makes a flush really discard scripted keys. The other box tests leave this off, so that keys
  // scripted before the call still reach the box.
  kb_headless_flush_discards(1);
  script_keys({K_ESC, K_ENTER});  // typed ahead, discarded by the box
  // Keys scripted before this mark count as typed ahead, and those after it survive the flush.
  kb_script_flush_mark();
  script_keys({'q', K_ENTER});  // typed while the box is shown
  // The discarded Esc would have given 1, so 0 proves that the Enter after the mark closed the
  // box.
  EXPECT_EQ(retry_box("a", "b", "c", "d"), 0);
  EXPECT_EQ(kb_script_left(), 0);
}

// In a batch run each kind of box prints its lines and ends the program
// with status 1; nothing else reaches standard output.
TEST_F(BoxTest, BatchRunPrintsTheBoxAndExitsWithStatusOne) {
  TempDir dir;
  using Box = int (*)(const char*, const char*, const char*, const char*);
  const Box boxes[] = {error_box, retry_box, warning_box};
  for (Box box : boxes) {
    std::string out = dir.path() + "/stdout.txt";
    // EXPECT_EXIT runs the block in a child process, so redirecting descriptor 1 and setting
    // no_screen do not touch the test program itself. The child's output is read back from the
    // file afterwards.
    EXPECT_EXIT(
        {
          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          dup2(fd, 1);
          video.no_screen = 1;
          box("The configuration file is missing", "vote.fig", "", "advice");
        },
        ::testing::ExitedWithCode(1), "");
    // The empty third argument still prints its line break, so the advice stays on the fourth
    // line.
    EXPECT_EQ(read_file(out),
              "The configuration file is missing\nvote.fig\n\nadvice\nAbnormal exit.\n");
  }
}

TEST_F(BoxTest, TenPushesKeepNineReadBackInReverse) {
  // Pushes 101 to 110; the tenth finds the stack full and is lost, so reading starts with 109 and
  // ends with 101. The scripted 'k' comes only when the stack is empty.
  for (int i = 1; i <= 10; i++) push_key(100 + i);
  script_keys({'k'});
  for (int i = 9; i >= 1; i--) {
    EXPECT_EQ(get_key(), 100 + i);
    EXPECT_EQ(keyboard.last_key, 100 + i);
  }
  EXPECT_EQ(get_key(), 'k');
  EXPECT_EQ(keyboard.last_key, 'k');
}

TEST_F(BoxTest, PopOnAnEmptyStackGivesZero) {
  EXPECT_EQ(pop_key(), 0);
  push_key(K_UP);
  EXPECT_EQ(pop_key(), K_UP);
  EXPECT_EQ(pop_key(), 0);
  script_keys({'z'});
  EXPECT_EQ(get_key(), 'z');
}

TEST_F(BoxTest, WaitKeyIgnoresEverythingButItsKeys) {
  // With argument 0 Enter is ignored like the letters, and Esc alone ends the wait; with 1 either
  // key ends it.
  script_keys({'a', K_ENTER, K_F1, K_ESC});
  EXPECT_EQ(wait_key(0), K_ESC);
  script_keys({'b', K_ENTER});
  EXPECT_EQ(wait_key(1), K_ENTER);
  script_keys({K_ESC});
  EXPECT_EQ(wait_key(1), K_ESC);
  EXPECT_EQ(kb_script_left(), 0);
  EXPECT_EQ(sound_tone_count(), 0);  // ignored without a sound
}

TEST_F(BoxTest, KeyWaitingAndFlush) {
  EXPECT_EQ(key_waiting(), 0);
  script_keys({'a'});
  EXPECT_EQ(key_waiting(), 1);
  push_key(K_DOWN);
  kb_headless_flush_discards(1);
  flush_keyboard();
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(pop_key(), K_DOWN);  // the push-back stack is not the keyboard's
}

TEST_F(BoxTest, BeepSoundsAtLeastOneTone) {
  // Pairs of requested and sounded tones: 0 and -5 are raised to 1, while 4 stays 4.
  const int counts[][2] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}};
  for (const auto& c : counts) {
    sound_reset_count();
    beep(c[0]);
    EXPECT_EQ(sound_tone_count(), c[1]) << c[0];
  }
}

}  // namespace
