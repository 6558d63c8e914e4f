// The terminal backend: shows the screen model in the top-left 80 x 25 cells
// of the terminal with ncursesw, and decodes the terminal's keys into the
// program's codes. This and console_terminal_type.cpp (the check of the
// terminal type) are the only files that include curses.h.
//
// Sections:
//   state
//   opening and closing      locale, streams, curses modes, colours, cleanups
//   signals                  the terminal is restored before a fatal signal ends us
//   suspend and resume       a shell or another program gets the terminal
//   presenting               attributes, glyphs, the diff against what was
//                            sent, the notice for a terminal that is too small
//   keys                     decoding, reading, polling, flushing
//   bell
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/console_internal.h"
#include "platform/keyboard.h"
#include "platform/system.h"

// --- State ---------------------------------------------------------------------------

enum TerminalState { TERM_CLOSED, TERM_ACTIVE, TERM_SUSPENDED };
enum ColourKind { COLOURS_NONE, COLOURS_8, COLOURS_16 };

// Signals that end the program: the terminal is given back before they do.
static const int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                    SIGSEGV, SIGBUS, SIGFPE, SIGILL};
static const int SIGNAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];
static const int ESCAPE_DELAY_MS = 25;     // wait for the rest of an escape sequence
static const int DIRECT_PRESENT_MS = 30;   // kb_waiting presents at most this often
static const int QUEUE_SIZE = 16;          // keys decoded ahead of kb_read
static const int LOST_AFTER_ERRORS = 1000; // failed blocking reads in a row: terminal gone

struct Terminal {
  volatile sig_atomic_t state;  // TerminalState; read by the signal handler
  SCREEN* screen;               // the curses screen while open
  FILE* in;                     // key input
  FILE* out;                    // screen output
  int owns_streams;             // 1 when in/out were opened on /dev/tty
  int fd;                       // output descriptor: terminal modes, signal-time restore
  termios shell_modes;          // terminal modes before we took the terminal
  char restore[256];            // sequences that leave our screen mode (for signals)
  size_t restore_len;           // bytes used in restore
  struct sigaction original[SIGNAL_COUNT];  // dispositions before we took the terminal
  int caught[SIGNAL_COUNT];     // 1 when our handler replaced original[i]
  struct sigaction original_tstp;   // SIGTSTP before curses (curses installs its own)
  struct sigaction original_winch;  // SIGWINCH before curses
  struct sigaction curses_tstp;     // curses' SIGTSTP handler, set aside while suspended
  int utf8;                     // the locale's encoding is UTF-8
  ColourKind colours;           // 16 colours, 8 (bold for intensity) or none
  short pair_of[16 * 8];        // colour pair given to foreground + 16 * background, 0 none yet
  int pairs_used;               // pairs 1..pairs_used are given out
  Cell sent[SCREEN_ROWS][SCREEN_COLUMNS];  // what the terminal shows now
  int sent_valid;               // 0: send every cell at the next present
  int cursor_mode;              // last curs_set value, -1 unknown
  int too_small;                // the size notice stands instead of the screen
  int small_rows, small_cols;   // size the notice was drawn for
  uint64_t last_poll_ms;        // coarse clock at the last poll of kb_waiting
  uint64_t last_present_ms;     // coarse clock at the last present
  int queue[QUEUE_SIZE];        // decoded keys not yet read, oldest first
  int queue_head, queue_count;  // ring position and fill
  int read_errors;              // failed blocking reads in a row
};
static Terminal terminal;

// --- Opening and closing ----------------------------------------------------------------

static void close_streams() {
  if (terminal.owns_streams) {
    if (terminal.in) fclose(terminal.in);
    if (terminal.out) fclose(terminal.out);
  } else if (terminal.out) {
    fflush(terminal.out);
  }
  terminal.in = terminal.out = nullptr;
  terminal.owns_streams = 0;
}

// Standard input and output when both are the terminal; otherwise the
// controlling terminal itself, so that a redirected output stays clean.
static int open_streams() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    terminal.in = stdin, terminal.out = stdout, terminal.owns_streams = 0;
  } else {
    terminal.owns_streams = 1;
    terminal.in = fopen("/dev/tty", "re");
    terminal.out = fopen("/dev/tty", "we");
    if (!terminal.in || !terminal.out) {
      close_streams();
      return 0;
    }
  }
  terminal.fd = fileno(terminal.out);
  if (tcgetattr(terminal.fd, &terminal.shell_modes) != 0) {
    close_streams();
    return 0;
  }
  return 1;
}

// Appends a terminfo string to out[*length] (room bytes) without its
// padding ("$<5>"), which only curses' own output routine understands.
static void add_capability(const char* capability, char* out, size_t* length, size_t room) {
  const char* s = tigetstr(capability);
  if (!s || s == (const char*)-1) return;
  for (; *s; s++) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = strchr(s, '>');
      if (end) {
        s = end;
        continue;
      }
    }
    if (*length + 1 >= room) return;
    out[(*length)++] = *s;
  }
}

static void add_restore(const char* capability) {
  add_capability(capability, terminal.restore, &terminal.restore_len, sizeof terminal.restore);
}

static void build_restore() {
  terminal.restore_len = 0;
  add_restore("sgr0");
  add_restore("op");
  add_restore("cnorm");
  add_restore("rmkx");
  add_restore("rmcup");
}

// Raw keys (Ctrl-C is a key, not a signal), no echo, CR kept as CR, the
// keypad decoded, a short escape delay so that Esc answers at once.
static void set_modes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);
  set_escdelay(ESCAPE_DELAY_MS);
}

// Pairs are given out as colour combinations are first shown: a screen
// uses a few dozen at most, fewer than even an 8-colour terminal's 63.
static void start_colours() {
  terminal.colours = COLOURS_NONE;
  memset(terminal.pair_of, 0, sizeof terminal.pair_of);
  terminal.pairs_used = 0;
  if (!has_colors() || start_color() == ERR || COLOR_PAIRS < 2) return;
  if (COLORS >= 16) {
    terminal.colours = COLOURS_16;
  } else if (COLORS >= 8) {
    terminal.colours = COLOURS_8;
  }
}

int terminal_has_colours() { return terminal.colours != COLOURS_NONE; }

static void save_dispositions();
static void catch_signals();
static void restore_dispositions();

static void register_cleanups() {
  static int registered;
  if (registered) return;
  registered = 1;
  at_leave(console_close);
  atexit(console_close);
}

// Why the last terminal_open failed, for console_terminal_refusal.
static char refusal[320] = "";

const char* console_terminal_refusal() { return refusal; }

int terminal_open() {
  if (terminal.state != TERM_CLOSED) return 1;
  setlocale(LC_CTYPE, "");
  terminal.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  snprintf(refusal, sizeof refusal, "no terminal to run on");
  if (!open_streams()) return 0;
  if (!terminal_type_usable(terminal.fd, refusal, sizeof refusal)) {
    close_streams();
    return 0;
  }
  save_dispositions();
  terminal.screen = newterm(nullptr, terminal.out, terminal.in);
  if (!terminal.screen) {
    close_streams();
    return 0;
  }
  refusal[0] = '\0';
  set_modes();
  start_colours();
  build_restore();
  terminal.sent_valid = 0;
  terminal.cursor_mode = -1;
  terminal.too_small = 0;
  terminal.queue_count = 0;
  terminal.read_errors = 0;
  terminal.state = TERM_ACTIVE;
  catch_signals();
  register_cleanups();
  return 1;
}

// Leaving curses switches back to the terminal's own screen, which still
// shows what was there before we started. When our screen was cleared
// before it is given back (to a shell, another program, or at the end),
// that screen is cleared as well, so the user meets the cleared screen.
static void clear_own_screen_if_blank() {
  for (int row = 0; row < SCREEN_ROWS; row++)
    for (int col = 0; col < SCREEN_COLUMNS; col++) {
      Cell cell = screen_model.cells[row][col];
      if (cell.ch != U' ' || (cell.attr & 0x70)) return;
    }
  char sequence[64];
  size_t length = 0;
  add_capability("clear", sequence, &length, sizeof sequence);
  fwrite(sequence, 1, length, terminal.out);
  fflush(terminal.out);
}

// Shows the last frame (a terminal without an alternate screen keeps it),
// then gives the terminal back as it was.
void terminal_close() {
  if (terminal.state == TERM_CLOSED) return;
  if (terminal.state == TERM_ACTIVE) {
    terminal_present();
    endwin();
    clear_own_screen_if_blank();
  }
  terminal.state = TERM_CLOSED;
  delscreen(terminal.screen);
  terminal.screen = nullptr;
  restore_dispositions();
  close_streams();
}

// --- Signals -------------------------------------------------------------------------------

// Only async-signal-safe calls: the prepared sequences and the saved modes.
static void restore_for_signal() {
  if (terminal.state != TERM_ACTIVE) return;
  terminal.state = TERM_CLOSED;
  ssize_t written = write(terminal.fd, terminal.restore, terminal.restore_len);
  (void)written;
  tcsetattr(terminal.fd, TCSANOW, &terminal.shell_modes);
}

// While a shell or program runs in the foreground, Ctrl-C and Ctrl-\ are
// meant for it: we stay alive. Otherwise restore, then let the signal do
// what it did before we took the terminal.
static void on_fatal_signal(int sig) {
  int saved_errno = errno;
  if ((sig == SIGINT || sig == SIGQUIT) && terminal.state == TERM_SUSPENDED) {
    errno = saved_errno;
    return;
  }
  restore_for_signal();
  for (int i = 0; i < SIGNAL_COUNT; i++)
    if (FATAL_SIGNALS[i] == sig) sigaction(sig, &terminal.original[i], nullptr);
  raise(sig);
  errno = saved_errno;
}

// Before newterm, which installs curses' own handlers for some of them.
static void save_dispositions() {
  for (int i = 0; i < SIGNAL_COUNT; i++) sigaction(FATAL_SIGNALS[i], nullptr, &terminal.original[i]);
  sigaction(SIGTSTP, nullptr, &terminal.original_tstp);
  sigaction(SIGWINCH, nullptr, &terminal.original_winch);
}

static int ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

static void catch_signals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < SIGNAL_COUNT; i++) {
    terminal.caught[i] = !ignored(terminal.original[i]);
    if (terminal.caught[i]) sigaction(FATAL_SIGNALS[i], &action, nullptr);
  }
}

static void restore_dispositions() {
  for (int i = 0; i < SIGNAL_COUNT; i++)
    if (terminal.caught[i]) sigaction(FATAL_SIGNALS[i], &terminal.original[i], nullptr);
  sigaction(SIGTSTP, &terminal.original_tstp, nullptr);
  sigaction(SIGWINCH, &terminal.original_winch, nullptr);
}

// --- Suspend and resume ------------------------------------------------------------------

// While suspended, a stop (Ctrl-Z in the child) stops us plainly: curses'
// own stop handler would take the terminal back in the middle of the child.
void terminal_suspend() {
  if (terminal.state != TERM_ACTIVE) return;
  def_prog_mode();
  endwin();
  clear_own_screen_if_blank();
  struct sigaction plain;
  memset(&plain, 0, sizeof plain);
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(SIGTSTP, &plain, &terminal.curses_tstp);
  terminal.state = TERM_SUSPENDED;
}

// The window may have changed size while another program had it.
static void refresh_size() {
  winsize size;
  if (ioctl(terminal.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
}

static void force_repaint() {
  werase(stdscr);
  clearok(curscr, TRUE);
  terminal.sent_valid = 0;
  terminal.cursor_mode = -1;
  terminal.small_rows = terminal.small_cols = 0;
}

void terminal_resume() {
  if (terminal.state != TERM_SUSPENDED) return;
  sigaction(SIGTSTP, &terminal.curses_tstp, nullptr);
  reset_prog_mode();
  terminal.state = TERM_ACTIVE;
  refresh_size();
  force_repaint();
  terminal_present();
}


// --- Presenting ----------------------------------------------------------------------------

// PC colour numbers (blue 1, red 4) in curses' order (red 1, blue 4).
static const short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Black-and-white and monochrome modes: black, light grey, dark grey, white.
static uint8_t grey_attr(uint8_t attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (fg != 0 && fg != 8) fg = (fg & 8) ? 15 : 7;
  if (bg != 0) bg = 7;
  return (uint8_t)((attr & 0x80) | bg << 4 | fg);
}

// The pair for PC colours fg on bg; 0 (the terminal's default colours)
// when the terminal has no pair left.
static short pair_for(int fg, int bg) {
  short& pair = terminal.pair_of[bg * 16 + fg];
  if (pair == 0 && terminal.pairs_used + 1 < COLOR_PAIRS && terminal.pairs_used < 16 * 8) {
    short foreground = (short)(CURSES_COLOUR[fg & 7] + ((fg & 8) ? 8 : 0));
    if (init_pair((short)(terminal.pairs_used + 1), foreground, CURSES_COLOUR[bg]) == OK)
      pair = (short)++terminal.pairs_used;
  }
  return pair;
}

// With 16 colours the bright ones are colours 8..15; with 8, bold stands
// for intensity; without colours, a light background shows reversed.
static void curses_attr(uint8_t attr, attr_t* attrs, short* pair) {
  if (screen_model.mode != 3) attr = grey_attr(attr);
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  *attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  *pair = 0;
  switch (terminal.colours) {
    case COLOURS_16:
      *pair = pair_for(fg, bg);
      break;
    case COLOURS_8:
      *pair = pair_for(fg & 7, bg);
      if (fg & 8) *attrs |= A_BOLD;
      break;
    case COLOURS_NONE:
      break;
  }
  if (*pair == 0) {
    if (bg != 0) *attrs |= A_REVERSE;
    if (fg & 8) *attrs |= A_BOLD;
  }
}

// The terminal's line-drawing set for a locale that cannot carry Unicode.
static const cchar_t* line_drawing(char32_t c) {
  switch (c) {
    case U'═': return WACS_D_HLINE;
    case U'║': return WACS_D_VLINE;
    case U'╔': return WACS_D_ULCORNER;
    case U'╗': return WACS_D_URCORNER;
    case U'╚': return WACS_D_LLCORNER;
    case U'╝': return WACS_D_LRCORNER;
    case U'─': return WACS_HLINE;
    case U'│': return WACS_VLINE;
    case U'┌': return WACS_ULCORNER;
    case U'┐': return WACS_URCORNER;
    case U'└': return WACS_LLCORNER;
    case U'┘': return WACS_LRCORNER;
    case U'├': return WACS_LTEE;
    case U'┤': return WACS_RTEE;
    case U'┬': return WACS_TTEE;
    case U'┴': return WACS_BTEE;
    case U'┼': return WACS_PLUS;
    case U'█': case U'▌': case U'▐': case U'▄': case U'▀': case U'■': return WACS_BLOCK;
    case U'░': return WACS_BOARD;
    case U'▒': case U'▓': return WACS_CKBOARD;
    case U'►': case U'→': return WACS_RARROW;
    case U'◄': case U'←': return WACS_LARROW;
    case U'↑': case U'▲': return WACS_UARROW;
    case U'↓': case U'▼': return WACS_DARROW;
    case U'°': return WACS_DEGREE;
    case U'±': return WACS_PLMINUS;
    case U'·': case U'∙': case U'•': return WACS_BULLET;
    case U'≤': return WACS_LEQUAL;
    case U'≥': return WACS_GEQUAL;
    case U'π': return WACS_PI;
    case U'£': return WACS_STERLING;
  }
  return nullptr;
}

// A character that would not take exactly one column shows as '?', so the
// 80-column grid never shifts.
static void make_cchar(Cell cell, cchar_t* out) {
  attr_t attrs;
  short pair;
  curses_attr(cell.attr, &attrs, &pair);
  wchar_t text[2] = {L'?', L'\0'};
  if (cell.ch >= 32 && cell.ch < 127) {
    text[0] = (wchar_t)cell.ch;
  } else if (terminal.utf8) {
    if (wcwidth((wchar_t)cell.ch) == 1) text[0] = (wchar_t)cell.ch;
  } else if (const cchar_t* drawing = line_drawing(cell.ch)) {
    wchar_t glyph[CCHARW_MAX + 1];
    attr_t glyph_attrs;
    short glyph_pair;
    if (getcchar(drawing, glyph, &glyph_attrs, &glyph_pair, nullptr) != ERR) {
      setcchar(out, glyph, attrs | glyph_attrs, pair, nullptr);
      return;
    }
  }
  setcchar(out, text, attrs, pair, nullptr);
}

static int same_cell(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }

// Sends the runs of cells of row `row` (0-based) that differ from what the
// terminal shows.
static void send_row(int row) {
  const Cell* now = screen_model.cells[row];
  Cell* shown = terminal.sent[row];
  cchar_t run[SCREEN_COLUMNS];
  int x = 0;
  while (x < SCREEN_COLUMNS) {
    if (terminal.sent_valid && same_cell(now[x], shown[x])) {
      x++;
      continue;
    }
    int start = x, n = 0;
    while (x < SCREEN_COLUMNS && !(terminal.sent_valid && same_cell(now[x], shown[x]))) {
      make_cchar(now[x], &run[n++]);
      shown[x] = now[x];
      x++;
    }
    mvwadd_wchnstr(stdscr, row, start, run, n);
  }
}

// curs_set: 0 hidden, 1 normal, 2 very visible (for a tall shape).
static int cursor_mode_for(uint16_t shape) {
  if (!shape_visible(shape)) return 0;
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  if (start > end) return 1;
  return 10 * (end - start + 1) > 3 * (end + 1) ? 2 : 1;
}

static void show_cursor(int mode) {
  if (mode == terminal.cursor_mode) return;
  if (curs_set(mode) == ERR && mode == 2) curs_set(1);
  terminal.cursor_mode = mode;
}

static void show_small_notice(int rows, int cols) {
  if (terminal.too_small && rows == terminal.small_rows && cols == terminal.small_cols) return;
  terminal.too_small = 1;
  terminal.small_rows = rows, terminal.small_cols = cols;
  terminal.sent_valid = 0;
  char size[96];
  snprintf(size, sizeof size, "This one is %d x %d: please make the window larger.", cols, rows);
  const char* lines[2] = {"This program needs a terminal of at least 80 x 25.", size};
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  int top = rows / 2 - 1 > 0 ? rows / 2 - 1 : 0;
  for (int i = 0; i < 2 && top + i < rows; i++) {
    int length = (int)strlen(lines[i]);
    int left = cols > length ? (cols - length) / 2 : 0;
    mvwaddnstr(stdscr, top + i, left, lines[i], cols - left);
  }
  show_cursor(0);
  wnoutrefresh(stdscr);
  doupdate();
}

void terminal_present() {
  if (terminal.state != TERM_ACTIVE) return;
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  if (rows < SCREEN_ROWS || cols < SCREEN_COLUMNS) {
    show_small_notice(rows, cols);
    return;
  }
  if (terminal.too_small) {
    terminal.too_small = 0;
    force_repaint();
  }
  for (int row = 0; row < SCREEN_ROWS; row++)
    if (!terminal.sent_valid || (screen_model.dirty_rows >> row & 1)) send_row(row);
  terminal.sent_valid = 1;
  screen_model.dirty_rows = 0;
  wmove(stdscr, screen_model.y - 1, screen_model.x - 1);
  show_cursor(cursor_mode_for(screen_model.shape));
  wnoutrefresh(stdscr);
  doupdate();
  terminal.last_present_ms = coarse_ms();
}

// Curses has already given stdscr the new size.
static void on_resize() {
  force_repaint();
  terminal_present();
}

// --- Keys ------------------------------------------------------------------------------------

static void queue_push(int code) {
  if (terminal.queue_count == QUEUE_SIZE) return;
  terminal.queue[(terminal.queue_head + terminal.queue_count++) % QUEUE_SIZE] = code;
}

static int queue_pop() {
  int code = terminal.queue[terminal.queue_head];
  terminal.queue_head = (terminal.queue_head + 1) % QUEUE_SIZE;
  terminal.queue_count--;
  return code;
}

static const int NO_CHARACTER = K_NO_CHARACTER;  // a key the screens refuse, like Ctrl-Break

// Curses key codes to 256 + the PC scan code.
static int special_key(wint_t key) {
  if (key >= (wint_t)KEY_F(1) && key <= (wint_t)KEY_F(10)) return K_F1 + (int)(key - KEY_F(1));
  if (key == (wint_t)KEY_F(11)) return K_F11;
  if (key == (wint_t)KEY_F(12)) return K_F12;
  if (key >= (wint_t)KEY_F(13) && key <= (wint_t)KEY_F(22))  // Shift-F1..F10
    return 256 + 0x54 + (int)(key - KEY_F(13));
  if (key >= (wint_t)KEY_F(25) && key <= (wint_t)KEY_F(34))  // Ctrl-F1..F10
    return 256 + 0x5E + (int)(key - KEY_F(25));
  switch (key) {
    case KEY_UP: return K_UP;
    case KEY_DOWN: return K_DOWN;
    case KEY_LEFT: return K_LEFT;
    case KEY_RIGHT: return K_RIGHT;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return K_HOME;
    case KEY_END: case KEY_C1: case KEY_SELECT: return K_END;
    case KEY_PPAGE: case KEY_A3: return K_PGUP;
    case KEY_NPAGE: case KEY_C3: return K_PGDN;
    case KEY_B2: return K_KEYPAD_5;
    case KEY_IC: return K_INS;
    case KEY_DC: return K_DEL;
    case KEY_BACKSPACE: return K_BACKSPACE;
    case KEY_ENTER: return K_ENTER;
    case KEY_BTAB: return K_SHIFT_TAB;
  }
  return NO_CHARACTER;
}

static int character_key(wint_t c) {
  if (c == 127) return K_BACKSPACE;  // the Backspace of most terminals
  if (c == 10) return K_ENTER;       // Enter sent as a line feed
  if (c >= 1 && c < 256) return (int)c;
  return NO_CHARACTER;
}

// Esc and a character in one burst is Alt with that key: 256 + the PC's
// Alt scan code for letters and digits.
static int alt_key(wint_t c) {
  static const char* const ROWS[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int FIRST_SCAN[3] = {0x10, 0x1E, 0x2C};
  if (c >= '1' && c <= '9') return 256 + 0x78 + (int)(c - '1');
  if (c == '0') return 256 + 0x81;
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c < 'a' || c > 'z') return NO_CHARACTER;
  for (int r = 0; r < 3; r++)
    if (const char* at = strchr(ROWS[r], (int)c)) return 256 + FIRST_SCAN[r] + (int)(at - ROWS[r]);
  return NO_CHARACTER;
}

// A terminal that keeps failing blocking reads has gone (hung up while
// SIGHUP was ignored): nothing can be typed any more.
static void note_read_error() {
  if (++terminal.read_errors < LOST_AFTER_ERRORS) return;
  console_close();
  exit(1);
}

static void take_key(int code) {
  if (!terminal.too_small) queue_push(code);
}

// After Esc: a character already waiting makes it an Alt key; anything else
// waiting is a key of its own.
static void take_after_escape() {
  wint_t key;
  wtimeout(stdscr, 0);
  int result = wget_wch(stdscr, &key);
  if (result == ERR) {
    take_key(K_ESC);
  } else if (result == OK && key > 32 && key < 127) {
    take_key(alt_key(key));
  } else {
    take_key(K_ESC);
    if (result == KEY_CODE_YES && key == KEY_RESIZE) {
      on_resize();
    } else if (result == KEY_CODE_YES) {
      if (key != KEY_MOUSE) take_key(special_key(key));
    } else {
      take_key(key == 27 ? K_ESC : character_key(key));
    }
  }
}

// Reads what the terminal sends and queues the keys it decodes (none while
// the terminal is too small to show the screen). Returns 0 when nothing came.
static int take_input(int blocking) {
  wint_t key;
  wtimeout(stdscr, blocking ? -1 : 0);
  int result = wget_wch(stdscr, &key);
  if (result == ERR) {
    if (blocking) note_read_error();
    return 0;
  }
  terminal.read_errors = 0;
  if (result == KEY_CODE_YES) {
    if (key == KEY_RESIZE) {
      on_resize();
    } else if (key != KEY_MOUSE) {
      take_key(special_key(key));
    }
  } else if (key == 27) {
    take_after_escape();
  } else {
    take_key(character_key(key));
  }
  return 1;
}

int terminal_read_key() {
  if (terminal.state == TERM_SUSPENDED) terminal_resume();
  if (terminal.state != TERM_ACTIVE) return K_ESC;
  terminal_present();
  while (terminal.queue_count == 0 || terminal.too_small) {
    terminal.queue_count = 0;
    take_input(1);
  }
  return queue_pop();
}

// Called at every learning event: a clock read and two tests, and the
// terminal polled only when the coarse clock has moved on.
int terminal_key_waiting() {
  if (terminal.state != TERM_ACTIVE) return 0;
  uint64_t now = coarse_ms();
  if (screen_model.direct && screen_model.dirty_rows &&
      now - terminal.last_present_ms >= (uint64_t)DIRECT_PRESENT_MS)
    terminal_present();
  if (terminal.queue_count > 0) return 1;
  if (now == terminal.last_poll_ms) return 0;
  terminal.last_poll_ms = now;
  while (terminal.queue_count == 0 && take_input(0)) {
  }
  return terminal.queue_count > 0;
}

void terminal_flush_keys() {
  if (terminal.state != TERM_ACTIVE) return;
  flushinp();
  terminal.queue_count = 0;
}

// --- Bell ---------------------------------------------------------------------------------

void terminal_bell() {
  if (terminal.state == TERM_ACTIVE) beep();
}
