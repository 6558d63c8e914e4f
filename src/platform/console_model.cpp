// The screen model: an 80 x 25 array of cells with a window, a cursor and
// the attribute in force, written the way a PC text console writes: text
// wraps at the window's right edge, and a line feed or a character written
// in the bottom row's last cell scrolls the window up by one row.
//
// Sections:
//   state and backend switching   model_reset, console_open_* / close
//   characters                    code page 437 glyphs, UTF-8 decoding
//   window, cursor, colours
//   output                        putch / puts / printf, lines
//   modes, cursor shape, presenting and reading back
//   clocks                        coarse_ms, sleep_ms
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/console_internal.h"
#include "platform/sound.h"
#include "platform/text.h"

ScreenModel screen_model;
ConsoleBackend console_backend = BACKEND_NONE;
static int headless_colours = 1;  // the headless console stands for a colour terminal

static const uint8_t NORMAL_ATTR = 0x07;        // light grey on black
static const uint16_t START_CURSOR = 0x0607;    // the colour adaptor's underline cursor
static const uint32_t ALL_ROWS = (1u << SCREEN_ROWS) - 1;

// --- State and backend switching ---------------------------------------------

void model_reset() {
  ScreenModel& m = screen_model;
  for (auto& row : m.cells)
    for (Cell& c : row) c = Cell{U' ', NORMAL_ATTR};
  m.left = 1, m.top = 1, m.right = SCREEN_COLUMNS, m.bottom = SCREEN_ROWS;
  m.x = 1, m.y = 1;
  m.attr = NORMAL_ATTR;
  m.mode = 3;
  m.direct = 1;
  m.shape = START_CURSOR;
  m.dirty_rows = ALL_ROWS;
}

int console_open_terminal() {
  if (console_backend == BACKEND_TERMINAL) return 1;
  console_backend = BACKEND_NONE;
  model_reset();
  if (!terminal_open()) return 0;
  console_backend = BACKEND_TERMINAL;
  terminal_present();
  return 1;
}

void console_open_headless() {
  if (console_backend == BACKEND_TERMINAL) terminal_close();
  model_reset();
  headless_colours = 1;
  console_backend = BACKEND_HEADLESS;
}

void console_headless_colours(int colours) { headless_colours = colours != 0; }

int con_has_colours() {
  if (console_backend == BACKEND_TERMINAL) return terminal_has_colours();
  if (console_backend == BACKEND_HEADLESS) return headless_colours;
  return 1;
}

void console_close() {
  if (console_backend == BACKEND_TERMINAL) terminal_close();
  console_backend = BACKEND_NONE;
}

void console_suspend() {
  if (console_backend == BACKEND_TERMINAL) terminal_suspend();
}

void console_resume() {
  if (console_backend == BACKEND_TERMINAL) terminal_resume();
}

int console_is_open() { return console_backend != BACKEND_NONE; }

// BIOS output shows every write at once; direct output waits for a present.
static void after_write() {
  if (console_backend == BACKEND_TERMINAL && !screen_model.direct) terminal_present();
}

// --- Characters ------------------------------------------------------------------

// Code page 437 as Unicode: the glyphs the PC shows for bytes 0 to 31, 127
// and 128 to 255 (0 shows blank).
static const char16_t CP437_LOW[32] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};
static const char16_t CP437_HIGH[128] = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

char32_t con_cp437(uint8_t code) {
  if (code < 32) return CP437_LOW[code];
  if (code == 127) return U'\u2302';
  if (code >= 128) return CP437_HIGH[code - 128];
  return code;
}

// Appends `c` as UTF-8 to `out`; returns the bytes written (1..4).
static int encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = (char)c;
    return 1;
  }
  if (c < 0x800) {
    out[0] = (char)(0xC0 | (c >> 6));
    out[1] = (char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = (char)(0xE0 | (c >> 12));
    out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (c >> 18));
  out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
  out[3] = (char)(0x80 | (c & 0x3F));
  return 4;
}

// The code point a cell holds for `c`: control codes show their PC glyphs,
// code points outside Unicode the replacement character.
static char32_t cell_char(char32_t c) {
  if (c < 32 || c == 127) return con_cp437((uint8_t)c);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'\uFFFD';
  return c;
}

// --- Window, cursor, colours ---------------------------------------------------------

// Like the PC console, a window that does not fit the screen is ignored, and
// a new window puts the cursor in its top-left cell.
void con_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > SCREEN_COLUMNS || bottom > SCREEN_ROWS || left > right ||
      top > bottom)
    return;
  ScreenModel& m = screen_model;
  m.left = left, m.top = top, m.right = right, m.bottom = bottom;
  m.x = left, m.y = top;
}

static void set_cell(int column, int row, char32_t ch, uint8_t attr) {
  Cell& c = screen_model.cells[row - 1][column - 1];
  if (c.ch == ch && c.attr == attr) return;
  c = Cell{ch, attr};
  screen_model.dirty_rows |= 1u << (row - 1);
}

static void blank_row(int row, int from, int to) {
  for (int x = from; x <= to; x++) set_cell(x, row, U' ', screen_model.attr);
}

// Copies the window's part of screen row `from` onto row `to`.
static void copy_row(int from, int to) {
  const ScreenModel& m = screen_model;
  for (int x = m.left; x <= m.right; x++) {
    Cell c = m.cells[from - 1][x - 1];
    set_cell(x, to, c.ch, c.attr);
  }
}

void con_clear() {
  ScreenModel& m = screen_model;
  for (int y = m.top; y <= m.bottom; y++) blank_row(y, m.left, m.right);
  m.x = m.left, m.y = m.top;
  after_write();
}

void con_clear_to_eol() {
  blank_row(screen_model.y, screen_model.x, screen_model.right);
  after_write();
}

// A position outside the window is ignored, as gotoxy ignored it.
void con_goto(int column, int row) {
  ScreenModel& m = screen_model;
  int x = m.left + column - 1, y = m.top + row - 1;
  if (column < 1 || row < 1 || x > m.right || y > m.bottom) return;
  m.x = x, m.y = y;
}

int con_where_x() { return screen_model.x - screen_model.left + 1; }
int con_where_y() { return screen_model.y - screen_model.top + 1; }

// Foreground 0..15 plus 128 for blink; the background is kept.
void con_text_color(int foreground) {
  screen_model.attr = (uint8_t)((screen_model.attr & 0x70) | (foreground & 0x8F));
}

void con_text_background(int background) {
  screen_model.attr = (uint8_t)((screen_model.attr & 0x8F) | ((background & 0x07) << 4));
}

void con_high_video() { screen_model.attr |= 0x08; }
void con_low_video() { screen_model.attr &= (uint8_t)~0x08; }
uint8_t con_attribute() { return screen_model.attr; }

// --- Output --------------------------------------------------------------------------

static void scroll_window_up() {
  const ScreenModel& m = screen_model;
  for (int y = m.top; y < m.bottom; y++) copy_row(y + 1, y);
  blank_row(m.bottom, m.left, m.right);
}

static void line_feed() {
  ScreenModel& m = screen_model;
  if (m.y < m.bottom) {
    m.y++;
  } else {
    scroll_window_up();
  }
}

// One character at the cursor, with the PC console's control codes.
static void put_one(char32_t c) {
  ScreenModel& m = screen_model;
  switch (c) {
    case U'\a':
      sound_tone(500, 0);
      return;
    case U'\b':
      if (m.x > m.left) m.x--;
      return;
    case U'\n':
      line_feed();
      return;
    case U'\r':
      m.x = m.left;
      return;
  }
  set_cell(m.x, m.y, cell_char(c), m.attr);
  if (++m.x > m.right) {
    m.x = m.left;
    line_feed();
  }
}

void con_putch(char32_t c) {
  put_one(c);
  after_write();
}

static void put_utf8(const char* utf8) {
  char32_t c;
  for (int n; (n = utf8_decode(utf8, &c)) > 0; utf8 += n) put_one(c);
}

void con_puts(const char* utf8) {
  if (!utf8) return;
  put_utf8(utf8);
  after_write();
}

// Returns the number of bytes formatted (as vsnprintf counts them).
int con_printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return n;
  if ((size_t)n < sizeof small) {
    con_puts(small);
    return n;
  }
  char* big = (char*)malloc((size_t)n + 1);
  if (!big) return -1;
  va_start(args, format);
  vsnprintf(big, (size_t)n + 1, format, args);
  va_end(args);
  con_puts(big);
  free(big);
  return n;
}

void con_insert_line() {
  const ScreenModel& m = screen_model;
  for (int y = m.bottom; y > m.y; y--) copy_row(y - 1, y);
  blank_row(m.y, m.left, m.right);
  after_write();
}

void con_delete_line() {
  const ScreenModel& m = screen_model;
  for (int y = m.y; y < m.bottom; y++) copy_row(y + 1, y);
  blank_row(m.bottom, m.left, m.right);
  after_write();
}

// --- Modes, cursor shape, presenting and reading back ---------------------------------

// Setting a mode behaves like the BIOS mode switch: whole-screen window,
// light grey on black, blank screen, cursor home. The cursor shape is kept.
void con_text_mode(int mode) {
  ScreenModel& m = screen_model;
  m.mode = (int16_t)(mode == 2 || mode == 7 ? mode : 3);
  m.left = 1, m.top = 1, m.right = SCREEN_COLUMNS, m.bottom = SCREEN_ROWS;
  m.attr = NORMAL_ATTR;
  con_clear();
}

int con_text_mode_now() { return screen_model.mode; }

void con_direct_video(int direct) { screen_model.direct = (int16_t)(direct != 0); }

void con_set_cursor_shape(uint16_t shape) {
  screen_model.shape = shape;
  after_write();
}

uint16_t con_cursor_shape() { return screen_model.shape; }
int con_cursor_visible() { return shape_visible(screen_model.shape); }

void con_present() {
  if (console_backend == BACKEND_TERMINAL) {
    terminal_present();
  } else {
    screen_model.dirty_rows = 0;
  }
}

Cell con_cell(int column, int row) {
  if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS)
    return Cell{U' ', 0};
  return screen_model.cells[row - 1][column - 1];
}

const char* con_text(int row, int first, int last) {
  static char text[SCREEN_COLUMNS * 4 + 1];
  int n = 0;
  if (first < 1) first = 1;
  if (last > SCREEN_COLUMNS) last = SCREEN_COLUMNS;
  if (row >= 1 && row <= SCREEN_ROWS)
    for (int x = first; x <= last; x++) n += encode_utf8(screen_model.cells[row - 1][x - 1].ch, text + n);
  text[n] = '\0';
  return text;
}

const char* con_row_text(int row) { return con_text(row, 1, SCREEN_COLUMNS); }

// --- Clocks ----------------------------------------------------------------------------

uint64_t coarse_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec want{ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&want, &want) != 0 && errno == EINTR) {
  }
}
