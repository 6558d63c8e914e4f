// Scaling, the activation function and the forward pass (real arithmetic):
// one case at a time (forward.cpp), or four cases at once for the batch run
// (forward_block.cpp), with the same bits.
#pragma once
#include <cstdint>

#include "variant/variant.h"

// --- One case (forward.cpp) ------------------------------------------------------

// Scales v into [0, 1] with the minimum and maximum of definition line `line`
// (analog), clamping first.
float scale_value(int line, float v);
// The same value before it is rounded to single precision: learning converts
// the scaled cases to fixed point from this extended-precision result.
long double scale_value_exact(int line, float v);
// scale_value of output k (from 0) mapped into [0.1, 0.9]; extended precision.
long double scale_target(int k, float v);
// Network output a of output k back into its characteristic's units, clamped.
float unscale_output(int k, float a);
// 1 / (1 + e^-x) in double precision, rounded to single; below 1e-20 gives 0.
float sigmoid(float x);

// Classifies the case in the per-line arrays (see the notes in forward.cpp);
// returns 1 when an output reached the output threshold, 0 when none did
// (the case editor then says so).
int classify_case(uint8_t* marks);

// How the values of classify_values and classify_block enter and leave the
// network: with raw 0 as in analog, each defining value scaled by its range
// and each output turned back into its characteristic's units; with raw 1
// as in binary, the defining values 0.0 or 1.0 as they are and the outputs
// the network's activations. The binary program's values are always raw;
// the utility, one build for the problems of both programs, asks for raw
// on a binary problem.
//
// The outputs classify_case computes for one case, from and to plain
// arrays, for a network of any size: the defining values in[0 .. I-1],
// the outputs to out[0 .. O-1]. The per-line arrays are not touched.
void classify_values(const float* in, float* out, int raw = is_binary);

// --- Four cases at once (forward_block.cpp) -------------------------------------

// Cases classified together by classify_block, and the most units a layer
// may have for it (classify_block_fits).
constexpr int CLASSIFY_BLOCK = 4;
constexpr int CLASSIFY_BLOCK_UNITS = 256;
int classify_block_fits();
// The outputs of `count` (1 to CLASSIFY_BLOCK) cases, the values that
// classify_case leaves in the per-line arrays: case c's defining values
// are in[c * in_stride + j] (raw: 0.0 or 1.0), its outputs go to
// out[c * out_stride + k]; `raw` as for classify_values. Nothing else is
// changed.
void classify_block(int count, const float* in, int in_stride, float* out, int out_stride, int raw = is_binary);
// The block in AVX2 vectors of four cases (wide = 1, the default where the
// processor has AVX2) or in SSE2 pairs (0); both give the same bits.
// Returns 1 when the form asked for is the one in use.
int use_wide_block(int wide);
// The exponential classify_block's sigmoids start from (in the form in
// use), for y in [-17.5, 46.5]: within 1.6 units of the last place of e^y.
double block_exponential(double y);
