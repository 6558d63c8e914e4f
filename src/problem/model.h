// The model of the loaded problem: the CaseStore (cases in memory), the
// Network and the layer sizes, and the addressing of a case row. The record
// is defined in problem/model.cpp; its arrays belong to three memory groups
// that engine/model_memory.h allocates and releases: group 0 the
// per-definition arrays (in the configuration record), group 1 the
// CaseStore values, group 2 the Network.
#pragma once
#include <cstdint>
#include "problem/fixed.h"
#include "variant/variant.h"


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
using LearningEvent = void (*)();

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
  int32_t out_of_range;     // begin_learning met a weight that is not a number (learning_out_of_range)
  LearningEvent event;      // the learning event begin_learning chose for these strides (while active)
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

// Index of the separator line, which is also the number of defining
// characteristics: the input layer counts them plus its bias unit.
inline int separator_line() { return model.layer_units[0] - 1; }
// Value slot of definition line `line` in a case row (the separator has none).
inline int slot_of_line(int line) { return line < separator_line() ? line : line - 1; }

// Case row r of the CaseStore: rows are max_definitions slots wide.
CaseValue* case_row(int r);
// Case k into the per-line arrays: analog values into line_values (marks
// cleared), binary values into line_marks; the separator line is skipped.
void load_case_values(int k);
// The per-line arrays back into case k (the reverse of load_case_values).
void store_case_values(int k);
