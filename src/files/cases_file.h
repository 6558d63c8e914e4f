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

void reset_segments();  // closes the file and clears the state (tests)

int read_cases(const char* extension);
int write_cases(const char* extension);
long locate_case(uint32_t number);  // index in memory, or -1
void close_cases_file();
