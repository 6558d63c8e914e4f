// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "tui/screen.h"
#include "tui/menu.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/help.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

Panel main_menu_panel, editors_panel, network_factors_panel, advanced_panel, summary_panel,
    error_factors_panel, matching_panel, hardware_panel, help_panel, title_panel, error_box_panel,
    warning_box_panel, problems_panel;
const char* const main_menu_items[10] = {};
const char* const advanced_items[11] = {};
const char* const hardware_items[15] = {};
VideoSettings video;
int graph_on;
int last_key;
int insert_mode;

void reset_screen_state() {}
void draw_panel(Panel* panel) {}
void draw_frame(int left, int top, int right, int bottom, int background, int foreground, const char* title) {}
void enter_panel(Panel* panel) {}
void reset_screen() {}
void set_emphasis_colour(Panel* panel) {}
void set_normal_colour(Panel* panel) {}
void show_key_line(const char* text) {}
void show_message(const char* text) {}
void apply_hardware_factors() {}
void measure_cursor_shapes() {}
void set_cursor_shape(uint16_t shape) {}
void set_insert_cursor(int insert) {}
void clear_rows(int first, int last) {}
int run_menu(Panel* panel) { return 0; }
void redraw_list(Panel* panel) {}
void draw_list_line(Panel* panel, int i, int row) {}
void redraw_lines(Panel* panel, int old_line, int new_line) {}
void show_line(Panel* panel, int i) {}
void show_last_page(Panel* panel) {}
int find_by_letter(int start, const char* const* items, int count, int key) { return 0; }
int error_box(const char* line1, const char* line2, const char* line3, const char* line4) { return 0; }
int retry_box(const char* line1, const char* line2, const char* line3, const char* line4) { return 0; }
int warning_box(const char* line1, const char* line2, const char* line3, const char* line4) { return 0; }
int get_key() { return 0; }
void push_key(int code) {}
int pop_key() { return 0; }
int wait_key(int accept_enter) { return 0; }
void flush_keyboard() {}
int key_waiting() { return 0; }
void beep(int count) {}
void reset_keyboard_state() {}
int edit_line(char* buffer, const char* allowed, int max, int row, int column, int field_colour, int arrow_exit) { return 0; }
void show_help(int topic, Panel* panel) {}
