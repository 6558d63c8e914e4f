// Helpers for the engine's tests: a problem set up in memory (no files), a
// plain reference implementation of the learning event to compare the
// engine with, and the network file's bytes.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "problem/fixed.h"

namespace engine_test {

// A problem in memory: `inputs` defining and `outputs` classifying
// characteristics, each with the range lo..hi (analog), the hidden layer
// from `hidden` (the hidden-nodes factor: 0 gives the default), memory
// groups 0, 1 and 2 allocated, problem name "engine", learning factors as
// given. No cases yet.
struct Problem {
  int inputs = 2;
  int hidden = 0;
  int outputs = 1;
  int max_cases = 100;
  int max_definitions = 80;
  float lo = 0.0f;
  float hi = 1.0f;
  float rate = 0.6f;
  float momentum = 0.9f;
  float threshold = 0.0001f;
  int presentation = 0;
};
void make_problem(const Problem& p);

// Appends a case (inputs then outputs; binary: nonzero is 1).
void add_case(const std::vector<float>& values);
// n cases of uniformly spread values in lo..hi from a generator of its own
// (the program's random sequence is left alone); outputs lo or hi.
void add_random_cases(int n, uint32_t seed);

// The reference: the learning event exactly as the algorithm reads, with
// plain loops over the documented row-major (source-major) layout and an
// arithmetic of its own: every sum formed in 64 bits and held at the
// nearest end of the 32-bit range when it does not fit. It works on a copy of the Network taken in fixed
// point, and on the CaseStore as the engine sees it.
struct Reference {
  int l[3];                          // layer_units
  std::vector<int32_t> act[3];       // activations
  std::vector<int32_t> err[3];       // error terms
  std::vector<int32_t> w[2];         // w[l][j*l[l+1] + k]
  std::vector<int32_t> wc[2];        // weight changes, same shape
  std::vector<int32_t> case_error;   // max cases
  int32_t rate, momentum, threshold;
  int32_t events;
  // Sums held at an end of the range: [0] at INT32_MIN, [1] at INT32_MAX.
  int held_changes, held_weights;    // weight updates
  int held_nets[2][2];               // net inputs of the hidden [0] and the output [1] layer
  int held_error_sums[2];            // hidden units' error sums
  int held_case_errors[2];           // sums of squared output errors
  std::vector<int32_t> scaled;       // analog, not oversize: the cases converted
};

// Takes the current real Network (call before begin_learning) into a
// reference, converting as begin_learning does.
Reference reference_from_network();
void reference_event(Reference& r);
// The reference's weights, weight changes and case errors back as reals
// (as end_learning gives them).
std::vector<float> reference_reals(const Reference& r);
// The engine's Network as reals in the same order (after end_learning).
std::vector<float> network_reals();

// The product as defined, written out: magnitudes, bits 24..55, sign.
int32_t plain_fixed_mul(int32_t a, int32_t b);
// table_activation written out with its tests at both ends.
int32_t plain_table_activation(int32_t net);

// Little-endian readers over a byte string.
int16_t le16(const std::string& bytes, size_t at);
int32_t le32(const std::string& bytes, size_t at);
float le_real(const std::string& bytes, size_t at);

}  // namespace engine_test
