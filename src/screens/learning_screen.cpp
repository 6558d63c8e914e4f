// The learning run screen: prepares the Network, runs learning events until
// the sample cases are learned or the user stops, keeps the summary window
// and the status line up to date, reads the next segment of an oversize file
// when one has been presented, and saves the network every 15 minutes of
// learning and at the end.
//
// Speed. A learning event of a small network takes a fraction of a
// microsecond, so the screen must cost next to nothing between refreshes.
// Every `event_block` events a refresh does all the bookkeeping that the
// outcome of the run depends on (elapsed time, periodic save, the all-learned
// test, the key test), but it draws only when the terminal is due for a new
// picture (at most every PRESENT_INTERVAL_MS) or the run is about to finish.
// Otherwise it copies the raw case errors aside (a few hundred bytes), so that
// whatever shows the screen next - the end of the run, a message box, a
// periodic save - first draws exactly the picture of that last refresh. The
// screen therefore always shows a true refresh, and nothing a run computes
// depends on how fast the machine or the terminal is.
//
// Keys. The keyboard is tested after the first event of a run (a key typed
// before the run ends it after one event) and after every refresh, never in
// between: at most event_block events pass before a key takes effect.
//
// Sections: timing; the run record and its picture; refreshes; segments,
// faults and the end of a run; learn_cases.
#include "screens/learning_screen.h"

#include <cstdio>
#include <cstring>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/fixed.h"
#include "problem/model.h"
#include "screens/error_display.h"
#include "tui/boxes.h"
#include "tui/screen.h"

int32_t pending_seconds;

static constexpr uint32_t TICKS_PER_DAY = 0x1800B0;     // 1,573,040 ticks
static constexpr int32_t PERIODIC_SAVE_SECONDS = 900;  // saved after more than this
static constexpr int32_t EVENTS_PER_REFRESH = 50;
static constexpr uint64_t PRESENT_INTERVAL_MS = 30;    // at most ~33 pictures a second
static constexpr int32_t MOST_EVENTS = 2147483647;     // learning_events is 32-bit

// --- Timing -----------------------------------------------------------------

static uint32_t previous_reading;  // last clock reading, ticks since midnight
static uint32_t day_offset;        // ticks of the midnights passed since the reset

uint32_t tick_count(int reset) {
  if (reset) {
    previous_reading = 0;
    day_offset = 0;
  }
  uint32_t reading = bios_ticks();
  if (reading < previous_reading) day_offset += TICKS_PER_DAY;  // wrapped at midnight
  previous_reading = reading;
  return reading + day_offset;
}

// Whole seconds between two tick counts: ticks / 18.2, truncated.
static int32_t seconds_between(uint32_t from, uint32_t to) {
  return (int32_t)((uint64_t)(uint32_t)(to - from) * 10 / 182);
}

void reset_learning_screen() {
  pending_seconds = 0;
  previous_reading = 0;
  day_offset = 0;
}

// --- The run record and its picture -------------------------------------------

struct LearningRun {
  Panel* panel;              // the summary window the histogram lives in
  int32_t event_block;       // learning events between two refreshes, 1..50
  int64_t until_refresh;     // events left before the next refresh
  int32_t until_key_test;    // events left before the keyboard is tested
  uint32_t start_tick;       // tick_count at the start or the last periodic save
  uint32_t all_learned_run;  // events of consecutive refreshes with every case learned
  uint64_t presented_ms;     // monotonic_ms of the last picture sent to the terminal
  LearningStatus status;     // status line figures of the last refresh
  fixed* errors;             // case errors of the last refresh (max cases); null: always draw
  int16_t error_count;       // cases held in `errors`
  int16_t behind;            // the screen does not show the last refresh yet
};

static void present(LearningRun* run) {
  con_present();
  run->presented_ms = monotonic_ms();
}

static void draw_refresh(LearningRun* run) {
  show_status_of(run->status);
  enter_panel(run->panel);
  error_histogram(1);
  run->behind = 0;
}

static void remember_refresh(LearningRun* run) {
  int n = model.cases.case_count;
  memcpy(run->errors, model.net.fx.case_error, (size_t)n * sizeof(fixed));
  run->error_count = (int16_t)n;
  run->behind = 1;
}

// Draws the last refresh from the errors copied at the time.
static void catch_up(LearningRun* run) {
  if (!run->behind) return;
  run->behind = 0;
  uint16_t counts[ERROR_RANGES] = {};
  for (int i = 0; i < run->error_count; i++) {
    int b = error_range_of(fixed_to_real(run->errors[i]));
    if (b >= 0) counts[b]++;
  }
  show_status_of(run->status);
  enter_panel(run->panel);
  if (run->error_count > 0) draw_histogram_bars(counts, run->error_count);
}

static const char* const learning_key_line = "Esc - interrupt learning at the end of next learning event";

// The learning screen before the first event: the histogram of the real errors.
static void draw_learning_screen(Panel* panel) {
  reset_screen();
  show_key_line(learning_key_line);
  show_message("The sample cases are being learned...");
  draw_panel(panel);
  error_histogram(0);
}

// --- Refreshes ------------------------------------------------------------------

static void periodic_save(LearningRun* run, uint32_t now) {
  // A retry box would cover this refresh's status line and the histogram
  // of the refresh before.
  if (run->behind)
    catch_up(run);
  else
    show_status_of(run->status);
  model.net.learning_seconds += pending_seconds;
  pending_seconds = 0;
  model.periodic_save = 1;
  save_network();  // a failure has shown its retry box; learning goes on
  model.periodic_save = 0;
  run->start_tick = now;
  // A retry box may have stood over the histogram and changed the key
  // line: the screen is drawn again as learning goes on (after a save
  // without a box this draws the same picture).
  reset_screen();
  show_key_line(learning_key_line);
  draw_panel(run->panel);
  redraw_learning_histogram();
  show_status_of(run->status);
  run->behind = 0;
}

// Elapsed time, status line, periodic save, histogram and the all-learned
// test. Returns 1 when learning is finished.
static int refresh(LearningRun* run) {
  uint32_t now = tick_count(0);
  pending_seconds = seconds_between(run->start_tick, now);
  run->status = current_learning_status();
  if (pending_seconds > PERIODIC_SAVE_SECONDS) periodic_save(run, now);
  int all = all_cases_learned();
  run->all_learned_run = all ? run->all_learned_run + (uint32_t)run->event_block : 0;
  int finished = all && (!model.cases.oversize || run->all_learned_run > model.cases.file_case_count);
  if (finished || !run->errors || monotonic_ms() - run->presented_ms >= PRESENT_INTERVAL_MS) {
    draw_refresh(run);
    if (!finished) present(run);
  } else {
    remember_refresh(run);
  }
  return finished;
}

static void show_finished(LearningRun* run) {
  char text[80];
  snprintf(text, sizeof text, "Learning finished; learning events completed: %ld",
           (long)model.net.learning_events);
  show_message(text);
  present(run);
  beep(4);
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

// --- Segments, faults and the end of a run --------------------------------------

// Weights that left the fixed-point range, or a math error: the run cannot
// produce a usable network.
static int weights_in_range() { return !learning_out_of_range() && !math_errors_raised(); }

// Brings the next segment of an oversize file into memory. A segment that
// holds no case (the file ends early) is followed by the one that starts the
// file over. Returns 1 when cases are ready to present, 0 when the read
// failed (its box was shown) or the file held no case at all.
static int next_segment(LearningRun* run) {
  catch_up(run);
  for (int attempt = 0; attempt < 2; attempt++) {
    int ok = read_cases(".chr");
    math_errors_clear();  // an unreadable number is the reader's to report
    if (!ok) return 0;
    if (model.cases.case_count > 0) return 1;
  }
  error_box("No cases were found in the characteristics file:", files.file_name,
            "It was changed or emptied during learning.", "The learning so far will be saved.");
  return 0;
}

// The math-error recovery: the weights are of no use, nothing is saved and
// the next run starts from new weights. Returns 0.
static int abandon_run(LearningRun* run) {
  catch_up(run);
  error_box("Network weights are out of bounds and the", " model is not converging. Change learning",
            " rate, momentum, or number of hidden nodes", " and relearn. Learning will not be saved.");
  segments.keep_cases_file_open = 0;
  if (model.cases.oversize) close_cases_file();
  model.learned = 0;
  pending_seconds = 0;
  clear_learning_out_of_range();
  math_errors_clear();
  return 0;
}

// The normal end: network back to reals, time added, network saved. Returns 1
// (0 through the recovery when the weights left their range).
static int end_run(LearningRun* run) {
  if (!weights_in_range()) return abandon_run(run);
  catch_up(run);
  present(run);
  end_learning();
  model.net.learning_seconds += seconds_between(run->start_tick, tick_count(0));
  pending_seconds = 0;
  segments.keep_cases_file_open = 0;
  if (model.cases.oversize) close_cases_file();
  model.learned = 1;
  if (!save_network())
    warning_box("The learning was not properly written on the", " network file. To rewrite, learn again for a",
                " few seconds.", "");
  flush_keyboard();
  return 1;
}

// Events until the first refresh: the next multiple of event_block above 0
// and above learning_events.
static int64_t events_to_first_refresh(int32_t events, int32_t block) {
  int64_t target = events < 0 ? block : ((int64_t)events / block + 1) * block;
  return target - events;
}

// The event loop. Returns the result of learn_cases.
static int run_events(LearningRun* run) {
  run->until_refresh = events_to_first_refresh(model.net.learning_events, run->event_block);
  run->until_key_test = 1;
  for (;;) {
    if (model.net.learning_events == MOST_EVENTS) return end_run(run);  // the count is full
    if (model.cases.oversize && model.cases.segment_position >= model.cases.case_count) {
      if (!weights_in_range()) return abandon_run(run);
      if (!next_segment(run)) return end_run(run);
    }
    learning_event();
    if (--run->until_refresh == 0) {
      run->until_refresh = run->event_block;
      if (!weights_in_range()) return abandon_run(run);
      if (refresh(run)) {
        show_finished(run);
        if (!keys_let_learning_go_on()) return end_run(run);
        continue;
      }
      run->until_key_test = 1;
    }
    if (--run->until_key_test == 0) {
      run->until_key_test = run->event_block;
      if (key_waiting() && !keys_let_learning_go_on()) return end_run(run);
    }
  }
}

// --- learn_cases ------------------------------------------------------------------

// A Network of the current layer sizes: allocated anew (and so unlearned) when
// the sizes changed. Returns 1, or 0 after the out-of-memory box.
static int prepare_network() {
  int changed = 0;
  for (int l = 0; l < 3; l++) changed |= model.layer_units[l] != model.allocated_units[l];
  if (changed || !model.network_allocated) {
    if (model.network_allocated) free_model(2);
    if (!allocate_model(2)) {
      model_memory_box();
      free_model(2);
      return 0;
    }
    model.learned = 0;
  }
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  return 1;
}

int learn_cases(Panel* panel) {
  compute_hidden_units();
  if (model.layer_units[0] == 1 || model.layer_units[2] == 1) {
    error_box("You must define at least one defining characteristic",
              " and one classifying characteristic before you can", " learn and build a model.", "");
    return 0;
  }
  if (model.cases.case_count < 1) {  // callers make sure of cases; never divide by none
    show_message("No characteristics for sample cases have been entered yet.");
    beep(1);
    return 0;
  }
  if (!prepare_network()) return 0;
  if (!model.learned) {
    show_message("Initializing the network.");
    init_network();
  }
  draw_learning_screen(panel);

  LearningRun run = {};
  run.panel = panel;
  run.event_block = model.cases.oversize && config.max_cases < EVENTS_PER_REFRESH ? config.max_cases
                                                                                   : EVENTS_PER_REFRESH;
  if (run.event_block < 1) run.event_block = 1;
  run.errors = (fixed*)heap_alloc((size_t)(config.max_cases > 0 ? config.max_cases : 1) * sizeof(fixed));
  present(&run);

  math_errors_clear();  // the recovery point: errors from here on end the run
  clear_learning_out_of_range();
  begin_learning();
  segments.keep_cases_file_open = 1;
  run.start_tick = tick_count(1);
  int result = run_events(&run);
  heap_free(run.errors);
  return result;
}
