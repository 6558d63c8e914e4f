// The keyboard: keys arrive as the program's own codes: a character key
// gives its character (1..255), a key without one gives 256 + its PC scan
// code (F1 315 .. F10 324, Home 327, Up 328, PgUp 329, Left 331, Right 333,
// End 335, Down 336, PgDn 337, Ins 338, Del 339). Ctrl-C and other control
// keys arrive as codes the screens refuse. The terminal backend decodes the
// terminal's sequences; the headless backend plays a script.
#pragma once

int kb_read();     // waits for a key
int kb_waiting();  // 1 when a key is waiting
void kb_flush();   // discards waiting keys

// Headless backend: appends keys to the script. When a test reads past the
// end of its script the program aborts with a message, so a missing key
// fails the test instead of hanging it.
void kb_script(const int* codes, int count);
void kb_script_text(const char* text);  // printable characters and \r (Enter), \x1b (Esc)
int kb_script_left();
void kb_script_clear();
