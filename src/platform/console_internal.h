// What the console's own files share: the screen model, which backend is
// open, and the calls from the model and the keyboard into the backends.
// Only src/platform/console_*.cpp, keyboard.cpp and sound.cpp include this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/console.h"

enum ConsoleBackend {
  BACKEND_NONE,      // no console (batch run, or closed)
  BACKEND_HEADLESS,  // tests: script in, cells out
  BACKEND_TERMINAL,  // ncursesw
};

// The PC text screen as the program sees it. Coordinates are screen
// coordinates, 1-based; the window is inclusive.
struct ScreenModel {
  Cell cells[SCREEN_ROWS][SCREEN_COLUMNS];  // [row - 1][column - 1]
  int left, top, right, bottom;  // current window, 1..80 / 1..25
  int x, y;                      // cursor, screen column / row, always inside the window
  uint8_t attr;                  // attribute new text and blank cells get
  int16_t mode;                  // text mode: 3 colour, 2 black and white, 7 monochrome
  int16_t direct;                // 1 present in batches, 0 after each write
  uint16_t shape;                // cursor shape word: start line << 8 | end line
  uint32_t dirty_rows;           // bit r - 1: row r changed since the last present
};

extern ScreenModel screen_model;
extern ConsoleBackend console_backend;

// Blank screen, whole-screen window, light grey on black, cursor home,
// colour mode, direct output, the colour adaptor's visible cursor.
void model_reset();
// 1 when the cursor shape shows a cursor (start line without bit 5).
inline int shape_visible(uint16_t shape) { return ((shape >> 8) & 0x20) == 0; }

// Milliseconds of a cheap monotonic clock (no system call; a few ms grain).
uint64_t coarse_ms();
// Sleeps `ms` milliseconds, resuming after signals.
void sleep_ms(int ms);

// --- Terminal type (console_terminal_type.cpp) ---------------------------------
// 1 when the terminal type TERM names can show the screen: the terminal
// database knows it and it can put the cursor on any cell (TERM=dumb, a
// hard-copy or a generic type cannot: curses would write the screen as a
// stream of text that no key can leave). `fd` is the terminal. Otherwise 0
// with the reason for the user in `reason` (naming the type and how to set
// it). Sends nothing to the terminal.
int terminal_type_usable(int fd, char* reason, size_t size);

// --- Terminal backend (console_terminal.cpp) ---------------------------------
int terminal_open();
void terminal_close();
void terminal_suspend();
void terminal_resume();
void terminal_present();
// Blocks for the next key in the program's codes (presents first).
int terminal_read_key();
// 1 when a key is known to be waiting; polls the terminal at most once a
// millisecond and presents in direct mode at most every 30 ms.
int terminal_key_waiting();
void terminal_flush_keys();
void terminal_bell();
int terminal_has_colours();  // 1 unless the terminal shows no colours

// --- Headless backend (console_headless.cpp) ---------------------------------
int headless_read_key();
int headless_key_waiting();
void headless_flush_keys();
