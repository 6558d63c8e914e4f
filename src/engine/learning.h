// The learning core: back-propagation one case at a time, all in 32-bit
// fixed point with a table-driven activation function.
#pragma once
#include "problem/fixed.h"

void build_activation_table();
fixed table_activation(fixed net);

// Weight draws from the program's random generator.
double wide_draw();    // draw / 32767.0 * 0.6 - 0.3
double narrow_draw();  // draw / 32767.0 * 0.3 - 0.15

// New random weights (wide draws), counters 0, every case error 3.0.
// Callers on a screen show "Initializing the network." first.
void init_network();
// The Network, and the analog cases in memory unless oversize (contents
// becomes 0; cases left converted by an earlier run are not converted
// again), to fixed point; a weight beyond the range becomes its nearest end.
// Clears the out-of-range flag, and sets it when a weight is not a number.
void begin_learning();
// Presents one case (rotation or random presentation). A weight change or a
// weight that would leave the fixed-point range is held at its nearest end.
void learning_event();
// 1 when every case error is below the learning threshold (max cases
// positions when oversize), else 0.
int all_cases_learned();
// The Network back to reals.
void end_learning();
// case_error[i] as a real: from the fixed-point form during a run (flag 1).
float case_error_value(int i, int during_learning);

// 1 when begin_learning met a weight or weight change that is not a number:
// the learning run then ends through its math-error path. begin_learning
// clears it.
int learning_out_of_range();
void clear_learning_out_of_range();
