// The network file followed by a few learning events: the input is a
// bundle of the problem's .fig, .chr and .net. The loaded problem learns
// as a learning run does (new weights when no network was read, the next
// segment of an oversize file when one is used up), and a run that ends
// with its weights in range saves the network, which must read back.
#include <cstdio>
#include <cstdlib>

#include "engine/learning.h"
#include "files/cases_file.h"
#include "files/network_file.h"
#include "fuzz_support.h"
#include "platform/system.h"
#include "problem/config.h"
#include "problem/model.h"
#include "shell/entry.h"

static constexpr int EVENTS = 24;

// Runs the events; they end early when the next segment cannot be read
// or holds no case.
static void learn() {
  for (int event = 0; event < EVENTS; event++) {
    if (model.cases.oversize && model.cases.segment_position >= model.cases.case_count) {
      int ok = read_cases(".chr");
      math_errors_clear();  // an unreadable number is the reader's to report
      if (!ok || model.cases.case_count == 0) return;
    }
    learning_event();
  }
}

static void run() {
  if (model.layer_units[0] < 2 || model.layer_units[2] < 2 || model.cases.case_count < 1) return;
  for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
  if (!model.learned) init_network();
  math_errors_clear();
  begin_learning();
  segments.keep_cases_file_open = 1;
  learn();
  segments.keep_cases_file_open = 0;
  if (model.cases.oversize) close_cases_file();
  if (learning_out_of_range() || math_errors_raised()) return;  // the run is abandoned
  end_learning();
  model.learned = 1;
  if (save_network() && !load_network()) {
    std::fprintf(stderr, "velnor fuzz: the network file just saved does not read back\n");
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_begin_problem(data, size, {".fig", ".chr", ".net"});
  if (load_problem()) run();
  fuzz_end_input();
  return 0;
}
