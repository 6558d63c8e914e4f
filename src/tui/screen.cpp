// The screen: drawing Panels and frames, the colour rules of the five
// adaptor settings, the message and key lines, the video settings taken
// from the hardware system factors and the cursor shapes.
#include "tui/screen.h"

#include <cstring>

#include "tui/hardware.h"
#include "platform/console.h"
#include "platform/text.h"
#include "tui/line_editor.h"
#include "tui/menu.h"

static constexpr VideoSettings initial_video = {
    3,       // video_mode: colour
    0,       // reverse_highlight
    0,       // reverse_video
    1,       // direct_video: RAM interface
    0x2000,  // hidden_cursor_shape
    0x0607,  // normal_cursor_shape
    0x0507,  // insert_cursor_shape
    "LPT1",  // printer_device
    nullptr, // key_line
    nullptr, // previous_key_line
    0,       // no_screen
    nullptr, // box_prefix
};

VideoSettings video = initial_video;

void reset_screen_state() {
  video = initial_video;
  reset_panels();
  reset_line_editor();
}

int colour_mode() { return video.video_mode == 3; }

// --- Panels and frames ---------------------------------------------------------

static void interior_window(const Panel* panel) {
  con_window(panel->left + 1, panel->top + 1, panel->right - 1, panel->bottom - 1);
}

// Opens `panel` on the screen: frame and title, then the list or a cleared
// interior, which is left as the current window.
void draw_panel(Panel* panel) {
  if (colour_mode()) {
    panel->eff_background = panel->background;
    panel->eff_frame = panel->frame_colour;
    panel->eff_text = panel->text_colour;
  } else {
    panel->eff_background = 0;
    panel->eff_frame = 7;
    panel->eff_text = 7;
  }
  if (panel->framed)
    draw_frame(panel->left, panel->top, panel->right, panel->bottom, panel->eff_background,
               panel->eff_frame, panel->title);
  if (panel->is_list) {
    redraw_list(panel);
  } else {
    con_text_background(panel->eff_background);
    interior_window(panel);
    con_clear();
  }
  interior_window(panel);
}

// Writes `c` at screen column `x`, row `y`; the window is the whole screen.
static void put_at(int x, int y, char32_t c) {
  con_goto(x, y);
  con_putch(c);
}

// The double-line frame with `title` centred in its top edge. The title
// starts at left + (width - length + 1) / 2, truncated toward zero, so a
// title wider than the frame starts left of it. The window stays the whole
// screen.
void draw_frame(int left, int top, int right, int bottom, int background, int foreground,
                const char* title) {
  con_text_color(foreground);
  con_text_background(background);
  con_high_video();
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  for (int x = left + 1; x < right; x++) {
    put_at(x, top, U'\u2550');
    put_at(x, bottom, U'\u2550');
  }
  for (int y = top + 1; y < bottom; y++) {
    put_at(left, y, U'\u2551');
    put_at(right, y, U'\u2551');
  }
  put_at(left, top, U'\u2554');
  put_at(left, bottom, U'\u255A');
  put_at(right, top, U'\u2557');
  put_at(right, bottom, U'\u255D');
  if (!title) return;
  int length = (int)utf8_cells(title);
  int start = left + (right - left - length + 1) / 2;
  write_clipped(title, start, top);
}

// --- Text in cells -------------------------------------------------------------------
// The console shows a well-formed UTF-8 sequence as one character and any
// other byte as its code page 437 glyph (names from DOS files), so cells
// are counted the same way here.

// Bytes of the character at `text` (1 to 4); 0 at the terminator.
int char_bytes(const char* text) {
  char32_t c;
  return utf8_decode(text, &c);
}

long utf8_cells(const char* text) {
  long cells = 0;
  for (int n; (n = char_bytes(text)) > 0; text += n) cells++;
  return cells;
}

const char* skip_cells(const char* text, long cells) {
  for (int n; cells > 0 && (n = char_bytes(text)) > 0; text += n) cells--;
  return text;
}

// Writes `text` from screen column `x` of row `y` (the window being the
// whole screen), dropping what would fall outside the screen.
void write_clipped(const char* text, int x, int y) {
  if (x < 1) {
    text = skip_cells(text, 1 - x);
    x = 1;
  }
  if (!*text || x > SCREEN_COLUMNS) return;
  con_goto(x, y);
  write_cells(text, SCREEN_COLUMNS - x + 1);
}

// Writes at most `cells` characters of `text` at the cursor.
void write_cells(const char* text, long cells) {
  if (cells <= 0) return;
  const char* end = skip_cells(text, cells);
  if (!*end) {
    con_puts(text);
    return;
  }
  char buffer[512];
  size_t used = 0;
  while (text < end) {  // in pieces, never splitting a character
    int n = char_bytes(text);
    if (used + (size_t)n >= sizeof buffer) {
      buffer[used] = '\0';
      con_puts(buffer);
      used = 0;
    }
    std::memcpy(buffer + used, text, (size_t)n);
    used += (size_t)n;
    text += n;
  }
  buffer[used] = '\0';
  con_puts(buffer);
}

void enter_panel(Panel* panel) {
  con_text_background(panel->eff_background);
  con_text_color(panel->eff_text);
  interior_window(panel);
}

void reset_screen() {
  con_text_background(0);
  con_text_color(7);
  con_high_video();
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
}

void clear_rows(int first, int last) {
  con_text_background(0);
  con_window(1, first, SCREEN_COLUMNS, last);
  con_clear();
  con_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
}

// --- Colour rules -----------------------------------------------------------------
// reverse_highlight (BWRH) swaps the intensities of normal and emphasised
// text; reverse_video (BWRV) shows the emphasised lines of the two
// selection lists (editors, hardware) in reverse video.

static int reverse_video_panel(const Panel* panel) {
  return panel == &editors_panel || panel == &hardware_panel;
}

void set_normal_colour(Panel* panel) {
  if (video.reverse_highlight && !video.reverse_video) {
    con_high_video();
    con_text_color(panel->emphasis_colour);
  } else {
    con_low_video();
    con_text_color(panel->eff_text);
  }
}

void set_emphasis_colour(Panel* panel) {
  if (video.reverse_video && reverse_video_panel(panel)) {
    con_high_video();
    con_text_color(panel->eff_background);
    con_text_background(panel->eff_text);
  } else if (video.reverse_video || !video.reverse_highlight) {
    con_high_video();
    con_text_color(panel->emphasis_colour);
  } else {
    con_low_video();
    con_text_color(panel->eff_text);
  }
}

// --- Message and key lines -------------------------------------------------------------

// Row `row` as the window, black on light grey, cleared.
static void open_status_row(int row) {
  con_window(1, row, SCREEN_COLUMNS, row);
  con_text_background(7);
  con_text_color(8);
  con_low_video();
  con_clear();
}

void show_key_line(const char* text) {
  if (video.no_screen) return;
  video.previous_key_line = video.key_line;
  video.key_line = text;
  open_status_row(SCREEN_ROWS);
  if (text) write_cells(text, SCREEN_COLUMNS - 1);  // the last cell would scroll the row away
  reset_screen();
}

// The message line stays the window, in its colours, so that the caller can
// go on writing after the text or edit a field right after a prompt.
void show_message(const char* text) {
  if (video.no_screen) return;
  open_status_row(1);
  if (text) write_cells(text, SCREEN_COLUMNS - 1);  // the last cell would scroll the row away
}

// --- Video settings and the cursor -----------------------------------------------

void apply_hardware_factors() {
  const uint8_t* s = hardware.selected;
  if (s[HW_BIOS]) video.direct_video = 0;
  if (s[HW_RAM]) video.direct_video = 1;
  video.reverse_highlight = 0;
  video.reverse_video = 0;
  if (s[HW_MONO]) video.video_mode = 7;
  if (s[HW_BW80]) video.video_mode = 2;
  if (s[HW_BWRH]) {
    video.video_mode = 2;
    video.reverse_highlight = 1;
  }
  if (s[HW_BWRV]) {
    video.video_mode = 2;
    video.reverse_video = 1;
  }
  if (s[HW_CO80]) video.video_mode = 3;
  // A terminal without colours would show every coloured background alike;
  // it is drawn as on a monochrome adaptor (the setting stays as chosen).
  if (video.video_mode == 3 && !con_has_colours()) video.video_mode = 7;
  con_direct_video(video.direct_video);
  con_text_mode(video.video_mode);
  set_cursor_shape(video.hidden_cursor_shape);
  for (int i = HW_LPT1; i <= HW_COM3; i++) {
    if (!s[i]) continue;
    size_t length = std::strlen(hardware_setting_names[i]);
    if (length >= sizeof video.printer_device) length = sizeof video.printer_device - 1;
    std::memcpy(video.printer_device, hardware_setting_names[i], length);
    video.printer_device[length] = '\0';
    break;
  }
}

void measure_cursor_shapes() {
  if (con_text_mode_now() == 7) {
    video.normal_cursor_shape = 0x0A0C;
    video.insert_cursor_shape = 0x090C;
  } else {
    video.normal_cursor_shape = 0x0607;
    video.insert_cursor_shape = 0x0507;
  }
}

void set_cursor_shape(uint16_t shape) { con_set_cursor_shape(shape); }

void set_insert_cursor(int insert) {
  set_cursor_shape(insert ? video.insert_cursor_shape : video.normal_cursor_shape);
}
