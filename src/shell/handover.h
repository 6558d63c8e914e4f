// The hand-over to the program of another variant: what the shell does
// when the configuration reader found a file that belongs to another
// program (files/config.h, hand_over_request).
#pragma once

// Offers to start the program the request names with the current problem.
// The loaded problem is released first. In a batch run the box ends the
// program. Returns 0 when the user declined or the program could not be
// started (after its box, load_status 4); does not return when the other
// program started.
int hand_over_to_other_program();
