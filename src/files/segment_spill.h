// The segment spill of a learning run: the segments of an oversize sample
// file that the run has read are kept, as read and as converted for the
// learning events, in a scratch file (platform/scratch.h), so that every
// later pass over the file takes them back with one block read each instead
// of reading and converting the text again.
//
// A segment taken back leaves the CaseStore, the segment state and the
// fixed-point copy exactly as reading the file would: its real values, its
// count, where the next segment starts, FixedNetwork.segment already
// converted. The spill holds what the file held when the run read it, for
// that run only: the problem lock keeps other programs from changing the
// file meanwhile, and the spill is gone at the end of the run. When no
// scratch file can be had, or writing or reading it fails, the run reads
// the text as it always has, with the same results; nothing is shown.
#pragma once

// Starts the spill for a learning run when the cases in memory are a segment
// of an oversize sample file (after begin_learning). Returns 1 when the spill
// is kept, 0 when the run reads the text (not oversize, no memory, no
// scratch file).
int begin_segment_spill();
// Brings the next segment into memory, as read_cases(".chr") does: from the
// spill when the run has kept it, else from the file (and then keeps it).
// Returns read_cases's result (1 when the segment is in memory).
int read_learning_segment();
// Ends the spill; the scratch file is given back. Safe to call without one.
void end_segment_spill();
// Segments taken back from the spill since the last begin_segment_spill
// (for tests and benchmarks).
long segment_spill_taken();
