// The learning run screen behind "Learn the sample cases".
#pragma once
#include <cstdint>
struct Panel;

// Runs learning events until every case is learned or the user presses Esc.
// Returns 1 when a run took place and ended normally, 0 when refused or abandoned.
int learn_cases(Panel* panel);

// Tick count with the midnight correction; `reset` starts a new measurement.
uint32_t tick_count(int reset);

// Seconds of the running learning run not yet added to learning_seconds.
extern int32_t pending_seconds;
