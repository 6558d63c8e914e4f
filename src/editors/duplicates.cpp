// The duplicate sample-case check: lists every pair of cases in memory whose
// defining characteristics are all equal (exact float or byte equality;
// classifying characteristics are not compared), twenty pairs a page.

#include "editors/duplicates.h"

#include "editors/editor_support.h"
#include "platform/console.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/menu.h"
#include "tui/screen.h"

static const int PAGE_MATCHES = 20;  // match lines before a pause; the window holds 21 lines

// 1 when the first `count` slots of rows a and b are equal.
static int same_inputs(const CaseValue* a, const CaseValue* b, int count) {
  for (int s = 0; s < count; s++)
    if (!(a[s] == b[s])) return 0;
  return 1;
}

// Pauses after a full page. Returns 0 when the user ends the check with Esc.
static int page_pause(Panel* panel, long total) {
  con_printf("Matches found so far: %ld", total);
  int key = wait_key(1);
  redraw_list(panel);  // clears the window for the next page
  con_goto(1, 1);
  return key != K_ESC;
}

void check_duplicates(Panel* panel) {
  long total = 0;  // may pass 32767: n cases alike give n(n-1)/2 pairs
  int page = 0;    // match lines on this page, 0 .. 20
  if (model.cases.oversize)
    warning_box("Only the segment loaded into memory can be", " checked for duplicates on an oversize file.", "", "");
  show_message("Checking...");
  show_key_line("Esc - menu    Enter - find more");
  draw_panel(panel);
  con_goto(1, 1);

  int count = model.cases.case_count;
  int inputs = separator_line();
  for (int i = 0; i + 1 < count; i++) {
    const CaseValue* a = case_row(i);
    for (int j = i + 1; j < count; j++) {
      if (!same_inputs(a, case_row(j), inputs)) continue;
      con_printf("  %d matches %d\n\r", i + 1, j + 1);
      total++;
      page++;
      if (page == PAGE_MATCHES) {
        page = 0;
        if (!page_pause(panel, total)) return;
      }
    }
  }
  con_printf("Total matches found: %ld", total);
  show_message("Match checking complete.");
  show_key_line("Esc - menu");
  wait_key(0);
}
