// Screen, Panels, colours and video modes. Row 1 is the message line, row 25
// the key line; rows 2 to 24 belong to the current screen.
#pragma once
#include <cstdint>

// What a printable key does in a list run by run_menu (Panel.key_mode).
enum ListKeyMode : int16_t {
  KEYS_REFUSED = 0,       // a beep
  KEYS_NUMBER_EDIT = 1,   // '-', '.' and digits start an edit of the line; other keys search
  KEYS_LETTER_SEARCH = 2, // the next line starting with that letter
  KEYS_ANY_EDIT = 3,      // every printable key starts an edit of the line
};

// The static record of one window, menu or list. Every field starts at 0
// (or null), so a start record names only the fields it sets.
struct Panel {
  int16_t left = 0, top = 0, right = 0, bottom = 0;  // frame edges in screen coordinates
  int16_t framed = 0;          // draw the double-line frame and the title
  int16_t all_emphasised = 0;  // every list line in the emphasis colour
  int16_t is_list = 0;         // the interior shows `items`
  int16_t wraps = 0;           // Up on the first line goes to the last and back
  int16_t background = 0;      // interior background in colour mode
  int16_t frame_colour = 0;    // frame and title in colour mode
  int16_t text_colour = 0;     // normal text in colour mode
  int16_t bar_colour = 0;      // background of the current list line in colour mode
  int16_t emphasis_colour = 0; // foreground of emphasised text (all modes)
  int16_t current = 0;         // current (highlighted) list line
  int16_t first_visible = 0;   // list line shown on the first list row
  int16_t page_lines = 0;      // list rows in the window
  int16_t item_count = 0;      // list lines
  const char* title = nullptr;       // drawn centred in the top edge
  int16_t key_mode = 0;        // ListKeyMode: what a printable key does in run_menu
  const char* const* items = nullptr;  // item_count texts (null entry: no text)
  uint8_t* item_marks = nullptr;     // nonzero draws the line emphasised (may be null)
  float* item_values = nullptr;      // value column (may be null)
  const float* item_minimums = nullptr;  // bar graph: lower end of each line's range (may be null)
  const float* item_maximums = nullptr;  // bar graph: upper end of each line's range (may be null)
  int16_t show_values = 0;     // draw the value column before the text
  int16_t value_width = 0;     // field width of the value column
  int16_t value_decimals = 0;  // decimals of the value column
  int16_t graph_capable = 0;   // may be drawn as a bar graph (analog)
  int16_t graph_on = 0;        // the bar graph is shown (the case editor's F8)
  int16_t eff_background = 0;  // set by draw_panel: background in force
  int16_t eff_frame = 0;       // set by draw_panel: frame colour in force
  int16_t eff_text = 0;        // set by draw_panel: text colour in force
};

// The Panel instances of the program.
extern Panel main_menu_panel;
extern Panel editors_panel;
extern Panel network_factors_panel;
extern Panel advanced_panel;
extern Panel summary_panel;
extern Panel error_factors_panel;
extern Panel matching_panel;
extern Panel hardware_panel;
extern Panel help_panel;
extern Panel title_panel;
extern Panel error_box_panel;
extern Panel warning_box_panel;
extern Panel problems_panel;

// Item texts of the fixed menus.
extern const char* const main_menu_items[10];
extern const char* const advanced_items[11];
extern const char* const hardware_items[15];

struct VideoSettings {
  int16_t video_mode;          // 3 colour, 2 black and white, 7 monochrome
  int16_t reverse_highlight;   // BWRH
  int16_t reverse_video;       // BWRV
  int16_t direct_video;        // RAM interface
  uint16_t hidden_cursor_shape;
  uint16_t normal_cursor_shape;
  uint16_t insert_cursor_shape;
  char printer_device[5];      // "LPT1" .. "COM3"
  const char* key_line;        // text now on row 25, or null
  const char* previous_key_line;  // text there before the last show_key_line
  int16_t no_screen;           // nothing is drawn; boxes print their lines and end the program (batch run)
  const char* box_prefix;      // with no_screen: null, a box's lines go to standard output (batch run);
                               // else to standard error, each after this prefix (a command's error)
};
extern VideoSettings video;

// Back to the start-up state: video defaults, every Panel's first state,
// the line editor's insert mode off.
void reset_screen_state();
void reset_panels();  // every Panel back to its first state

// 1 when the screen is in colour mode (video_mode 3).
int colour_mode();

void draw_panel(Panel* panel);
void draw_frame(int left, int top, int right, int bottom, int background, int foreground, const char* title);
void enter_panel(Panel* panel);
void reset_screen();
void set_emphasis_colour(Panel* panel);
void set_normal_colour(Panel* panel);
void show_key_line(const char* text);
void show_message(const char* text);
void apply_hardware_factors();
void measure_cursor_shapes();
void set_cursor_shape(uint16_t shape);
void set_insert_cursor(int insert);
// Clears rows `first` to `last` of the screen in black (full width); the
// window is the whole screen afterwards.
void clear_rows(int first, int last);

// Text helpers shared by the toolkit. Strings are UTF-8; a byte that starts
// no valid sequence is one character (its code page 437 glyph), as the
// console shows it; a character takes one cell.
int char_bytes(const char* text);                 // bytes of the character at `text`, 0 at the end
long utf8_cells(const char* text);                // cells `text` takes
const char* skip_cells(const char* text, long cells);  // `text` after its first `cells` characters
void write_cells(const char* text, long cells);   // at most `cells` cells at the cursor
void write_clipped(const char* text, int x, int y);  // from screen column x of row y, clipped to the screen
