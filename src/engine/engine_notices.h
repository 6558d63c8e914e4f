// The few things the numeric core tells the user, kept out of the core's
// own files so that they hold no screen code.
#pragma once

// The out-of-memory box of the model memory; sets load_status to 1.
// Always returns 0 so that callers can `return memory_failure();`.
int memory_failure();
// "Initializing the network." on the message line.
void show_initializing();
// "No classifications exceeded threshold." on the first line of the
// current window at column 34.
void show_no_classification();
