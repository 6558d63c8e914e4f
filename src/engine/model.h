// Model memory: the CaseStore (cases in memory), the Network and the layer
// sizes, in three memory groups allocated and released independently:
// group 0 the per-definition arrays (owned by the problem configuration),
// group 1 the CaseStore values, group 2 the Network.
#pragma once
#include <cstdint>
#include "engine/fixed.h"
#include "variant/variant.h"

inline constexpr float NO_VALUE = -1.0e10f;  // a value shown as blank

enum CaseContents : int16_t { CONTENTS_NONE = 0, CONTENTS_SAMPLE = 1, CONTENTS_CLASSIFICATION = 2 };

struct CaseStore {
  CaseValue* values;        // max cases rows x max definitions columns; (r, c) at r*maxdefs + c
  int16_t case_count;       // rows in use
  int16_t contents;         // CaseContents: which file the rows came from
  int16_t oversize;         // the file is read in segments of max cases
  int16_t segment_position; // next case to present within the segment
  uint32_t segment_first;   // index in the file of the segment's first case
  uint32_t file_case_count; // cases the file's count line states
  uint32_t reads;           // rows read from a file so far: a new value tells a new segment
};

// The fixed-point form of the Network in which a learning run works. Every
// array belongs to memory group 2 like the real arrays it mirrors.
//
// Weights are held target-major: the weight from unit j of layer l to unit k
// of layer l+1 is weight[l][k*stride[l] + j], so each target unit's incoming
// weights are one contiguous row and every loop of an event runs along rows
// (the forward sums, the weight updates and the hidden error sums alike).
// Row 0 (weights into the bias unit) is never used. Rows are padded to
// stride[l] units; pads and the pads of the activation arrays hold 0, which
// leaves every sum unchanged.
struct FixedNetwork {
  fixed* activation[3];     // [0], [1]: stride[l] + 8; [2]: layer_units[2] + 8 (pads 0); element 0 is ONE
  fixed* error_term[3];     // [1]: stride[1] + 8 (pads 0); [2]: layer_units[2]; [0] unused (null)
  fixed* weight[2];         // layer_units[l+1] rows of stride[l] units
  fixed* weight_change[2];  // same shape
  fixed* scratch[2];        // 2 * (stride[l] + 8): work space of the vector loops for layer l's rows
  fixed* hidden_sum;        // stride[1] + 8: error sums of the hidden units
  fixed* case_error;        // max cases
  fixed* segment;           // analog, oversize: the segment's cases scaled to fixed point, inputs +
                            // outputs per case; null when not taken (events then convert each case)
  uint32_t segment_reads;   // CaseStore.reads when `segment` was converted
  int32_t stride[2];        // row length of weight[l]: layer_units[l] rounded up to 4
  fixed rate;               // learning rate, fixed point
  fixed momentum;           // momentum, fixed point
  fixed threshold;          // learning threshold, fixed point
  int16_t active;           // between begin_learning and end_learning
};

// Network arrays. Outside a learning run they hold 32-bit reals; during a
// run the learning core works in `fx`, and the real arrays are brought up to
// date by end_learning (see learning.h).
struct Network {
  float* activation[3];     // layer_units[l] each; element 0 (bias) is 1.0
  float* error_term[3];     // layer_units[l] each (layers 1 and 2 used)
  float* weight[2];         // layer_units[l] x layer_units[l+1], row-major by source unit
  float* weight_change[2];  // same shape: the last change of each weight (momentum)
  float* case_error;        // max cases: error of each case position; 3.0 = never presented
  int32_t learning_events;  // case presentations since init_network
  int32_t learning_seconds; // total learning time in seconds
  FixedNetwork fx;          // the fixed-point working form of a learning run
};

struct Model {
  CaseStore cases;
  Network net;
  int16_t layer_units[3];      // units of input, hidden, output layer, bias unit included
  int16_t allocated_units[3];  // layer_units when the Network was last allocated or read
  int16_t learned;             // the weights may be used to classify
  int16_t network_allocated;   // the Network arrays exist
  int16_t last_alloc_part;     // group allocate_model was last asked for
  int16_t last_classification_any;  // result of the last classify_case
  int16_t periodic_save;       // set only while a learning run saves in fixed point
};

extern Model model;

// Releases everything and puts the record back to its start-up state (tests).
void reset_model();

// Allocates group `part` (0, 1 or 2) with the sizes of the configuration.
// Returns 1, or 0 after the out-of-memory box (load_status 1).
int allocate_model(int part);
// Releases every array of the group that exists. Always 1.
int free_model(int part);
// A block of `size` bytes, refused (null) from 640 KB on without asking the heap.
void* bounded_alloc(uint32_t size);
// 1 when `blocks` (at most 4) blocks of 512 bytes can be had; they are released again.
int memory_headroom(int blocks);
// Takes FixedNetwork.segment for max cases rows of the layer sizes (group
// 2, released with it). Returns 1, or 0 without a box when the memory could
// not be had (learning then converts each case as it presents it).
int allocate_segment_values();
// Sizes the hidden layer from the hidden-nodes factor (0: the default count).
void compute_hidden_units();

// Case row r of the CaseStore.
CaseValue* case_row(int r);
