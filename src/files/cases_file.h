// Characteristics files: sample cases (".chr") and classification cases
// (".cls"), read into the CaseStore, in segments when they are oversize.
#pragma once
#include <cstdint>

struct SegmentState {
  int64_t first_case_position;   // offset of the first case
  int64_t next_segment_position; // where the next segment starts
  int16_t last_segment_count;    // -1, or the cases of the segment that reached the end
  int16_t cases_file_open;       // the file stays open between segments
  int16_t keep_cases_file_open;  // set by the learning run for its duration
};
extern SegmentState segments;

void reset_segments();  // closes the file and clears the state

// Reads the cases of problem name + extension (".chr" or ".cls") into the
// CaseStore. Returns 1 when the cases (or the next segment) are in memory;
// 0 after its box, or for a missing file (load_status 3; a missing
// classification file is not reported).
int read_cases(const char* extension);
// Writes the cases in memory to problem name + extension. Returns 1 when
// they were written, or there were none and no file to empty; 0 after its
// box, the previous file intact.
int write_cases(const char* extension);
long locate_case(uint32_t number);  // index in memory, or -1
// The index in the file of the first case that the next read_cases of the
// same oversize file brings (the next segment, or 0 when it starts over).
uint32_t upcoming_segment_first();
void close_cases_file();
