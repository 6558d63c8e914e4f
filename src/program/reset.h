// The start of a program: every module below the programs back to the
// state it has at its definition, so that a program, and each test, starts
// from the same state.
#pragma once

// Every program-wide record of the layers below the programs back to its
// start values, each module through its own reset: open files closed, model
// memory released. Each program calls it first and then resets its own
// records (reset_program in shell/, reset_utility in utility/).
void reset_program_modules();
