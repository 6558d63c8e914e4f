// The loop of a learning run, shared by the learning screen and the
// command-line learning run.
//
// Every `event_block` events a refresh does all the bookkeeping that the
// outcome of the run depends on: elapsed time, the periodic save, the
// all-learned test. The caller's hooks run only there (and after the first
// event), so what a run shows, and how fast it shows it, changes nothing it
// computes: the same problem learns to the same network whoever runs it.
//
// Sections: timing; preparing a run; refreshes; segments, faults and the
// end of a run; the event loop.
#include "screens/learning_loop.h"

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "files/network_file.h"
#include "files/segment_spill.h"
#include "platform/system.h"
#include "platform/ticks.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"
#include "tui/screen.h"

static const LearningClock START_CLOCK = {.pending_seconds = 0, .previous_reading = 0, .day_offset = 0};

LearningClock learning_clock = START_CLOCK;

static constexpr uint32_t TICKS_PER_DAY = 0x1800B0;     // 1,573,040 ticks
static constexpr int32_t PERIODIC_SAVE_SECONDS = 900;  // saved after more than this
static constexpr int32_t EVENTS_PER_REFRESH = 50;
static constexpr int32_t MOST_EVENTS = 2147483647;     // learning_events is 32-bit

// --- Timing -----------------------------------------------------------------

uint32_t tick_count(int reset) {
  LearningClock& c = learning_clock;
  if (reset) {
    c.previous_reading = 0;
    c.day_offset = 0;
  }
  uint32_t reading = bios_ticks();
  if (reading < c.previous_reading) c.day_offset += TICKS_PER_DAY;  // wrapped at midnight
  c.previous_reading = reading;
  return reading + c.day_offset;
}

// Whole seconds between two tick counts: ticks / 18.2, truncated.
static int32_t seconds_between(uint32_t from, uint32_t to) {
  return (int32_t)((uint64_t)(uint32_t)(to - from) * 10 / 182);
}

void reset_learning_loop() { learning_clock = START_CLOCK; }

// --- Preparing a run ----------------------------------------------------------

LearningLimits no_learning_limits() { return LearningLimits{MOST_EVENTS, nullptr, 0}; }

int learnable_definitions() {
  compute_hidden_units();
  if (model.layer_units[0] > 1 && model.layer_units[2] > 1) return 1;
  error_box("You must define at least one defining characteristic",
            " and one classifying characteristic before you can", " learn and build a model.", "");
  return 0;
}

int prepare_learning_network() {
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
  if (!model.learned) {
    show_message("Initializing the network.");
    init_network();
  }
  return 1;
}

int32_t learning_event_block() {
  int32_t block = model.cases.oversize && config.max_cases < EVENTS_PER_REFRESH ? config.max_cases
                                                                                 : EVENTS_PER_REFRESH;
  return block < 1 ? 1 : block;
}

int32_t cases_learned_now(int32_t* positions) {
  const int32_t n = model.cases.oversize ? config.max_cases : model.cases.case_count;
  const FixedNetwork& fx = model.net.fx;
  int32_t learned = 0;
  for (int32_t i = 0; i < n; i++) learned += fx.case_error[i] < fx.threshold;
  *positions = n;
  return learned;
}

// --- Refreshes ------------------------------------------------------------------

struct Run {
  const LearningHooks* hooks;
  int32_t last_event;          // the run ends once learning_events reaches it
  const volatile int* stop_now;  // never null: a zero of our own when the caller has none
  int16_t no_saves;            // neither the periodic nor the final save is made
  int32_t event_block;         // learning events between two refreshes, 1..50
  int64_t until_refresh;       // events left before the next refresh
  int64_t until_pass;          // events left before the pass hook (INT64_MAX: no hook)
  int32_t until_key_test;      // events left before stop_requested is asked
  uint32_t start_tick;         // tick_count at the start or the last periodic save
  uint32_t all_learned_run;    // events of consecutive refreshes with every case learned
};

static void pause(Run* run, LearningPause why) {
  if (run->hooks->pause) run->hooks->pause(run->hooks->context, why);
}

static void periodic_save(Run* run, uint32_t now) {
  pause(run, PAUSE_PERIODIC_SAVE);
  model.net.learning_seconds += learning_clock.pending_seconds;
  learning_clock.pending_seconds = 0;
  model.periodic_save = 1;
  save_network();  // a failure has shown its retry box; learning goes on
  model.periodic_save = 0;
  run->start_tick = now;
  pause(run, PAUSE_SAVED);
}

// Elapsed time, periodic save and the all-learned test. Returns 1 when
// every case is learned.
static int refresh(Run* run) {
  uint32_t now = tick_count(0);
  learning_clock.pending_seconds = seconds_between(run->start_tick, now);
  if (learning_clock.pending_seconds > PERIODIC_SAVE_SECONDS && !run->no_saves) periodic_save(run, now);
  int all = all_cases_learned();
  run->all_learned_run = all ? run->all_learned_run + (uint32_t)run->event_block : 0;
  return all && (!model.cases.oversize || run->all_learned_run > model.cases.file_case_count);
}

// --- Segments, faults and the end of a run --------------------------------------

// A math error, or weights that are not numbers: the run cannot produce a
// usable network. (Weights that reach the edge of the fixed-point range are
// held there by the learning core, and learning goes on.)
static int weights_in_range() { return !learning_out_of_range() && !math_errors_raised(); }

// Brings the next segment of an oversize file into memory. A segment that
// holds no case (the file ends early) is followed by the one that starts the
// file over. Returns 1 when cases are ready to present, 0 when the read
// failed (its box was shown) or the file held no case at all.
static int next_segment(Run* run) {
  pause(run, PAUSE_NEXT_SEGMENT);
  for (int attempt = 0; attempt < 2; attempt++) {
    int ok = read_learning_segment();
    math_errors_clear();  // an unreadable number is the reader's to report
    if (!ok) return 0;
    if (run->hooks->segment_read) run->hooks->segment_read(run->hooks->context);
    if (model.cases.case_count > 0) return 1;
  }
  error_box("No cases were found in the characteristics file:", files.file_name,
            "It was changed or emptied during learning.", "The learning so far will be saved.");
  return 0;
}

// What a run keeps open while it lasts: the spill of an oversize file's
// segments and the file itself.
static void release_run_files() {
  end_segment_spill();
  segments.keep_cases_file_open = 0;
  if (model.cases.oversize) close_cases_file();
}

// The math-error recovery: the weights are of no use, nothing is saved and
// the next run starts from new weights.
static LearningEnd abandon_run(Run* run) {
  pause(run, PAUSE_ABANDON);
  error_box("Network weights are out of bounds and the", " model is not converging. Change learning",
            " rate, momentum, or number of hidden nodes", " and relearn. Learning will not be saved.");
  release_run_files();
  model.learned = 0;
  learning_clock.pending_seconds = 0;
  clear_learning_out_of_range();
  math_errors_clear();
  return LEARNING_ABANDONED;
}

// The normal end: network back to reals, time added, network saved.
// Returns `end` (LEARNING_ABANDONED through the recovery after a math
// error).
static LearningEnd end_run(Run* run, LearningEnd end) {
  if (!weights_in_range()) return abandon_run(run);
  pause(run, PAUSE_END);
  end_learning();
  model.net.learning_seconds += seconds_between(run->start_tick, tick_count(0));
  learning_clock.pending_seconds = 0;
  release_run_files();
  model.learned = 1;
  if (!run->no_saves && !save_network())
    warning_box("The learning was not properly written on the", " network file. To rewrite, learn again for a",
                " few seconds.", "");
  return end;
}

// --- The event loop ----------------------------------------------------------------

// Events until the first refresh: the next multiple of event_block above 0
// and above learning_events.
static int64_t events_to_first_refresh(int32_t events, int32_t block) {
  int64_t target = events < 0 ? block : ((int64_t)events / block + 1) * block;
  return target - events;
}

static int stop_requested(Run* run) {
  return run->hooks->stop_requested && run->hooks->stop_requested(run->hooks->context);
}

static LearningEnd run_events(Run* run) {
  const LearningHooks& hooks = *run->hooks;
  run->until_refresh = events_to_first_refresh(model.net.learning_events, run->event_block);
  run->until_pass = hooks.pass_done && hooks.pass_events > 0 ? hooks.pass_events : INT64_MAX;
  run->until_key_test = 1;
  for (;;) {
    if (model.net.learning_events >= run->last_event || *run->stop_now) return end_run(run, LEARNING_STOPPED);
    if (model.cases.oversize && model.cases.segment_position >= model.cases.case_count) {
      if (!weights_in_range()) return abandon_run(run);
      if (!next_segment(run)) return end_run(run, LEARNING_STOPPED);
    }
    learning_event();
    if (--run->until_pass == 0) {
      run->until_pass = hooks.pass_events;
      if (!weights_in_range()) return abandon_run(run);
      if (hooks.pass_done(hooks.context)) return end_run(run, LEARNING_STOPPED);
    }
    if (--run->until_refresh == 0) {
      run->until_refresh = run->event_block;
      if (!weights_in_range()) return abandon_run(run);
      int finished = refresh(run);
      if (hooks.refreshed && hooks.refreshed(hooks.context, finished)) return end_run(run, LEARNING_STOPPED);
      if (finished) {
        if (!hooks.finished || !hooks.finished(hooks.context)) return end_run(run, LEARNING_FINISHED);
        continue;
      }
      run->until_key_test = 1;
    }
    if (--run->until_key_test == 0) {
      run->until_key_test = run->event_block;
      if (stop_requested(run)) return end_run(run, LEARNING_STOPPED);
    }
  }
}

LearningEnd run_learning(const LearningHooks& hooks, const LearningLimits& limits) {
  static const volatile int never = 0;
  Run run = {};
  run.hooks = &hooks;
  run.last_event = limits.last_event;
  run.stop_now = limits.stop_now ? limits.stop_now : &never;
  run.no_saves = limits.no_saves;
  run.event_block = learning_event_block();
  math_errors_clear();  // the recovery point: errors from here on end the run
  clear_learning_out_of_range();
  begin_learning();
  segments.keep_cases_file_open = 1;
  begin_segment_spill();  // later passes over an oversize file read it back instead of the text
  run.start_tick = tick_count(1);
  return run_events(&run);
}
