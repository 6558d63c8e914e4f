// Message boxes, the keyboard with its push-back stack, and the beep.
#include "tui/boxes.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "tui/screen.h"

KeyboardState keyboard = {.last_key = 0};

// --- Keyboard ------------------------------------------------------------------------

// Codes handed from a list to the line editor and the editors' automatic
// cursor moves; read before the keyboard, newest first.
static constexpr int PUSH_BACK_SIZE = 9;
static int pushed[PUSH_BACK_SIZE];  // key codes, oldest first
static int pushed_count;            // 0 .. PUSH_BACK_SIZE

void reset_keyboard_state() {
  pushed_count = 0;
  keyboard.last_key = 0;
}

void push_key(int code) {
  if (pushed_count < PUSH_BACK_SIZE) pushed[pushed_count++] = code;
}

// Returns the newest pushed code, or 0 when the stack is empty.
int pop_key() { return pushed_count > 0 ? pushed[--pushed_count] : 0; }

// Returns the next key code: a pushed one first, else the keyboard's
// (the console presents the screen before it waits).
int get_key() {
  keyboard.last_key = pushed_count > 0 ? pop_key() : kb_read();
  return keyboard.last_key;
}

// Returns K_ESC, or K_ENTER when `accept_enter` is set; every other key is
// ignored without a sound.
int wait_key(int accept_enter) {
  for (;;) {
    int key = get_key();
    if (key == K_ESC || (key == K_ENTER && accept_enter)) return key;
  }
}

void flush_keyboard() { kb_flush(); }

int key_waiting() { return kb_waiting(); }

// --- Sound -------------------------------------------------------------------------------

// `count` tones (at least one) of 500 Hz for 100 ms, 50 ms apart.
void beep(int count) {
  int n = count > 0 ? count : 1;
  for (int i = 0; i < n; i++) {
    if (i > 0) sound_silence(50);
    sound_tone(500, 100);
  }
}

// --- Message boxes -------------------------------------------------------------------------

// A run without a screen has no box to show. The batch run prints the
// box's lines and "Abnormal exit." on standard output, where its scripts
// look for them; a command whose report goes to standard output (its
// box_prefix set) prints each line that is not blank on standard error,
// after the prefix. Either way the run ends with status 1.
[[noreturn]] static void abnormal_exit(const char* line1, const char* line2, const char* line3,
                                       const char* line4) {
  std::string text;
  if (video.box_prefix) {
    for (const char* line : {line1, line2, line3, line4})
      if (*line) text += std::string(video.box_prefix) + line + "\n";
    write_stderr(text.c_str());
  } else {
    text = std::string(line1) + "\n" + line2 + "\n" + line3 + "\n" + line4 + "\nAbnormal exit.\n";
    write_stdout(text.c_str());
  }
  beep(3);
  leave_program(1);
}

static const char* or_blank(const char* line) { return line ? line : ""; }

// The box shared by the three kinds. Returns 1 when closed with Esc, 0
// with Enter (only when `accept_enter` is set).
static int message_box(int error, const char* line1, const char* line2, const char* line3,
                       const char* line4, int accept_enter) {
  const char* lines[4] = {or_blank(line1), or_blank(line2), or_blank(line3), or_blank(line4)};
  if (video.no_screen) abnormal_exit(lines[0], lines[1], lines[2], lines[3]);
  flush_keyboard();  // keys typed ahead must not close the box
  draw_panel(error ? &error_box_panel : &warning_box_panel);
  for (int i = 0; i < 4; i++) {
    con_goto(2, i + 2);
    con_puts(lines[i]);
  }
  beep(error ? 3 : 2);
  int key = wait_key(accept_enter);
  reset_screen();
  return key == K_ESC;
}

int error_box(const char* line1, const char* line2, const char* line3, const char* line4) {
  show_key_line("Esc - menu");
  return message_box(1, line1, line2, line3, line4, 0);
}

int retry_box(const char* line1, const char* line2, const char* line3, const char* line4) {
  show_key_line("Esc - menu    Enter - retry");
  return message_box(1, line1, line2, line3, line4, 1);
}

int warning_box(const char* line1, const char* line2, const char* line3, const char* line4) {
  show_key_line("Esc - continue on");
  return message_box(0, line1, line2, line3, line4, 0);
}

int warning_choice_box(const char* key_line, const char* line1, const char* line2, const char* line3,
                       const char* line4) {
  show_key_line(key_line);
  return message_box(0, line1, line2, line3, line4, 1);
}
