// Model memory: the three memory groups of the loaded problem (the
// per-definition arrays, the CaseStore values, the Network), the 640 KB
// block limit, the headroom test and the sizing of the hidden layer.
// Implemented in engine/model.cpp. Nothing here draws: a failed allocation
// returns 0 and its caller shows the box (files/file_services.h,
// model_memory_box).
#pragma once
#include <cstdint>

// Releases the definition names and every group, and puts the model record
// back to its start values.
void reset_model();

// Allocates group `part` (0, 1 or 2) with the sizes of the configuration.
// Returns 1, or 0 with load_status LOAD_NO_MEMORY when a block could not be
// had or too little memory would be left.
int allocate_model(int part);
// Releases every array of the group that exists. Always 1.
int free_model(int part);
// A block of `size` bytes for an array that is held to the 640 KB block
// limit at `limit_size` bytes (the size of the real array a padded
// fixed-point array mirrors; else `size` itself). Null, without asking the
// heap, from a limit size of 640 KB on or a size of 2 GB on; null when the
// heap refuses.
void* bounded_alloc(uint32_t limit_size, uint32_t size);
// 1 when `blocks` (at most 4) blocks of 512 bytes can be had; they are released again.
int memory_headroom(int blocks);
// Takes FixedNetwork.segment for max cases rows of the layer sizes (group
// 2, released with it). Returns 1, or 0 without a box when the memory could
// not be had (learning then converts each case as it presents it).
int allocate_segment_values();
// Sizes the hidden layer from the hidden-nodes factor (0: the default count).
void compute_hidden_units();
