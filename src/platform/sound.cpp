// The tone: the terminal bell plus the tone's duration, so that a series of
// tones keeps its rhythm; a count of tones for the headless tests.
#include "platform/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/console_internal.h"

static long tone_count;  // tones of more than 0 Hz since start or the last reset
static int tty_heard;    // 1 when the last batch-run bell reached a terminal

// The bell of a batch run: to the controlling terminal, which may be absent
// (then nothing sounds). Returns 1 when the bell was sent.
static int bell_to_tty() {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = write(fd, "\a", 1);
  close(fd);
  return n == 1;
}

void sound_tone(int hz, int ms) {
  if (hz > 0) tone_count++;
  switch (console_backend) {
    case BACKEND_HEADLESS:
      return;
    case BACKEND_TERMINAL:
      terminal_present();
      if (hz > 0) terminal_bell();
      sleep_ms(ms);
      return;
    case BACKEND_NONE:
      if (hz > 0) tty_heard = bell_to_tty();
      if (tty_heard) sleep_ms(ms);
      return;
  }
}

// In a batch run nobody hears the rhythm when there is no terminal.
void sound_silence(int ms) {
  if (console_backend == BACKEND_TERMINAL || (console_backend == BACKEND_NONE && tty_heard))
    sleep_ms(ms);
}

long sound_tone_count() { return tone_count; }
void sound_reset_count() { tone_count = 0; }
