// The learning core: back-propagation one case at a time, all in 32-bit
// fixed point with a table-driven activation function.
#pragma once
#include "engine/fixed.h"

void build_activation_table();
fixed table_activation(fixed net);

// Weight draws from the program's random generator.
double wide_draw();    // draw / 32767.0 * 0.6 - 0.3
double narrow_draw();  // draw / 32767.0 * 0.3 - 0.15

void init_network();       // new random weights; shows "Initializing the network."
void begin_learning();     // Network (and analog cases in memory) to fixed point
void learning_event();     // presents one case
int all_cases_learned();   // 1 when every case error is below the learning threshold
void end_learning();       // Network back to reals
float case_error_value(int i, int during_learning);

// Set by a learning event in which a weight or a weight change would leave
// the fixed-point range; the learning run ends through its math-error path.
int learning_out_of_range();
void clear_learning_out_of_range();
