// The network file and a classification: the input is a bundle of the
// problem's .fig, .chr and .net. After the problem load every sample case
// in memory is classified as the case editor classifies the case shown,
// and, where the network is small enough for it, as the batch run
// classifies a block of cases: the two must give the same bits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/forward.h"
#include "fuzz_support.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"

static int same_output(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return 1;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Case k of the CaseStore through both classifications.
static void classify(int k) {
  const int inputs = model.layer_units[0] - 1, outputs = model.layer_units[2] - 1;
  load_case_values(k);
  classify_case(config.line_marks);
  if (!classify_block_fits()) return;
  static float in[CLASSIFY_BLOCK_UNITS], out[CLASSIFY_BLOCK_UNITS];
  for (int j = 0; j < inputs; j++) in[j] = is_binary ? (float)(config.line_marks[j] == 1) : config.line_values[j];
  classify_block(1, in, CLASSIFY_BLOCK_UNITS, out, CLASSIFY_BLOCK_UNITS);
  for (int o = 0; o < outputs; o++) {
    if (same_output(out[o], config.line_values[inputs + 1 + o])) continue;
    std::fprintf(stderr, "velnor fuzz: case %d output %d: block %a, one case %a\n", k, o, (double)out[o],
                 (double)config.line_values[inputs + 1 + o]);
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_problem(data, size, {".fig", ".chr", ".net"});
  if (load_problem() && model.learned)
    for (int k = 0; k < model.cases.case_count; k++) classify(k);
  fuzz_end_input();
  return 0;
}
