// The utility's menu, in the look of the programs' own menus: a Panel of
// commands with the key line and F1 help on every line, prompts in the line
// editor on the message line, lists of files to choose from, and a window
// that shows what a command reported.
//
//   1. The Panels and the report window
//   2. Choosing: file lists and prompts
//   3. The commands
//   4. The menu loop
#include "utility/menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "files/setup_file.h"
#include "platform/console.h"
#include "platform/pfile.h"
#include "platform/system.h"
#include "tui/boxes.h"
#include "screens/help.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "utility/commands.h"
#include "utility/common.h"
#include "utility/import.h"
#include "utility/problem_files.h"

// --- 1. The Panels and the report window ---------------------------------------------

static const char* const utility_items[7] = {
    "Import a CSV file into a new problem...",
    "Export the cases of the problem to a CSV file...",
    "Classify the rows of a CSV file...",
    "Test the network on the test cases",
    "Change to a different problem...",
    "Return to Velnor",
    "Quit the utility",
};
// The values are the indexes of utility_items, which run_menu returns for a chosen line. A new
// command needs its line and its value at the same place, and the line counts in utility_panel
// raised.
enum UtilityCommand { U_IMPORT, U_EXPORT, U_CLASSIFY, U_TEST, U_CHANGE, U_RETURN, U_QUIT };

// The first help topic of the utility's lines in velnor.hlp (after the
// main menu's and the advanced options' topics 0 to 20).
static constexpr int HELP_TOPIC = 21;

static const char* const utility_key_line =
    "Esc - quit    \u2191\u2193 - scroll    Enter - select option    F1 - help";
static const char* const list_key_line = "Esc - menu    \u2191\u2193 - scroll    Enter - choose";
static const char* const report_key_line = "Esc - menu    \u2191\u2193 PgUp PgDn - scroll";

// The page is the space between the top and bottom frame rows: files_panel, with rows 4 to 23,
// shows 23 - 4 - 1 = 18 lines. The items stay null and their count 0 until the caller sets them.
static Panel make_list(int left, int top, int right, int bottom, int background, const char* title) {
  Panel p{};
  p.left = (int16_t)left;
  p.top = (int16_t)top;
  p.right = (int16_t)right;
  p.bottom = (int16_t)bottom;
  p.framed = 1;
  p.is_list = 1;
  p.background = (int16_t)background;
  p.frame_colour = 15;
  p.text_colour = 15;
  p.bar_colour = 5;
  p.emphasis_colour = 15;
  p.page_lines = (int16_t)(bottom - top - 1);
  p.title = title;
  p.key_mode = 2;  // a letter moves to the next line starting with it
  return p;
}

// Drawn like the main menu: a blank row above the seven lines.
static Panel utility_panel = [] {
  Panel p = make_list(8, 5, 73, 14, 1, " Velnor Utility ");
  p.all_emphasised = 1;
  p.wraps = 1;
  // The frame has room for 14 - 5 - 1 = 8 rows; one less is used for the items because of the
  // blank row.
  p.page_lines = 7;
  p.item_count = 7;
  p.items = utility_items;
  return p;
}();
// Empty between uses: choose_file lends it the items for the length of one choice.
static Panel files_panel = make_list(25, 4, 55, 23, 7, " Files ");
// Not a list: draw_report writes the text itself and sets the title on each draw.
static Panel report_panel = [] {
  Panel p = make_list(2, 2, 79, 24, 0, " Report ");
  p.is_list = 0;
  p.text_colour = 7;
  return p;
}();

// The current problem of the menu.
struct MenuState {
  char problem[9];   // "" when none is chosen
  int binary;        // its variant
  std::vector<std::string> report;  // lines of the command that ran last
  int report_errors;                // of which errors
};
static MenuState menu = {.problem = "", .binary = 0, .report = {}, .report_errors = 0};

// The menu's counterpart of command_line. Lines are stored instead of printed, since the menu owns
// the screen, and appear when show_report runs; the error count decides whether it beeps.
static void collect(int error, const char* text) {
  menu.report.push_back(error ? std::string("Error: ") + text : std::string(text));
  menu.report_errors += error;
}

static void show_status() {
  char text[96];
  if (menu.problem[0])
    std::snprintf(text, sizeof text, "Velnor Utility; problem is %s (%s)", menu.problem, menu.binary ? "binary" : "analog");
  else
    std::snprintf(text, sizeof text, "Velnor Utility; no problem chosen");
  show_message(text);
}

// Also needed halfway through a command, to clear away the file list before the next prompt.
static void redraw_menu() {
  reset_screen();
  con_clear();
  draw_panel(&utility_panel);
  show_status();
  show_key_line(utility_key_line);
}

static void draw_report(const std::string& title, int first) {
  report_panel.title = title.c_str();
  draw_panel(&report_panel);
  // With the corners 2, 2, 79 and 24 this gives 21 rows and a width of 74. show_report computes
  // the same row count for its scrolling, so the two must stay equal.
  int rows = report_panel.bottom - report_panel.top - 1, width = report_panel.right - report_panel.left - 3;
  for (int r = 0; r < rows && first + r < (int)menu.report.size(); r++) {
    con_goto(2, r + 1);
    write_cells(menu.report[first + r].c_str(), width);
  }
  con_present();
}

// Shows the report of the last command until Esc.
static void show_report(const char* title) {
  // A command that reported nothing opens no window, so the caller goes straight on.
  if (menu.report.empty()) return;
  if (menu.report_errors) beep(1);
  std::string framed = std::string(" ") + title + " ";
  show_key_line(report_key_line);
  int rows = report_panel.bottom - report_panel.top - 1;
  // The last useful first line: 30 lines in 21 rows give 9, which puts the final line on the
  // bottom row. A report that fits gives 0, and the scroll keys do nothing.
  int first = 0, most = (int)menu.report.size() > rows ? (int)menu.report.size() - rows : 0;
  for (;;) {
    draw_report(framed, first);
    int key = get_key();
    if (key == K_ESC || key == K_ENTER) break;
    // Both paging keys stop at the ends. With 30 lines and first at 5, PgUp goes to 0, and PgDn
    // goes to 9 because 5 + 21 is past it.
    if (key == K_UP && first > 0) first--;
    else if (key == K_DOWN && first < most) first++;
    else if (key == K_PGUP) first = first > rows ? first - rows : 0;
    else if (key == K_PGDN) first = first + rows < most ? first + rows : most;
  }
}

// Must run before a command that reports; otherwise its lines are added to those of the last one
// and old errors still count.
static void start_report() {
  menu.report.clear();
  menu.report_errors = 0;
}

// --- 2. Choosing: file lists and prompts -------------------------------------------------

struct FileList {
  std::vector<std::string> names;
  const char* suffixes[3];
};

// Storing the name in a std::string copies it, so the list does not depend on how long the
// caller's text lives.
static int add_file(const char* name, void* context) {
  static_cast<FileList*>(context)->names.push_back(name);
  return 1;
}

// A file of the current directory ending in one of `suffixes`, chosen from
// a list; `chosen` gets its name. 0 on Esc or when there is none (a message
// says so).
static int choose_file(const std::vector<const char*>& suffixes, const char* what, std::string& chosen) {
  FileList list;
  // Each suffix is listed on its own, so the names arrive grouped by suffix; the sort below merges
  // them into one order.
  for (const char* suffix : suffixes) pf_list_directory(suffix, add_file, &list);
  if (list.names.empty()) {
    show_message((std::string("There is no ") + what + " file in this directory.").c_str());
    beep(1);
    return 0;
  }
  std::sort(list.names.begin(), list.names.end());
  // These point into the strings of list.names, so that vector must be complete and sorted before
  // this and stay unchanged until the choice is made.
  std::vector<const char*> items;
  for (const std::string& n : list.names) items.push_back(n.c_str());
  files_panel.items = items.data();
  files_panel.item_count = (int16_t)items.size();
  // The panel is static and keeps its position from the last choice, which could lie beyond the
  // end of a shorter list.
  files_panel.current = files_panel.first_visible = 0;
  show_message((std::string("Choose the ") + what + " file:").c_str());
  show_key_line(list_key_line);
  draw_panel(&files_panel);
  int picked = run_menu(&files_panel);
  // The pointers belong to local vectors that end with this function.
  files_panel.items = nullptr;
  // A negative result is a key, not a line; whichever key it was, the choice ends without a file.
  if (picked < 0) return 0;
  chosen = list.names[(size_t)picked];
  return 1;
}

// A line typed after `prompt` on the message line, starting as `text`.
// 0 on Esc; 1 on Enter (the text may be empty).
static int ask(const char* prompt, std::string& text, int width) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  show_key_line(edit_key_line);
  show_message(prompt);
  int ok = edit_line(buffer, nullptr, width, 1, 0, 4, 0);
  show_message("");
  // Only Enter changes the caller's text, which holds at most 95 characters after the trip through
  // the buffer.
  if (ok) text = buffer;
  return ok;
}

// --- 3. The commands ---------------------------------------------------------------------

static void split_targets(const std::string& text, std::vector<std::string>& out) {
  // "age, ,blood type" gives "age" and "blood type": blanks around a name go, blanks inside it
  // stay, and empty pieces are dropped. An empty text therefore gives no names, which import reads
  // as the last column. A column with a comma in its name cannot be given here.
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string t = text.substr(start, comma - start);
    size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    if (a != std::string::npos) out.push_back(t.substr(a, b - a + 1));
    // After the last piece comma equals the size, so start passes it and the loop ends.
    start = comma + 1;
  }
}

static void set_problem(const char* name, int binary) {
  // Copies the name, because callers pass text from their local strings; more than 8 characters
  // are cut. The name and its variant are set together, since the variant picks the program to
  // run.
  std::snprintf(menu.problem, sizeof menu.problem, "%s", name);
  menu.binary = binary;
}

// Asks everything first and writes nothing until run_import, so Esc at any question leaves the
// files and the current problem as they were.
static void import_command() {
  std::string data, name, targets, holdout = "20";
  if (!choose_file({".csv", ".tsv", ".txt"}, "data", data)) return;
  redraw_menu();
  if (!ask("Enter the name of the new problem: ", name, 8) || name.empty()) return;
  if (!ask("Target columns, with commas between (Enter: the last column): ", targets, 40)) return;
  if (!ask("Percent of the rows held out as test cases (0 - 99): ", holdout, 5)) return;
  // The options hold pointers into data and name, which must not change or end before run_import
  // returns. atof turns text that does not start with a number, or an empty answer, into 0,
  // meaning no holdout.
  ImportOptions o{data.c_str(), name.c_str(), {}, std::atof(holdout.c_str()), 1, 0, 0, 0, 0};
  std::vector<std::string> target_names;
  split_targets(targets, target_names);
  // Done only after target_names is full: another push_back there could move the strings and leave
  // these pointers behind.
  for (const std::string& t : target_names) o.targets.push_back(t.c_str());
  // The .fig file stands for the whole problem in this test. A nonzero answer from the box is Esc,
  // so force is set only after Enter.
  if (pf_exists((name + ".fig").c_str())) {
    if (retry_box("That problem exists already:", (name + ".fig").c_str(), "Strike the Enter key to replace it,",
                  " or strike Esc to keep it."))
      return;
    o.force = 1;
  }
  start_report();
  show_message("Importing...");
  if (run_import(o)) {
    int binary = 0;
    // The variant must be read between opening and closing, while the global problem still
    // describes the new files.
    if (open_problem(name.c_str())) binary = problem.binary;
    close_problem();
    set_problem(name.c_str(), binary);
  }
  show_report("Import");
}

static int need_problem() {
  if (menu.problem[0]) return 1;
  error_box("No problem has been chosen yet.", "Choose one with \"Change to a different problem...\"", "", "");
  return 0;
}

// An output file that exists is replaced only when the user says so; the
// table the problem was made from is named as such.
static int may_replace(const std::string& out) {
  if (!pf_exists(out.c_str())) return 1;
  std::string source = problem_source(menu.problem);
  const char* what = !source.empty() && pf_same_file(source.c_str(), out.c_str())
                         ? "That file is the table the problem was made from:"
                         : "That file exists already:";
  return !retry_box(what, out.c_str(), "Strike the Enter key to replace it,", " or strike Esc to keep it.");
}

static void export_command() {
  if (!need_problem()) return;
  std::string kind = "chr", out = std::string(menu.problem) + ".csv";
  if (!ask("Export which file: chr (sample cases), tst (test cases) or cls: ", kind, 3)) return;
  if (!ask("Enter the name of the CSV file to write: ", out, 58) || out.empty()) return;
  if (!may_replace(out)) return;
  start_report();
  if (run_export(menu.problem, kind.c_str(), out.c_str(), 1, nullptr))
    say("Wrote the cases of %s.%s to %s.", menu.problem, kind.c_str(), out.c_str());
  show_report("Export");
}

// A temporary file for what a program started by the menu prints.
static std::string child_log() { return std::string(".utility-") + menu.problem + ".log"; }

static void append_log(const std::string& log) {
  PFile* f = pf_open(log.c_str(), PF_READ_TEXT);
  // No log is no error: the child may not have been started, and the report then simply gains
  // nothing.
  if (!f) return;
  std::string line;
  int c;
  while ((c = pf_getc(f)) >= 0) {
    if (c == '\n') {
      menu.report.push_back(line);
      line.clear();
    } else {
      line += (char)c;
    }
  }
  // Keeps a last line that did not end in a newline.
  if (!line.empty()) menu.report.push_back(line);
  pf_close(f);
  pf_remove(log.c_str());
}

static void classify_command() {
  if (!need_problem()) return;
  std::string data, out;
  if (!choose_file({".csv", ".tsv", ".txt"}, "data", data)) return;
  redraw_menu();
  out = data.substr(0, data.rfind('.')) + "-classified.csv";
  if (!ask("Enter the name of the CSV file to write: ", out, 58) || out.empty() || !may_replace(out)) return;
  start_report();
  show_message("Classifying...");
  int ok = run_classify(menu.problem, data.c_str(), out.c_str(), nullptr);
  if (ok) say("Classified the rows of %s into %s.", data.c_str(), out.c_str());
  show_report("Classify");
}

static void test_command() {
  if (!need_problem()) return;
  start_report();
  std::string program = variant_program(menu.binary), log = child_log();
  // The argument array takes writable pointers, so the words are strings whose data() can be
  // passed; for an analog problem iris they are analog, iris and TEST.
  std::string word = menu.binary ? "binary" : "analog", name = menu.problem, test = "TEST";
  char* argv[] = {word.data(), name.data(), test.data(), nullptr};
  show_message("Testing...");
  int status = -1;
  // Two failures are kept apart: a program that could not be started gets a box and no report,
  // while one that ran and ended with a nonzero status gets its log shown, counted as one error
  // below.
  if (!run_program_for_result(program.c_str(), argv, log.c_str(), &status)) {
    error_box("Could not access or load program:", word.c_str(), "Make sure the directory is set properly.",
              "Also check that enough memory is available.");
    return;
  }
  append_log(log);
  if (status != 0) menu.report_errors++;
  show_report("Test");
}

static void change_command() {
  std::string chosen;
  if (!choose_file({".fig"}, "problem", chosen)) return;
  // Drops the four characters of ".fig", which the file list guarantees: "iris.fig" becomes
  // "iris".
  std::string name = chosen.substr(0, chosen.size() - 4);
  start_report();
  // When opening fails the current problem stays chosen, and the report shows what was said about
  // it.
  if (open_problem(name.c_str())) set_problem(name.c_str(), problem.binary);
  close_problem();
  show_report("Problem");
}

// Starts the problem's own program with the problem, as the hand-over
// between the two programs does; returns only when that failed.
static void return_command() {
  std::string program = variant_program(menu.binary);
  std::string word = menu.binary ? "binary" : "analog", name = menu.problem;
  // Without a problem the array ends after the program word, so the program starts with no
  // argument; the variant is then still 0, which means analog.
  char* argv[] = {word.data(), menu.problem[0] ? name.data() : nullptr, nullptr};
  show_message("");
  reset_screen();
  con_clear();
  // The cursor shape and the cleared screen are put right before the hand-over, because on success
  // no line after replace_program runs.
  set_cursor_shape(video.normal_cursor_shape);
  con_present();
  replace_program(program.c_str(), argv);  // gives the terminal back; returns only on failure
  // Only reached when the hand-over failed: the terminal is taken back and the cursor hidden again
  // before the box is drawn, and run_commands then redraws the menu.
  if (console_is_open()) console_resume();
  set_cursor_shape(video.hidden_cursor_shape);
  error_box("Could not access or load program:", word.c_str(), "Make sure the directory is set properly.",
            "Also check that enough memory is available.");
}

// --- 4. The menu loop ------------------------------------------------------------------------

static void run_commands() {
  redraw_menu();
  for (;;) {
    // Lines come back as 0 to 6 and keys as negated key codes, so the two cannot collide in the
    // switch.
    int command = run_menu(&utility_panel);
    if (command == -K_ESC || command == U_QUIT) return;
    switch (command) {
      case U_IMPORT: import_command(); break;
      case U_EXPORT: export_command(); break;
      case U_CLASSIFY: classify_command(); break;
      case U_TEST: test_command(); break;
      case U_CHANGE: change_command(); break;
      case U_RETURN: return_command(); break;
      // One help topic per menu line, in menu order: the third line has current 2 and shows topic
      // 23.
      case -K_F1: show_help(HELP_TOPIC + utility_panel.current, &utility_panel); break;
      // The continue skips the redraw, since no command has changed the screen.
      default: beep(1); continue;
    }
    redraw_menu();
  }
}

int run_utility_menu(const char* problem_name) {
  utility_output.line = collect;
  boxes_end_the_program(0);
  pf_set_device_error_hook(critical_error_handler);
  if (problem_name && !valid_problem_name(problem_name)) {
    std::fprintf(stderr, "utility: \"%s\" cannot be a problem name\n", problem_name);
    return 2;
  }
  if (!console_open_terminal()) {
    std::fprintf(stderr, "utility: %s\nutility: the commands import, export and classify need no terminal\n",
                 console_terminal_refusal());
    return 1;
  }
  set_up_screen();
  if (problem_name) {
    start_report();
    if (open_problem(problem_name)) set_problem(problem_name, problem.binary);
    close_problem();
    if (!menu.report.empty()) show_report("Problem");
  }
  run_commands();
  reset_screen();
  con_clear();
  set_cursor_shape(video.normal_cursor_shape);
  con_present();
  console_close();
  return 0;
}
