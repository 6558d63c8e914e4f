// Learning events per second of the learning core against FANN trained
// incrementally (fann_train, one case at a time, sigmoid activations), on
// the same topologies, data and factors. Goal: 2.5x FANN on every topology.
//
// The core runs with a learning threshold of 0, so that every one of its
// events back-propagates, as every fann_train call does (at the default
// threshold some events of a well-learned case would skip the update).
#include <fann.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "engine/learning.h"
#include "engine/learning_kernels.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/random.h"

namespace {

using Topology = BenchTopology;
constexpr const auto& topologies = bench_topologies;

// Random inputs in [0, 1], targets 0.1 or 0.9 (characteristic values 0 or 1
// for the core).
struct Data {
  int inputs, outputs, cases;
  std::vector<float> in, target;
};

Data make_data(const Topology& t) {
  Data d{t.inputs, t.outputs, t.cases, {}, {}};
  BenchRandom r(12345);
  for (int i = 0; i < t.cases * t.inputs; i++) d.in.push_back(r.unit());
  for (int i = 0; i < t.cases * t.outputs; i++) d.target.push_back(r.unit() < 0.5f ? 0.1f : 0.9f);
  return d;
}

// Runs of at most this many events: these random problems cannot be
// learned, and after about 700,000 events their weights reach the edge of
// the fixed-point range, where they are held (by a slower path of the
// event); the runs stay well short of it, starting again from new weights.
constexpr long EVENTS_PER_RUN = 100000;

// The core: the problem in memory, then runs from the same new weights
// until about `seconds` of events were timed.
double core_rate(const Data& d, double seconds) {
  bench_problem("bench", d.inputs, d.outputs, d.cases);
  for (int c = 0; c < d.cases; c++) {
    CaseValue* row = case_row(c);
    for (int j = 0; j < d.inputs; j++) row[j] = d.in[(size_t)c * d.inputs + j];
    for (int k = 0; k < d.outputs; k++) row[d.inputs + k] = d.target[(size_t)c * d.outputs + k] > 0.5f ? 1.0f : 0.0f;
  }
  model.cases.case_count = (int16_t)d.cases;
  config.learning_threshold = 0.0f;  // every event back-propagates
  long events = 0;
  double timed = 0;
  while (timed < seconds) {
    random_reset();
    init_network();
    begin_learning();  // the cases are converted by the first run and kept
    const double start = bench_now();
    for (long i = 0; i < EVENTS_PER_RUN; i++) learning_event();
    timed += bench_now() - start;
    events += EVENTS_PER_RUN;
    end_learning();
  }
  return events / timed;
}

double fann_rate(const Data& d, double seconds) {
  struct fann* ann = fann_create_standard(3, d.inputs, model.layer_units[1] - 1, d.outputs);
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  fann_set_learning_rate(ann, 0.6f);
  fann_set_learning_momentum(ann, 0.9f);
  fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
  fann_set_train_error_function(ann, FANN_ERRORFUNC_LINEAR);
  std::vector<fann_type> in(d.in.begin(), d.in.end()), target(d.target.begin(), d.target.end());
  long events = 0;
  double timed = 0;
  while (timed < seconds) {
    srand(1);  // FANN draws its weights with rand()
    fann_randomize_weights(ann, -0.3f, 0.3f);
    int c = 0;
    const double start = bench_now();
    for (long i = 0; i < EVENTS_PER_RUN; i++) {
      fann_train(ann, &in[(size_t)c * d.inputs], &target[(size_t)c * d.outputs]);
      if (++c == d.cases) c = 0;
    }
    timed += bench_now() - start;
    events += EVENTS_PER_RUN;
  }
  fann_destroy(ann);
  return events / timed;
}

int learning_core(BenchRun& run) {
  const double slice = run.quick ? 0.05 : 0.25;
  const int rounds = run.quick ? 1 : 4;
  printf("  learning events per second, best of %d alternating runs of %.2f s; the core uses the %s loops\n"
         "  and a learning threshold of 0 (every event back-propagates, as in FANN)\n",
         rounds, slice, active_kernels()->name);
  printf("  %-18s %14s %14s %9s\n", "topology", "core", "FANN", "ratio");
  int met = 1;
  for (const Topology& t : topologies) {
    const Data d = make_data(t);
    bench_problem("bench", d.inputs, d.outputs, d.cases);  // the hidden layer FANN gets too
    double core = 0, fann = 0;
    for (int r = 0; r < rounds; r++) {
      const double f = fann_rate(d, slice), c = core_rate(d, slice);
      if (f > fann) fann = f;
      if (c > core) core = c;
    }
    met &= bench_ratio_row(t.label, core, fann, 2.5);
  }
  return met;
}

}  // namespace

VELNOR_BENCH_SECTION(learning_core, "learning", "learning core against FANN (fann_train)");
