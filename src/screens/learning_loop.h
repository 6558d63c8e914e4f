// The loop of a learning run, shared by the learning screen and the
// command-line learning run: the learning events, the refreshes every
// event_block events, the all-learned test, the periodic save, the next
// segment of an oversize file and the end of the run with its final save.
// What a run shows and how it is stopped are the caller's, through hooks
// called only at refreshes (never between two events).
#pragma once
#include <cstdint>

// Ticks at 18.2 a second since the last reset, corrected when the clock's
// count wraps at midnight; `reset` starts a new measurement.
uint32_t tick_count(int reset);

// The clock of the learning runs.
struct LearningClock {
  int32_t pending_seconds;    // of the running run, not yet added to learning_seconds; 0 outside a run
  uint32_t previous_reading;  // last clock reading, ticks since midnight
  uint32_t day_offset;        // ticks of the midnights passed since the measurement began
};
extern LearningClock learning_clock;

// Back to the start-up state: pending_seconds 0, tick measurement reset (tests).
void reset_learning_loop();

// Why the loop asks the caller to bring its display up to date: a box may
// cover it next, one may have covered it, or the run ends.
enum LearningPause : int16_t {
  PAUSE_PERIODIC_SAVE,  // the periodic save is about to run
  PAUSE_SAVED,          // the periodic save ran (its retry box may have covered the display)
  PAUSE_NEXT_SEGMENT,   // the next segment of an oversize file is about to be read
  PAUSE_ABANDON,        // the math-error box is about to be shown
  PAUSE_END,            // the run ends normally; the final save follows
};

// The caller's part of a run. Every hook may be null (it then does nothing
// and says "go on").
struct LearningHooks {
  void* context;
  // After the bookkeeping of a refresh (status, periodic save, all-learned
  // test); `finished`: every case is learned. Returns 1 to end the run now.
  int (*refreshed)(void* context, int finished);
  // Every case was learned at the refresh just made. Returns 1 when
  // learning goes on all the same, 0 to end the run.
  int (*finished)(void* context);
  // Tested after the first event of the run and after every refresh.
  // Returns 1 to end the run.
  int (*stop_requested)(void* context);
  void (*pause)(void* context, LearningPause why);
  // Called after every `pass_events` events of the run (the first time
  // after the run's first pass_events events), before a refresh that falls
  // on the same event. Returns 1 to end the run now. Not called when
  // pass_events is 0.
  int (*pass_done)(void* context);
  int32_t pass_events;
  // After each segment of an oversize file was read into the CaseStore,
  // before its first event: the caller may leave cases out of it.
  void (*segment_read)(void* context);
};

// How a run ended.
enum LearningEnd : int16_t {
  LEARNING_FINISHED,   // every case learned; the network was saved
  LEARNING_STOPPED,    // ended early (a hook, the event limit, a stop flag, a failed segment); saved
  LEARNING_ABANDONED,  // a math error: nothing saved, learned cleared, its box shown
};

// The limits of a run besides the hooks.
struct LearningLimits {
  int32_t last_event;            // the run ends right after this learning event (counting earlier runs)
  const volatile int* stop_now;  // read after every event; nonzero ends the run there (null: never)
  int16_t no_saves;              // the run writes no network file (another process saves what it learned)
};

// No limit but the 32-bit event count.
LearningLimits no_learning_limits();

// 1 when the problem has a defining and a classifying characteristic;
// otherwise 0 after the box that says so. Sizes the hidden layer first.
int learnable_definitions();

// A Network of the current layer sizes (allocated anew, and so unlearned,
// when the sizes changed), with new random weights unless it is learned.
// Shows "Initializing the network." before new weights. Returns 1, or 0
// after the out-of-memory box (the Network is released).
int prepare_learning_network();

// Events between two refreshes: 50, or max cases when the file is oversize
// and max cases is below 50.
int32_t learning_event_block();

// During a run: the case positions whose last error is below the learning
// threshold (what the all-learned test looks at), and in *positions how
// many there are (max cases when oversize, else the cases in memory).
int32_t cases_learned_now(int32_t* positions);

// Runs learning events from the Network as it stands (real form) until the
// run ends, then saves the network file (its failure gives the warning box)
// unless the limits say no_saves.
LearningEnd run_learning(const LearningHooks& hooks, const LearningLimits& limits);
