// Classification of a whole input file in a batch run, and the same
// classification for a tool that reads and writes the cases itself.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "files/file_services.h"  // value_in_range
#include "files/layout.h"         // binary_layout

// Classifies every case of problem name + input_extension into problem
// name + output_extension. Returns 1 when the whole input file was
// classified and every output line reached the output file; 0 after its box.
int run_batch_classification(const char* input_extension, const char* output_extension);

// --- The batch run's steps, for the utility's classify ------------------------
// A tool that reads cases from another format (the utility's CSV rows) gets
// the very numbers of a batch run on the same values by storing the values
// with batch_values, classifying with batch_classify and writing each output
// with put_fixed6. The problem's configuration and network are loaded; the
// layout (files/layout.h) tells whether its values are binary's.

// What batch_values made of a value.
enum BatchValue {
  BATCH_VALUE_OK,       // stored
  BATCH_VALUE_RANGE,    // outside +-[1.E-35, 1.E+35] (0 allowed), or infinite: the batch run refuses it
  BATCH_VALUE_INVALID,  // binary: not 0 or 1 once truncated toward zero
};
// How the batch run stores value i of a case that is in range: a 32-bit
// real in analog, 0.0 or 1.0 in binary, where the value is truncated toward
// zero (1.9 counts as 1, -0.5 as 0) and must then be 0 or 1. Returns false
// for a value it refuses.
template <bool Binary>
inline bool batch_store(float* row, int i, double v) {
  if constexpr (!Binary) {
    row[i] = (float)v;
  } else {
    const double whole = std::trunc(v);
    if (whole != 0.0 && whole != 1.0) return false;
    row[i] = (float)whole;
  }
  return true;
}

// Stores the values v[0 .. count-1] of a case's defining characteristics
// at row[0 .. count-1] as the batch run stores the values it reads
// (value_in_range, batch_store). Returns -1 when every value was stored,
// else the index of the first one refused, with *why its BatchValue.
// Inline for the common case, analog values in range; the others go to
// batch_values_checked, which takes any.
int batch_values_checked(float* row, const double* v, int count, int* why);
inline int batch_values(float* row, const double* v, int count, int* why) {
  if (!binary_layout()) {
    int out = 0;
    for (int i = 0; i < count; i++) out |= !value_in_range(v[i]);  // infinities and NaNs too
    if (!out) {
      for (int i = 0; i < count; i++) batch_store<false>(row, i, v[i]);
      *why = BATCH_VALUE_OK;
      return -1;
    }
  }
  return batch_values_checked(row, v, count, why);
}

// Classifies `count` cases (any number) as the batch run does: case c's
// defining values at in + c * in_stride (stored by batch_values), its
// outputs, the values of its output line, to out + c * out_stride.
void batch_classify(int count, const float* in, int in_stride, float* out, int out_stride);

// "00" to "99", two characters each (for put_fixed6).
inline constexpr char FIXED6_DIGIT_PAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes `value` as "%f" writes it (six decimals, the digits printf gives)
// at p, which has room up to `end` (at least 48 bytes); returns the end of
// the text. No terminator. Inline: it runs for every output of every case.
//
// The real is mantissa * 2^shift; times 10^6 that is an integer below
// 2^44 shifted, so it is rounded here in integers, to nearest with ties to
// even, as printf rounds the exact value (whatever the floating-point unit
// or its rounding mode). Magnitudes from 2^43 (8.8e12) on, infinities and
// NaNs take the general conversion.
inline char* put_fixed6(char* p, char* end, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = (int)((bits >> 23) & 0xFF);
  const uint64_t mantissa = biased ? (bits & 0x7FFFFFu) | 0x800000u : bits & 0x7FFFFFu;
  const int shift = (biased ? biased : 1) - 150;
  const uint64_t scaled = mantissa * 1000000u;
  uint64_t whole;
  if (shift >= 0) {
    if (shift > 19) return std::to_chars(p, end, (double)value, std::chars_format::fixed, 6).ptr;
    whole = scaled << shift;
  } else {
    // Adding half less one, plus the last bit kept, carries into that bit
    // exactly when the dropped bits are over half, or half with it odd.
    // Beyond 60 dropped bits the result is 0 anyway.
    const int drop = shift < -60 ? 60 : -shift;
    const uint64_t half = 1ull << (drop - 1);
    whole = (scaled + (half - 1) + ((scaled >> drop) & 1)) >> drop;
  }
  if (std::signbit(value)) *p++ = '-';
  uint64_t units = whole / 1000000;
  uint32_t fraction = (uint32_t)(whole - units * 1000000);
  if (units < 10) *p++ = (char)('0' + units);
  else p = std::to_chars(p, end, units).ptr;
  *p = '.';
  uint32_t high = fraction / 10000, rest = fraction - high * 10000;
  uint32_t middle = rest / 100, low = rest - middle * 100;
  std::memcpy(p + 1, FIXED6_DIGIT_PAIRS + 2 * high, 2);
  std::memcpy(p + 3, FIXED6_DIGIT_PAIRS + 2 * middle, 2);
  std::memcpy(p + 5, FIXED6_DIGIT_PAIRS + 2 * low, 2);
  return p + 7;
}

