// The learning run screen behind "Learn the sample cases".
#pragma once
#include <cstdint>
struct Panel;

// Prepares the Network and runs learning events until every case is learned,
// the user presses Esc or the next segment of an oversize file cannot be
// read; the histogram and the status line follow the learning, and the
// network file is saved every 15 minutes of learning and at the end.
// Returns 1 when a run took place and ended normally (learned); 0 when it was
// refused or abandoned, after its box was shown.
int learn_cases(Panel* panel);

// Back to the start-up state: pending_seconds 0, tick measurement reset.
void reset_learning_screen();
