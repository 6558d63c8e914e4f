// The batch input: the input is a bundle of the problem's .fig, .net and
// .in. The problem is loaded as a batch run loads it (no sample cases:
// the network keeps no case errors) and the input file is classified into
// the output file. Boxes are answered on the headless screen instead of
// ending the run, so one input can follow another.
#include "files/batch.h"
#include "fuzz_support.h"
#include "problem/model.h"
#include "shell/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_problem(data, size, {".fig", ".net", ".in"});
  fuzz_write("fuzz.chr", "0\n");
  if (load_problem() && model.learned) run_batch_classification(".in", ".prn");
  fuzz_end_input();
  return 0;
}
