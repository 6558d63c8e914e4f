// The learning run screen: prepares the Network, runs the learning loop
// (screens/learning_loop.h) until the sample cases are learned or the user
// stops, and keeps the summary window and the status line up to date.
//
// Speed. A learning event of a small network takes a fraction of a
// microsecond, so the screen must cost next to nothing between refreshes.
// The loop calls the screen at every refresh, but the screen draws only when
// the terminal is due for a new picture (at most every PRESENT_INTERVAL_MS)
// or the run is about to finish. Otherwise it copies the raw case errors
// aside (a few hundred bytes), so that whatever shows the screen next - the
// end of the run, a message box, a periodic save - first draws exactly the
// picture of that last refresh. The screen therefore always shows a true
// refresh, and nothing a run computes depends on how fast the machine or the
// terminal is.
//
// Keys. The keyboard is tested after the first event of a run (a key typed
// before the run ends it after one event) and after every refresh, never in
// between: at most event_block events pass before a key takes effect.
//
// Sections: the screen record and its picture; the hooks of the loop;
// learn_cases.
#include "screens/learning_screen.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/heap.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/fixed.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "screens/learning_loop.h"
#include "tui/boxes.h"
#include "tui/screen.h"

static constexpr uint64_t PRESENT_INTERVAL_MS = 30;    // at most ~33 pictures a second

void reset_learning_screen() { reset_learning_loop(); }

// --- The screen record and its picture -------------------------------------------

struct LearningScreen {
  Panel* panel;              // the summary window the histogram lives in
  uint64_t presented_ms;     // monotonic_ms of the last picture sent to the terminal
  LearningStatus status;     // status line figures of the last refresh
  fixed* errors;             // case errors of the last refresh (max cases); null: always draw
  int16_t error_count;       // cases held in `errors`
  int16_t behind;            // the screen does not show the last refresh yet
};

static void present(LearningScreen* screen) {
  con_present();
  screen->presented_ms = monotonic_ms();
}

static void draw_refresh(LearningScreen* screen) {
  show_status_of(screen->status);
  enter_panel(screen->panel);
  error_histogram(1);
  screen->behind = 0;
}

static void remember_refresh(LearningScreen* screen) {
  int n = model.cases.case_count;
  memcpy(screen->errors, model.net.fx.case_error, (size_t)n * sizeof(fixed));
  screen->error_count = (int16_t)n;
  screen->behind = 1;
}

// Draws the last refresh from the errors copied at the time.
static void catch_up(LearningScreen* screen) {
  if (!screen->behind) return;
  screen->behind = 0;
  uint16_t counts[ERROR_RANGES] = {};
  for (int i = 0; i < screen->error_count; i++) {
    int b = error_range_of(fixed_to_real(screen->errors[i]));
    if (b >= 0) counts[b]++;
  }
  show_status_of(screen->status);
  enter_panel(screen->panel);
  if (screen->error_count > 0) draw_histogram_bars(counts, screen->error_count);
}

// --- The hooks of the loop --------------------------------------------------------

static const char* const learning_key_line = "Esc - interrupt learning at the end of next learning event";

// Draws the refresh, or remembers it when the terminal had a picture a
// moment ago. The last refresh before the finish is always drawn.
static int refreshed(void* context, int finished) {
  LearningScreen* screen = (LearningScreen*)context;
  screen->status = current_learning_status();
  if (finished || !screen->errors || monotonic_ms() - screen->presented_ms >= PRESENT_INTERVAL_MS) {
    draw_refresh(screen);
    if (!finished) present(screen);
  } else {
    remember_refresh(screen);
  }
  return 0;
}

// Reads the keys typed so far. Returns 1 when learning goes on (keys other
// than Esc were typed), 0 when the run ends (Esc, or no key at all).
static int keys_let_learning_go_on() {
  if (!key_waiting()) return 0;
  do {
    if (get_key() == K_ESC) return 0;
  } while (key_waiting());
  return 1;
}

static int finished(void* context) {
  char text[80];
  snprintf(text, sizeof text, "Learning finished; learning events completed: %ld",
           (long)model.net.learning_events);
  show_message(text);
  present((LearningScreen*)context);
  beep(4);
  return keys_let_learning_go_on();
}

static int esc_typed(void*) { return key_waiting() && !keys_let_learning_go_on(); }

static void pause(void* context, LearningPause why) {
  LearningScreen* screen = (LearningScreen*)context;
  if (why == PAUSE_SAVED) {
    // A retry box may have stood over the histogram and changed the key
    // line: the screen is drawn again as learning goes on (after a save
    // without a box this draws the same picture).
    reset_screen();
    show_key_line(learning_key_line);
    draw_panel(screen->panel);
    redraw_learning_histogram();
    show_status_of(screen->status);
    screen->behind = 0;
    return;
  }
  if (why == PAUSE_PERIODIC_SAVE) {
    // A retry box would cover this refresh's status line and the histogram
    // of the refresh before.
    screen->status = current_learning_status();
    if (screen->behind)
      catch_up(screen);
    else
      show_status_of(screen->status);
    return;
  }
  catch_up(screen);
  if (why == PAUSE_END) present(screen);
}

// --- learn_cases ------------------------------------------------------------------

static void draw_learning_screen(Panel* panel) {
  reset_screen();
  show_key_line(learning_key_line);
  show_message("The sample cases are being learned...");
  draw_panel(panel);
  error_histogram(0);
}

int learn_cases(Panel* panel) {
  if (!learnable_definitions()) return 0;
  if (model.cases.case_count < 1) {  // callers make sure of cases; never divide by none
    show_message("No characteristics for sample cases have been entered yet.");
    beep(1);
    return 0;
  }
  if (!prepare_learning_network()) return 0;
  draw_learning_screen(panel);

  LearningScreen screen = {};
  screen.panel = panel;
  screen.errors = (fixed*)heap_alloc((size_t)(config.max_cases > 0 ? config.max_cases : 1) * sizeof(fixed));
  present(&screen);
  LearningHooks hooks = {&screen, refreshed, finished, esc_typed, pause, nullptr, 0, nullptr};
  LearningEnd end = run_learning(hooks, no_learning_limits());
  heap_free(screen.errors);
  if (end == LEARNING_ABANDONED) return 0;
  flush_keyboard();
  return 1;
}
