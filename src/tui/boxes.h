// Message boxes, the keyboard with its push-back stack, and the beep.
#pragma once

enum KeyCode {
  K_BACKSPACE = 8, K_ENTER = 13, K_ESC = 27,
  K_F1 = 315, K_F2 = 316, K_F3 = 317, K_F4 = 318, K_F5 = 319,
  K_F6 = 320, K_F7 = 321, K_F8 = 322, K_F9 = 323, K_F10 = 324,
  K_HOME = 327, K_UP = 328, K_PGUP = 329, K_LEFT = 331, K_RIGHT = 333,
  K_END = 335, K_DOWN = 336, K_PGDN = 337, K_INS = 338, K_DEL = 339,
};

extern int last_key;  // last code returned by get_key

// Each takes four lines; callers pass "" for a blank line. In a batch run
// every box prints its lines and "Abnormal exit." and ends the program (status 1).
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
void reset_keyboard_state();  // empties the push-back stack (tests)
