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

// Every start record names its fields; the fields left out start at 0
// (no list position, no arrays). Lists have a bright white frame, the bar
// colour 5 and bright white emphasis unless they say otherwise.

static constexpr Panel initial_main_menu = {
    .left = 6, .top = 3, .right = 75, .bottom = 16, .framed = 1, .all_emphasised = 1, .is_list = 1,
    .wraps = 1, .background = 1, .frame_colour = 15, .text_colour = 15, .bar_colour = 5,
    .emphasis_colour = 15, .page_lines = 10, .item_count = 10, .title = " Main Menu Options ",
    .key_mode = KEYS_LETTER_SEARCH, .items = main_menu_items,
};

// Titles, counts, arrays and the value format are set by the editors on
// entry (the problem's "%*.*f" of every value).
static constexpr Panel initial_editors = {
    .left = 1, .top = 2, .right = 80, .bottom = 24, .framed = 1, .is_list = 1, .background = 0,
    .frame_colour = 15, .text_colour = 7, .bar_colour = 5, .emphasis_colour = 15, .page_lines = 20,
    .item_count = 23, .title = " ", .key_mode = is_binary ? KEYS_LETTER_SEARCH : KEYS_NUMBER_EDIT,
    .show_values = is_binary ? 0 : 1, .value_width = is_binary ? 4 : 8, .value_decimals = 2,
    .graph_capable = is_binary ? 0 : 1,
};

// Items, marks and values are the factor editor's tables.
static constexpr Panel initial_network_factors = {
    .left = 4, .top = 5, .right = 76, .bottom = is_binary ? 16 : 18, .framed = 1, .is_list = 1,
    .wraps = 1, .background = 0, .frame_colour = 15, .text_colour = 7, .bar_colour = 5,
    .emphasis_colour = 15, .page_lines = factor_count, .item_count = factor_count,
    .title = " Network Factors ", .key_mode = KEYS_NUMBER_EDIT, .show_values = 1, .value_width = 10,
    .value_decimals = 5,
};

static constexpr Panel initial_advanced = {
    .left = 17, .top = 9, .right = 77, .bottom = 23, .framed = 1, .all_emphasised = 1, .is_list = 1,
    .wraps = 1, .background = 3, .frame_colour = 15, .text_colour = 15, .bar_colour = 5,
    .emphasis_colour = 15, .page_lines = 11, .item_count = 11, .title = " Advanced Options ",
    .key_mode = KEYS_LETTER_SEARCH, .items = advanced_items,
};

static constexpr Panel initial_summary = {
    .left = 5, .top = 5, .right = 75, .bottom = 20, .framed = 1, .all_emphasised = 1, .background = 2,
    .frame_colour = 15, .text_colour = 15, .bar_colour = 15, .emphasis_colour = 15,
    .title = " Summary of Learning Error Factors ",
};
static constexpr Panel initial_error_factors = {
    .left = 1, .top = 2, .right = 80, .bottom = 24, .framed = 1, .all_emphasised = 1, .background = 3,
    .frame_colour = 15, .text_colour = 15, .bar_colour = 15, .emphasis_colour = 15,
    .title = " Learning Error Factors ",
};
static constexpr Panel initial_matching = {
    .left = 20, .top = 2, .right = 70, .bottom = 24, .framed = 1, .all_emphasised = 1, .background = 4,
    .frame_colour = 15, .text_colour = 15, .bar_colour = 15, .emphasis_colour = 15,
    .title = " Cases with Matching Characteristics ",
};

// The selected settings are the Panel's marks: they are drawn emphasised.
static constexpr Panel initial_hardware = {
    .left = 5, .top = 5, .right = 60, .bottom = 24, .framed = 1, .is_list = 1, .wraps = 1,
    .background = 0, .frame_colour = 15, .text_colour = 7, .bar_colour = 5, .emphasis_colour = 15,
    .page_lines = 15, .item_count = 15, .title = " Hardware System Factors ",
    .key_mode = KEYS_LETTER_SEARCH, .items = hardware_items, .item_marks = hardware.selected,
};

static constexpr Panel initial_help = {
    .left = 2, .top = 2, .right = 79, .bottom = 24, .framed = 1, .all_emphasised = 1, .background = 2,
    .frame_colour = 14, .text_colour = 14, .bar_colour = 14, .emphasis_colour = 14, .title = " Help ",
};
static constexpr Panel initial_title = {
    .left = 12, .top = 5, .right = 68, .bottom = 13, .framed = 1, .background = 1, .frame_colour = 15,
    .text_colour = 7, .bar_colour = 1, .emphasis_colour = 15, .title = "",
};
static constexpr Panel initial_error_box = {
    .left = 10, .top = 8, .right = 70, .bottom = 15, .framed = 1, .all_emphasised = 1, .background = 0,
    .frame_colour = 4, .text_colour = 4, .bar_colour = 4, .emphasis_colour = 4, .title = " ERROR ",
};
static constexpr Panel initial_warning_box = {
    .left = 10, .top = 8, .right = 70, .bottom = 15, .framed = 1, .all_emphasised = 1, .background = 0,
    .frame_colour = 14, .text_colour = 14, .bar_colour = 14, .emphasis_colour = 14, .title = " WARNING ",
};

// The problem names are set by the problem selection each time it opens.
static constexpr Panel initial_problems = {
    .left = 30, .top = 4, .right = 50, .bottom = 23, .framed = 1, .is_list = 1, .background = 7,
    .frame_colour = 15, .text_colour = 15, .bar_colour = 5, .emphasis_colour = 15, .page_lines = 17,
    .item_count = 0, .title = " Problems ", .key_mode = KEYS_LETTER_SEARCH,
};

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
