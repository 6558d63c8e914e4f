// The text console: an 80 x 25 screen model of character cells that the
// toolkit draws into, presented by one of two backends: the terminal
// (ncursesw) or headless (tests read the cells back).
//
// Coordinates are 1-based. The current window is an inclusive rectangle in
// screen coordinates; cursor positions, clearing, writing, wrapping,
// scrolling and line insertion/deletion act inside it, as on a PC text
// console. Characters are Unicode code points; strings are UTF-8.
#pragma once
#include <cstdint>

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// Attribute byte: bits 0-3 foreground (bit 3 intensity), bits 4-6
// background, bit 7 blink.
struct Cell {
  char32_t ch;   // code point shown in the cell (' ' when cleared)
  uint8_t attr;  // colours as above
};

// --- Backends -------------------------------------------------------------
// Terminal backend: takes over the terminal. Returns 0 when there is no
// usable terminal. Restores the terminal at leave_program and on fatal signals.
int console_open_terminal();
// Headless backend: no terminal; nothing sleeps.
void console_open_headless();
// Restores the terminal (or drops the headless screen); safe to call twice.
void console_close();
// Gives the terminal back (running a shell or another program) and takes it
// again with a full repaint.
void console_suspend();
void console_resume();
// 1 while a backend is open.
int console_is_open();

// --- Window, cursor, colours ------------------------------------------------
void con_window(int left, int top, int right, int bottom);
void con_clear();                 // clears the window in the current background
void con_clear_to_eol();
void con_goto(int column, int row);  // inside the window
int con_where_x();
int con_where_y();
void con_text_color(int foreground);   // 0..15 (+128 blink)
void con_text_background(int background);  // 0..7
void con_high_video();
void con_low_video();
uint8_t con_attribute();          // the attribute in force

// --- Output at the cursor -----------------------------------------------------
// '\n' moves down a row (scrolling the window at its bottom), '\r' to the
// window's first column, '\a' beeps; other characters are written and the
// cursor advances, wrapping at the window's right edge.
void con_putch(char32_t c);
void con_puts(const char* utf8);
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_insert_line();           // blank line at the cursor row, lines below move down
void con_delete_line();           // cursor row removed, blank line enters at the bottom

// --- Modes and cursor shape ----------------------------------------------------
void con_text_mode(int mode);     // 3 colour, 2 black and white, 7 monochrome
int con_text_mode_now();
void con_direct_video(int direct);  // 1: present in batches; 0: after each write
void con_set_cursor_shape(uint16_t shape);  // 0x2000 hides the cursor
uint16_t con_cursor_shape();

// --- Presenting and reading back ------------------------------------------------
// Sends what changed since the last present to the terminal.
void con_present();
Cell con_cell(int column, int row);
// Row `row` as UTF-8 text, trailing blanks kept (80 cells).
const char* con_row_text(int row);
