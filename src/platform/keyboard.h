// The keyboard: keys arrive as the program's own codes: a character key
// gives its character (1..255), a key without one gives 256 + its PC scan
// code (F1 315 .. F10 324, Home 327, Up 328, PgUp 329, Left 331, Right 333,
// End 335, Down 336, PgDn 337, Ins 338, Del 339). Ctrl-C and other control
// keys arrive as codes the screens refuse. The terminal backend decodes the
// terminal's sequences; the headless backend plays a script.
//
// Terminal decoding: Backspace (8 or 127) gives 8; Enter (CR, LF or the
// keypad's Enter) 13; Esc 27 after a short wait (25 ms) for the rest of a
// sequence; Ctrl-<letter> its control code (Ctrl-C 3); Alt-<letter or digit>
// 256 + the PC's Alt scan code; F11/F12 389/390, Shift-Tab 271, keypad 5 332;
// other keys without a character, and characters beyond 255, give 256.
#pragma once

// The codes of the keys the screens act on, and of the other keys the
// terminal backend decodes.
enum KeyCode {
  K_BACKSPACE = 8, K_ENTER = 13, K_ESC = 27,
  K_SHIFT_TAB = 256 + 0x0F,
  K_F1 = 315, K_F2 = 316, K_F3 = 317, K_F4 = 318, K_F5 = 319,
  K_F6 = 320, K_F7 = 321, K_F8 = 322, K_F9 = 323, K_F10 = 324,
  K_HOME = 327, K_UP = 328, K_PGUP = 329, K_LEFT = 331, K_KEYPAD_5 = 332, K_RIGHT = 333,
  K_END = 335, K_DOWN = 336, K_PGDN = 337, K_INS = 338, K_DEL = 339,
  K_F11 = 256 + 0x85, K_F12 = 256 + 0x86,
  K_NO_CHARACTER = 256,  // a key without a character and without a code here
};

// Waits for a key. Presents the screen first. With no console open (batch
// run) it returns Esc at once, so nothing can hang waiting.
int kb_read();
// 1 when a key is waiting. Cheap enough to call at every learning event: the
// terminal is polled at most once per clock tick (about a millisecond), and in
// direct mode the screen is presented at most every ~30 ms from here.
int kb_waiting();
// Discards the keys typed ahead (terminal). Headless, see below.
void kb_flush();

// --- Headless backend ----------------------------------------------------------
// Appends keys to the script. When a test reads past the end of its script
// the program aborts with "headless key script exhausted" and the screen, so
// a missing key fails the test instead of hanging it. kb_waiting is 1 while
// script keys remain.
void kb_script(const int* codes, int count);
// Bytes as codes: printable characters, \r or \n (Enter, 13), \x1b (Esc), \b.
void kb_script_text(const char* text);
int kb_script_left();   // keys still in the script (marks not counted)
// Empties the script and turns kb_headless_flush_discards off again.
void kb_script_clear();

// A script entry that is no key: it separates keys "typed ahead" from keys
// typed after a flush (see kb_headless_flush_discards). Reading skips it.
inline constexpr int KB_FLUSH_MARK = -1;
void kb_script_flush_mark();  // appends KB_FLUSH_MARK

// Headless kb_flush: by default it discards nothing, because tests script
// their keys before the screens run and keys typed ahead are exactly what
// they feed. A test of typed-ahead keys turns this on: kb_flush then drops
// the script up to and including the next KB_FLUSH_MARK (the whole script
// when there is none). Off again after kb_script_clear.
void kb_headless_flush_discards(int on);
