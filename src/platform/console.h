// The text console: an 80 x 25 screen model of character cells that the
// toolkit draws into, presented by one of two backends: the terminal
// (ncursesw) or headless (tests read the cells back).
//
// Coordinates are 1-based. The current window is an inclusive rectangle in
// screen coordinates; cursor positions, clearing, writing, wrapping,
// scrolling and line insertion/deletion act inside it, as on a PC text
// console. Characters are Unicode code points; strings are UTF-8 (a byte
// that starts no valid UTF-8 sequence is taken as a code page 437
// character). Control codes other than those con_putch acts on are shown as
// their PC glyphs (0x10 as '►', 0x18 as '↑' ...).
//
// Output and presenting: every primitive changes the model only. With BIOS
// output (con_direct_video(0)) the terminal shows each write call at once;
// with direct output it shows the model at con_present, when the program
// reads or waits for a key (kb_read, kb_waiting at most every ~30 ms), and
// before a tone. Presenting sends only the cells that changed.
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
// Terminal backend: takes over the terminal (stdin/stdout, or /dev/tty when
// they are not a terminal). Returns 0 when there is no usable terminal:
// none at all, or a terminal type (TERM) that is unset, unknown, or cannot
// put the cursor on a given cell (TERM=dumb); nothing is written to the
// terminal then. Restores the terminal at leave_program, at exit and on
// fatal signals.
int console_open_terminal();
// Why the last console_open_terminal returned 0, for the user: a sentence
// without the program's name, naming the terminal type and how to set it
// when that was the reason ("no terminal to run on" when there was none).
// Empty after one that succeeded.
const char* console_terminal_refusal();
// Headless backend: no terminal; nothing sleeps. Both backends start from a
// blank screen in light grey on black, whole-screen window, cursor home,
// colour mode, direct output and cursor shape 0x0607 (visible); opening
// leaves the key script as it is.
void console_open_headless();
// Restores the terminal (or drops the headless screen); safe to call twice.
// The model stays readable.
void console_close();
// Gives the terminal back (running a shell or another program) and takes it
// again with a full repaint. Closing and suspending leave the terminal's
// own screen as the program's screen was: cleared when it was blank (light
// grey on black), otherwise as it stood before the program started.
void console_suspend();
void console_resume();
// 1 while a backend is open.
int console_is_open();
// 1 when the open backend can show colours: the terminal when it has at
// least 8 of them, the headless console unless a test made it a terminal
// without colours with console_headless_colours(0) (until it is opened
// again), and 1 with no backend open.
int con_has_colours();
void console_headless_colours(int colours);

// --- Window, cursor, colours ------------------------------------------------
// Screen coordinates; a window that does not fit 1..80 x 1..25 (or has
// left > right, top > bottom) is ignored. A new window puts the cursor on
// its cell (1, 1).
void con_window(int left, int top, int right, int bottom);
void con_clear();                 // blanks the window in the attribute in force; cursor to (1, 1)
void con_clear_to_eol();          // blanks from the cursor to the window's right edge; cursor stays
void con_goto(int column, int row);  // window-relative; a position outside the window is ignored
int con_where_x();
int con_where_y();
void con_text_color(int foreground);   // 0..15 (+128 blink)
void con_text_background(int background);  // 0..7
void con_high_video();
void con_low_video();
uint8_t con_attribute();          // the attribute in force

// --- Output at the cursor -----------------------------------------------------
// '\n' moves down a row keeping the column (scrolling the window at its
// bottom), so "\n\r" starts the next row; '\r' goes to the window's first
// column, '\b' one column left (not past the window's left edge, erasing
// nothing), '\a' beeps. Other characters are written in the attribute in
// force and the cursor advances; past the window's right edge it goes to the
// start of the next row, and writing the last cell of the window's bottom
// row scrolls the window up at once (the cursor stays in the window).
// Scrolling and the line operations blank new rows in the attribute in force.
void con_putch(char32_t c);
void con_puts(const char* utf8);
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_insert_line();           // blank line at the cursor row, lines below move down
void con_delete_line();           // cursor row removed, blank line enters at the bottom

// --- Modes and cursor shape ----------------------------------------------------
// 3 colour, 2 black and white, 7 monochrome (anything else counts as 3).
// Like the BIOS mode switch it resets the window to the whole screen and the
// attribute to light grey on black, and clears the screen; the cursor shape
// is kept. The terminal shows modes 2 and 7 in shades of grey; the cells
// keep the attributes written.
void con_text_mode(int mode);
int con_text_mode_now();
void con_direct_video(int direct);  // 1: present in batches; 0: after each write
// Start scan line in the high byte, end line in the low byte, as the video
// BIOS takes it. A start line with bit 5 set (0x2000) hides the cursor. The
// terminal shows a visible cursor in its normal form, or in its more visible
// form for a tall shape (covering more than 30 % of the cell: 0x0507, 0x090C).
void con_set_cursor_shape(uint16_t shape);
uint16_t con_cursor_shape();
int con_cursor_visible();         // 1 unless the shape hides the cursor

// --- Presenting and reading back ------------------------------------------------
// Sends what changed since the last present to the terminal.
void con_present();
Cell con_cell(int column, int row);
// Row `row` as UTF-8 text, trailing blanks kept (80 cells); "" outside 1..25.
// A frame character takes three bytes, so index cells with con_text or
// con_cell, not bytes of this text. Valid until the next call of either.
const char* con_row_text(int row);
// Cells `first` to `last` (columns, clipped to 1..80) of row `row` as UTF-8.
const char* con_text(int row, int first, int last);
// The Unicode character code page 437 shows for `code` (0xCD '═', 0x10 '►').
char32_t con_cp437(uint8_t code);
