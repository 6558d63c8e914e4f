// Message boxes, the keyboard with its push-back stack, and the beep.
#pragma once

#include "platform/keyboard.h"  // the key codes (KeyCode)

// The keyboard's state that callers read.
struct KeyboardState {
  int last_key;  // last code returned by get_key (0 before the first)
};
extern KeyboardState keyboard;

// Each takes four lines; callers pass "" for a blank line. In a run without
// a screen (video.no_screen) every box ends the program with status 1: a
// batch run prints its lines and "Abnormal exit." on standard output; with
// video.box_prefix set its lines that are not blank go to standard error,
// each after the prefix.
int error_box(const char* line1, const char* line2, const char* line3, const char* line4);    // 1
int retry_box(const char* line1, const char* line2, const char* line3, const char* line4);    // 1 Esc, 0 Enter
int warning_box(const char* line1, const char* line2, const char* line3, const char* line4);  // 1
// A warning box that offers a choice: Esc or Enter closes it, `key_line`
// tells what each does. Returns 1 for Esc, 0 for Enter.
int warning_choice_box(const char* key_line, const char* line1, const char* line2, const char* line3,
                       const char* line4);

int get_key();
void push_key(int code);
int pop_key();
int wait_key(int accept_enter);
void flush_keyboard();
// 1 when a key is waiting on the keyboard (the push-back stack not counted).
int key_waiting();
void beep(int count);
void reset_keyboard_state();  // empties the push-back stack, no last key
