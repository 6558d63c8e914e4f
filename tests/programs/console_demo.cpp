// A small program that exercises the terminal backend, by hand or under
// tmux (tests/e2e/terminal_test.cpp): a framed box with a title, lines in
// several colours, and the decoded code of every key on a status row.
//
// Keys: q quits; s suspends the console and runs $VELNOR_DEMO_SHELL (or an
// interactive sh), then resumes; l polls kb_waiting in a busy loop, showing
// a counter, until a key comes; b beeps three times; m switches between
// direct and BIOS output; c shows or hides the cursor.
// Arguments: --bios starts with BIOS output. $VELNOR_DEMO_PIDFILE, when set,
// receives the process id.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

static int key_count;      // keys read so far
static int direct_output = 1;  // 1 direct, 0 BIOS

static void frame(int left, int top, int right, int bottom, const char* title) {
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  for (int x = left + 1; x < right; x++) {
    con_goto(x, top), con_puts("═");
    con_goto(x, bottom), con_puts("═");
  }
  for (int y = top + 1; y < bottom; y++) {
    con_goto(left, y), con_puts("║");
    con_goto(right, y), con_puts("║");
  }
  con_goto(left, top), con_puts("╔");
  con_goto(right, top), con_puts("╗");
  con_goto(left, bottom), con_puts("╚");
  con_goto(right, bottom), con_puts("╝");
  con_goto(left + (right - left - (int)strlen(title) + 1) / 2, top);
  con_puts(title);
}

static void bar_row(int row, const char* text) {
  con_window(1, row, SCREEN_COLUMNS, row);
  con_text_background(7);
  con_text_color(0);
  con_clear();
  con_puts(text);
}

static void show_status(const char* what) {
  con_window(1, 20, SCREEN_COLUMNS, 21);
  con_text_background(0);
  con_text_color(7);
  con_clear();
  con_printf("%s\n\rOutput: %s", what, direct_output ? "direct" : "BIOS");
}

static void draw_screen() {
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  con_text_background(0);
  con_clear();
  bar_row(1, "Console demo: every key is shown below");
  con_text_background(1);
  con_text_color(15);
  frame(10, 3, 70, 12, " Console Demo ");
  con_window(11, 4, 69, 11);
  con_clear();
  con_goto(2, 2);
  con_low_video();
  con_puts("Light grey on blue (low video)\n\r");
  con_high_video();
  con_puts(" White on blue (high video)\n\r");
  con_text_color(14);
  con_puts(" Yellow\n\r");
  con_text_color(12);
  con_puts(" Light red\n\r");
  con_text_color(15);
  con_puts(" Lines ┌─┐│└┘ blocks █▌ pointer ► arrows ↑↓→←");
  bar_row(25, "q - quit   s - shell   l - loop   b - beep   m - BIOS/direct   c - cursor");
  show_status("Key: none");
}

static void run_shell() {
  const char* command = getenv("VELNOR_DEMO_SHELL");
  console_suspend();
  pid_t child = fork();
  if (child == 0) {
    if (command)
      execl("/bin/sh", "sh", "-c", command, (char*)nullptr);
    else
      execl("/bin/sh", "sh", (char*)nullptr);
    _exit(127);
  }
  int status;
  if (child > 0)
    while (waitpid(child, &status, 0) < 0) {
    }
  console_resume();
}

// The learning screen's pattern: redraw into the model at every step, poll
// the keyboard cheaply, and let kb_waiting present.
static void busy_loop() {
  long steps = 0;
  while (!kb_waiting()) {
    steps++;
    if (steps % 1000 == 0) {
      con_window(1, 22, SCREEN_COLUMNS, 22);
      con_text_background(0);
      con_text_color(7);
      con_goto(1, 1);
      con_printf("Loop steps: %ld", steps);
    }
  }
}

static void write_pid() {
  const char* name = getenv("VELNOR_DEMO_PIDFILE");
  if (!name) return;
  FILE* f = fopen(name, "w");
  if (!f) return;
  fprintf(f, "%d\n", (int)getpid());
  fclose(f);
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--bios") == 0) direct_output = 0;
  if (!console_open_terminal()) {
    fprintf(stderr, "console_demo: no usable terminal\n");
    return 2;
  }
  con_direct_video(direct_output);
  con_set_cursor_shape(0x2000);
  write_pid();
  draw_screen();
  for (;;) {
    int key = kb_read();
    key_count++;
    char text[64];
    snprintf(text, sizeof text, "Key: %d  count: %d", key, key_count);
    show_status(text);
    if (key == 'q') break;
    if (key == 's') run_shell();
    if (key == 'l') busy_loop();
    if (key == 'b')
      for (int i = 0; i < 3; i++) {
        if (i > 0) sound_silence(50);
        sound_tone(500, 100);
      }
    if (key == 'm') {
      direct_output = !direct_output;
      con_direct_video(direct_output);
      show_status(text);
    }
    if (key == 'c') con_set_cursor_shape(con_cursor_visible() ? 0x2000 : 0x0607);
  }
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  con_text_background(0);
  con_text_color(7);
  con_clear();
  con_set_cursor_shape(0x0607);
  console_close();
  return 0;
}
