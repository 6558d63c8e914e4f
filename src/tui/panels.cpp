// The Panel instances of the program and the item texts of the fixed menus.
//
// Every Panel is a static record that lives for the whole run. Each has a
// constant first state (`initial_*`) from which the live record starts and
// to which reset_panels() returns it, so tests and a fresh start see the
// same records. Colours are those used in colour mode; draw_panel turns
// them into grey on black on the other adaptors.
#include "tui/hardware.h"
#include "tui/screen.h"
#include "variant/variant.h"

const char* const main_menu_items[10] = {
    "Define the characteristics...",
    "Enter characteristics for sample cases (training set)...",
    "Check for duplicate sample cases",
    "Learn the sample cases (develop a neural model of the problem)",
    "Classify new cases (test set) according to the problem model...",
    "Print the characteristic definitions",
    "Print the characteristics of sample cases (training set)",
    "Print the characteristics of classified cases (test set)",
    "Select from Advanced Options menu...",
    "Quit this program",
};

const char* const advanced_items[11] = {
    "Change to a different problem file",
    "Forget all learning for current problem",
    "Display summary of learning error factors",
    "Display learning error factors",
    "Compute available memory",
    "Set network factors...",
    "Set hardware system factors...",
    "Use DOS (type 'exit' to return)",
    "Change working disk and/or directory",
    "Call another program (stay resident)",
    "Transfer to Velnor Utility",
};

// Lines 2 and 8 separate the three groups and cannot be selected.
const char* const hardware_items[15] = {
    "BIOS video interface (BIOS)",
    "RAM video interface (RAM)",
    " ",
    "Monochrome video adaptor (MONO)",
    "Black and White video adaptor (BW80)",
    "Black and White, reverse highlight LED (BWRH)",
    "Black and White, reverse video (BWRV)",
    "Color video adaptor (CO80)",
    " ",
    "First parallel printer (LPT1)",
    "Second parallel printer (LPT2)",
    "Third parallel printer (LPT3)",
    "First serial port (COM1)",
    "Second serial port (COM2)",
    "Third serial port (COM3)",
};

// A framed Panel that is not a list: a box or a display window.
static constexpr Panel window_panel(int left, int top, int right, int bottom, int background,
                                    int frame, int text, int bar, int emphasis, const char* title,
                                    int all_emphasised) {
  Panel p{};
  p.left = (int16_t)left;
  p.top = (int16_t)top;
  p.right = (int16_t)right;
  p.bottom = (int16_t)bottom;
  p.framed = 1;
  p.all_emphasised = (int16_t)all_emphasised;
  p.background = (int16_t)background;
  p.frame_colour = (int16_t)frame;
  p.text_colour = (int16_t)text;
  p.bar_colour = (int16_t)bar;
  p.emphasis_colour = (int16_t)emphasis;
  p.title = title;
  return p;
}

// A framed list Panel with `lines` rows and `count` items.
static constexpr Panel list_panel(int left, int top, int right, int bottom, int all_emphasised,
                                  int wraps, int background, int text, int lines, int count,
                                  const char* title, int key_mode, const char* const* items) {
  Panel p = window_panel(left, top, right, bottom, background, 15, text, 5, 15, title,
                         all_emphasised);
  p.is_list = 1;
  p.wraps = (int16_t)wraps;
  p.page_lines = (int16_t)lines;
  p.item_count = (int16_t)count;
  p.key_mode = (int16_t)key_mode;
  p.items = items;
  return p;
}

static constexpr Panel initial_main_menu =
    list_panel(6, 3, 75, 16, 1, 1, 1, 15, 10, 10, " Main Menu Options ", 2, main_menu_items);

// Titles, counts, arrays and key mode are set by the editors on entry.
// Width and decimals are the problem's "%*.*f" of every value.
static constexpr Panel make_editors_panel() {
  Panel p = list_panel(1, 2, 80, 24, 0, 0, 0, 7, 20, 23, " ", is_binary ? 2 : 1, nullptr);
  p.show_values = is_binary ? 0 : 1;
  p.value_width = is_binary ? 4 : 8;
  p.value_decimals = 2;
  p.graph_capable = is_binary ? 0 : 1;
  return p;
}
static constexpr Panel initial_editors = make_editors_panel();

// Items, marks and values are the factor editor's tables.
static constexpr Panel make_network_factors_panel() {
  Panel p = list_panel(4, 5, 76, is_binary ? 16 : 18, 0, 1, 0, 7, factor_count, factor_count,
                       " Network Factors ", 1, nullptr);
  p.show_values = 1;
  p.value_width = 10;
  p.value_decimals = 5;
  return p;
}
static constexpr Panel initial_network_factors = make_network_factors_panel();

static constexpr Panel initial_advanced =
    list_panel(17, 9, 77, 23, 1, 1, 3, 15, 11, 11, " Advanced Options ", 2, advanced_items);

static constexpr Panel initial_summary = window_panel(
    5, 5, 75, 20, 2, 15, 15, 15, 15, " Summary of Learning Error Factors ", 1);
static constexpr Panel initial_error_factors =
    window_panel(1, 2, 80, 24, 3, 15, 15, 15, 15, " Learning Error Factors ", 1);
static constexpr Panel initial_matching = window_panel(
    20, 2, 70, 24, 4, 15, 15, 15, 15, " Cases with Matching Characteristics ", 1);

// The selected settings are the Panel's marks: they are drawn emphasised.
static constexpr Panel make_hardware_panel() {
  Panel p = list_panel(5, 5, 60, 24, 0, 1, 0, 7, 15, 15, " Hardware System Factors ", 2,
                       hardware_items);
  p.item_marks = hardware.selected;
  return p;
}
static constexpr Panel initial_hardware = make_hardware_panel();

static constexpr Panel initial_help = window_panel(2, 2, 79, 24, 2, 14, 14, 14, 14, " Help ", 1);
static constexpr Panel initial_title = window_panel(12, 5, 68, 13, 1, 15, 7, 1, 15, "", 0);
static constexpr Panel initial_error_box = window_panel(10, 8, 70, 15, 0, 4, 4, 4, 4, " ERROR ", 1);
static constexpr Panel initial_warning_box =
    window_panel(10, 8, 70, 15, 0, 14, 14, 14, 14, " WARNING ", 1);

// The problem names are set by the problem selection each time it opens.
static constexpr Panel initial_problems =
    list_panel(30, 4, 50, 23, 0, 0, 7, 15, 17, 0, " Problems ", 2, nullptr);

Panel main_menu_panel = initial_main_menu;
Panel editors_panel = initial_editors;
Panel network_factors_panel = initial_network_factors;
Panel advanced_panel = initial_advanced;
Panel summary_panel = initial_summary;
Panel error_factors_panel = initial_error_factors;
Panel matching_panel = initial_matching;
Panel hardware_panel = initial_hardware;
Panel help_panel = initial_help;
Panel title_panel = initial_title;
Panel error_box_panel = initial_error_box;
Panel warning_box_panel = initial_warning_box;
Panel problems_panel = initial_problems;

// Each Panel with the record it starts from.
static const struct {
  Panel* panel;
  const Panel* initial;
} panel_starts[] = {
    {&main_menu_panel, &initial_main_menu},       {&editors_panel, &initial_editors},
    {&network_factors_panel, &initial_network_factors}, {&advanced_panel, &initial_advanced},
    {&summary_panel, &initial_summary},           {&error_factors_panel, &initial_error_factors},
    {&matching_panel, &initial_matching},         {&hardware_panel, &initial_hardware},
    {&help_panel, &initial_help},                 {&title_panel, &initial_title},
    {&error_box_panel, &initial_error_box},       {&warning_box_panel, &initial_warning_box},
    {&problems_panel, &initial_problems},
};

// Every Panel back to its first state: positions, run-time fields and
// effective colours.
void reset_panels() {
  for (const auto& start : panel_starts) *start.panel = *start.initial;
}
