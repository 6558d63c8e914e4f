// Problem selection: the name typed on the message line or picked from the
// menu of configuration files in the current directory, the load of the
// named problem, and the release of a problem's memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/model_memory.h"
#include "files/file_services.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/pfile.h"
#include "platform/plock.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"
#include "shell/problem.h"
#include "shell/state.h"
#include "tui/boxes.h"
#include "tui/line_editor.h"
#include "tui/menu.h"
#include "tui/screen.h"


static const char* const problems_key_line =
    "Esc - exit selection menu    \u2191\u2193 - scroll    Enter - select indicated problem";

enum { NAME_LENGTH = 8, MENU_MOST = 400, MENU_LEAST = 50, MENU_STEP = 50 };

using NameSlot = char[NAME_LENGTH + 1];

// The menu's storage, allocated for one use of the menu.
struct NameList {
  NameSlot* slots;  // stems of the configuration files found
  char** pointers;  // slot addresses in order: the problems Panel's items
  int room;         // slots allocated (N)
  int count;        // slots filled
};

static char chosen_name[NAME_LENGTH + 1];  // outlives the menu's storage

// Releases the names of all definition lines and the three memory groups.
void clear_problem() {
  release_definition_names();
  free_model(0);
  free_model(1);
  free_model(2);
}

// --- The menu of configuration files -------------------------------------------

// Returns 1 with storage for the largest N of 400, 350, ... 50 that fits;
// 0 after the box when not even 50 names fit.
static int allocate_names(NameList* list) {
  for (int n = MENU_MOST; n >= MENU_LEAST; n -= MENU_STEP) {
    list->slots = (NameSlot*)heap_alloc(sizeof(NameSlot) * n);
    list->pointers = (char**)heap_alloc(sizeof(char*) * n);
    if (list->slots && list->pointers) {
      list->room = n;
      list->count = 0;
      return 1;
    }
    heap_free(list->slots);
    heap_free(list->pointers);
  }
  list->slots = nullptr;
  list->pointers = nullptr;
  error_box("Insufficient memory for a name selection menu.", "", "", "");
  return 0;
}

static void release_names(NameList* list) {
  heap_free(list->slots);
  heap_free(list->pointers);
  list->slots = nullptr;
  list->pointers = nullptr;
}

// Keeps the stem of one "*.fig" file. Stems longer than a problem name
// cannot name a problem and are left out.
static int add_name(const char* file_name, void* context) {
  NameList* list = (NameList*)context;
  size_t stem = std::strcspn(file_name, ".");
  if (stem == 0 || stem > NAME_LENGTH) return 1;
  std::memcpy(list->slots[list->count], file_name, stem);
  list->slots[list->count][stem] = '\0';
  list->count++;
  return list->count < list->room;
}

static int compare_names(const void* a, const void* b) {
  return std::strcmp((const char*)a, (const char*)b);
}

// A position left by an earlier, longer list is brought back into this one:
// onto its last line, with as much of the list in view as fits.
static void fit_position(Panel* panel) {
  int count = panel->item_count;
  int current = panel->current < count ? panel->current : count - 1;
  if (current < 0) current = 0;
  int first = panel->first_visible;
  if (first > current) first = current;
  if (first < current - panel->page_lines + 1) first = current - panel->page_lines + 1;
  int last_page = count > panel->page_lines ? count - panel->page_lines : 0;
  if (first > last_page) first = last_page;
  if (first < 0) first = 0;
  panel->current = (int16_t)current;
  panel->first_visible = (int16_t)first;
}

// Runs the problems menu over `list`; the chosen name, or null on Esc.
static const char* pick_name(NameList* list) {
  for (int i = 0; i < list->count; i++) list->pointers[i] = list->slots[i];
  problems_panel.items = list->pointers;
  problems_panel.item_count = (int16_t)list->count;
  fit_position(&problems_panel);
  show_message("Select a problem from the selection menu below.");
  show_key_line(problems_key_line);
  draw_panel(&problems_panel);
  for (;;) {
    int result = run_menu(&problems_panel);
    if (result == -K_ESC) return nullptr;
    if (result < 0) {
      beep(1);
      continue;
    }
    std::strcpy(chosen_name, list->slots[result]);
    return chosen_name;
  }
}

// The name picked from the menu of "*.fig" files, sorted by byte order
// with the case of each name kept; null when there is no file, no memory
// for the menu (after its box) or the user pressed Esc.
const char* choose_problem_file() {
  NameList list;
  if (!allocate_names(&list)) return nullptr;
  pf_list_directory(".fig", add_name, &list);
  const char* result = nullptr;
  if (list.count == 0) {
    error_box("No problem configuration files found.", "", "", "");
  } else {
    std::qsort(list.slots, list.count, sizeof(NameSlot), compare_names);
    result = pick_name(&list);
  }
  problems_panel.items = nullptr;
  problems_panel.item_count = 0;
  release_names(&list);
  reset_screen();
  con_clear();
  return result;
}

// --- The name prompt -------------------------------------------------------------

// Returns 1 with a name in `name` (at most 8 characters), from the command
// line once, typed, or picked from the menu; 0 when Esc was pressed at the prompt.
int ask_problem_name(char* name) {
  if (!is_blank(shell.handover_name)) {
    std::strcpy(name, shell.handover_name);
    shell.handover_name[0] = '\0';
    return 1;
  }
  shell.handover_name[0] = '\0';
  for (;;) {
    shell.prompt_key_line = video.key_line;
    show_message(problem_prompt);
    char typed[NAME_LENGTH + 1] = "";
    if (!edit_line(typed, nullptr, NAME_LENGTH, 1, 0, 4, 0)) return 0;
    std::strcpy(name, typed);
    if (!is_blank(name)) return 1;
    const char* picked = choose_problem_file();
    if (picked) {
      std::strcpy(name, picked);
      return 1;
    }
    show_key_line(video.previous_key_line);
  }
}

// A problem name is the stem of files in the current directory: a name
// that would reach another directory, holds a control character or begins
// with '-' is refused. Returns 1 when usable.
static int usable_name(const char* name) {
  if (safe_file_stem(name)) return 1;
  problem_name_box(name);
  clear_rows(2, SCREEN_ROWS - 1);
  return 0;
}

// --- The lock of the open problem -----------------------------------------------------

static const char* const locked_key_line = "Esc - choose another problem    Enter - open it anyway";

int take_problem_lock(const char* name, char* holder, size_t size) {
  char path[NAME_LENGTH + 8];
  std::snprintf(path, sizeof path, ".%s.lock", name);  // hidden, beside the problem's files
  long pid = 0;
  if (lock_file_take(path, &pid)) return 1;
  if (pid > 0) std::snprintf(holder, size, "%s (process id %ld)", name, pid);
  else std::snprintf(holder, size, "%s", name);
  return 0;
}

// Tells the other programs that this one has the problem `name` open. A
// batch run only reads and takes no lock. Returns 1 when the problem may be
// opened: the lock was taken, or another program holds it and the user
// chose to open it anyway; 0 when the user chose another problem.
static int claim_problem(const char* name) {
  if (shell.batch_mode) return 1;
  char who[48];
  if (take_problem_lock(name, who, sizeof who)) return 1;
  const char* key_line = video.key_line;
  int other = warning_choice_box(locked_key_line, "This problem is open in another program:", who,
                                 "Strike the Enter key to open it anyway,", " or strike Esc to choose another problem.");
  show_key_line(key_line);
  return !other;
}

// Takes the lock of the problem kept after the user gave up choosing
// another, without asking: it was open here already.
static void reclaim_problem(const char* name) {
  if (shell.batch_mode || !name[0]) return;
  char who[48];
  take_problem_lock(name, who, sizeof who);
}

// Returns 1 when a problem is loaded (a new one without files included);
// 0 when the user gave up, with the previous problem back in memory.
// `release_current` clears the current problem before the first load.
int change_problem(int release_current) {
  char saved[NAME_LENGTH + 1];
  std::strcpy(saved, config.problem_name);
  int reload = 0;
  for (;;) {
    if (!ask_problem_name(config.problem_name)) {
      show_message("");
      reset_screen();
      std::strcpy(config.problem_name, saved);
      reclaim_problem(saved);
      if (saved[0] && reload) load_problem();
      return 0;
    }
    if (!usable_name(config.problem_name)) continue;
    if (!claim_problem(config.problem_name)) {
      clear_rows(2, SCREEN_ROWS - 1);
      continue;
    }
    if (release_current) clear_problem();
    if (load_problem() || config.load_status == LOAD_MISSING) break;
    if (config.load_status == LOAD_NO_MEMORY && model.last_alloc_part == 2) {
      free_model(2);  // the problem stays loaded without a network
      break;
    }
    clear_problem();
    lock_file_release();  // a problem that did not load is not open here
    clear_rows(2, SCREEN_ROWS - 1);
    release_current = 0;
    reload = 1;
  }
  editors_panel.item_count = config.definition_lines;
  return 1;
}
