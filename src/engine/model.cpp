// Model memory: the three memory groups of a loaded problem (per-definition
// arrays, CaseStore, Network), the 640 KB block limit, the headroom test and
// the sizing of the hidden layer.
//
// Every block is cleared when it is obtained, so nothing reads memory that
// was never written; the Network still gets its meaningful values from
// init_network or the network file.
#include "engine/model_memory.h"

#include <cmath>
#include <cstring>

#include "platform/heap.h"
#include "problem/config.h"
#include "problem/model.h"

static constexpr uint32_t BLOCK_LIMIT = 655360;  // 640 KB: larger blocks are refused
static constexpr uint32_t TOO_BIG = 0xFFFFFFFFu; // a size that the limit refuses

// count * each bytes, or TOO_BIG when a count is negative or the product
// does not fit 32 bits (a hidden layer of 32768 units wraps negative).
static uint32_t bytes(long count_a, long count_b, long each) {
  if (count_a < 0 || count_b < 0) return TOO_BIG;
  unsigned long long n = (unsigned long long)count_a * (unsigned long long)count_b * (unsigned long long)each;
  return n > 0xFFFFFFFFull ? TOO_BIG : (uint32_t)n;
}

void* bounded_alloc(uint32_t limit_size, uint32_t size) {
  if (limit_size >= BLOCK_LIMIT || size >= 0x7FFFFFFFu) return nullptr;
  return heap_alloc(size);
}

// Obtains a cleared block for *slot (releasing what it held). `limit_size`
// is the size the 640 KB limit is applied to, `size` the size obtained: the
// fixed-point arrays are padded copies of real arrays and are held to the
// limit of the array they mirror, so the padding never refuses a model.
template <class T>
static int take(T** slot, uint32_t limit_size, uint32_t size) {
  if (*slot) heap_free(*slot);
  *slot = nullptr;
  void* block = bounded_alloc(limit_size, size);
  if (!block) return 0;
  std::memset(block, 0, size);
  *slot = static_cast<T*>(block);
  return 1;
}

template <class T>
static int take(T** slot, uint32_t size) {
  return take(slot, size, size);
}

template <class T>
static void release(T** slot) {
  if (*slot) heap_free(*slot);
  *slot = nullptr;
}

static int padded(int units) { return (units + 3) & ~3; }

static int allocate_definitions() {
  long defs = config.max_definitions;
  if (!take(&config.names, bytes(defs, 1, sizeof(char*)))) return 0;
  if (!take(&config.line_marks, bytes(defs, 1, 1))) return 0;
  if (!take(&config.line_values, bytes(defs, 1, 4))) return 0;
  if constexpr (is_analog) {
    if (!take(&config.minimums, bytes(defs, 1, 4))) return 0;
    if (!take(&config.maximums, bytes(defs, 1, 4))) return 0;
  }
  return take(&config.case_copy, bytes(defs, 1, sizeof(CaseValue)));
}

static int allocate_cases() {
  return take(&model.cases.values, bytes(config.max_cases, config.max_definitions, sizeof(CaseValue)));
}

// The real arrays in the documented order, then the fixed-point form.
static int allocate_network() {
  Network& net = model.net;
  const int16_t* units = model.layer_units;
  for (int l = 0; l < 3; l++) {
    if (!take(&net.activation[l], bytes(units[l], 1, 4))) return 0;
    if (!take(&net.error_term[l], bytes(units[l], 1, 4))) return 0;
  }
  for (int l = 0; l < 2; l++) {
    if (!take(&net.weight[l], bytes(units[l], units[l + 1], 4))) return 0;
    if (!take(&net.weight_change[l], bytes(units[l], units[l + 1], 4))) return 0;
  }
  if (!take(&net.case_error, bytes(config.max_cases, 1, 4))) return 0;
  for (int i = 0; i < config.max_cases; i++) net.case_error[i] = 3.0f;

  // The fixed-point form: each block is held to the limit of the real
  // array it mirrors; one vector more where the vector loops read ahead.
  FixedNetwork& fx = net.fx;
  for (int l = 0; l < 2; l++) fx.stride[l] = padded(units[l]);
  for (int l = 0; l < 2; l++) {
    const uint32_t limit = bytes(units[l], 1, 4), size = bytes(fx.stride[l] + 8, 1, 4);
    if (!take(&fx.activation[l], limit, size)) return 0;
    if (!take(&fx.scratch[l], limit, bytes(fx.stride[l] + 8, 2, 4))) return 0;
  }
  if (!take(&fx.activation[2], bytes(units[2], 1, 4), bytes(units[2] + 8, 1, 4))) return 0;
  if (!take(&fx.error_term[1], bytes(units[1], 1, 4), bytes(fx.stride[1] + 8, 1, 4))) return 0;
  if (!take(&fx.error_term[2], bytes(units[2], 1, 4))) return 0;
  if (!take(&fx.hidden_sum, bytes(units[1], 1, 4), bytes(fx.stride[1] + 8, 1, 4))) return 0;
  for (int l = 0; l < 2; l++) {
    const uint32_t limit = bytes(units[l], units[l + 1], 4), size = bytes(units[l + 1], fx.stride[l], 4);
    if (!take(&fx.weight[l], limit, size)) return 0;
    if (!take(&fx.weight_change[l], limit, size)) return 0;
  }
  return take(&fx.case_error, bytes(config.max_cases, 1, 4));
}

int allocate_segment_values() {
  FixedNetwork& fx = model.net.fx;
  const long values = (long)model.layer_units[0] - 1 + model.layer_units[2] - 1;
  fx.segment_reads = 0;
  // Held to the limit of the CaseStore block it mirrors.
  return take(&fx.segment, bytes(config.max_cases, config.max_definitions, sizeof(CaseValue)),
              bytes(config.max_cases, values, sizeof(fixed)));
}

int allocate_model(int part) {
  model.last_alloc_part = (int16_t)part;
  int ok = 0;
  if (part == 0) ok = allocate_definitions();
  else if (part == 1) ok = allocate_cases();
  else if (part == 2) ok = allocate_network();
  if (!ok || !memory_headroom(2)) {
    config.load_status = LOAD_NO_MEMORY;
    return 0;
  }
  if (part == 2) model.network_allocated = 1;
  return 1;
}

int free_model(int part) {
  if (part == 0) {
    release(&config.names);
    release(&config.line_marks);
    release(&config.line_values);
    release(&config.minimums);
    release(&config.maximums);
    release(&config.case_copy);
  } else if (part == 1) {
    release(&model.cases.values);
  } else if (part == 2) {
    Network& net = model.net;
    FixedNetwork& fx = net.fx;
    for (int l = 0; l < 3; l++) {
      release(&net.activation[l]);
      release(&net.error_term[l]);
      release(&fx.activation[l]);
      release(&fx.error_term[l]);
    }
    release(&fx.scratch[0]);
    release(&fx.scratch[1]);
    release(&fx.hidden_sum);
    for (int l = 0; l < 2; l++) {
      release(&net.weight[l]);
      release(&net.weight_change[l]);
      release(&fx.weight[l]);
      release(&fx.weight_change[l]);
    }
    release(&net.case_error);
    release(&fx.case_error);
    release(&fx.segment);
    fx.active = 0;
    model.learned = 0;
    model.network_allocated = 0;
  }
  return 1;
}

int memory_headroom(int blocks) {
  if (blocks > 4) return 0;
  void* got[4] = {};
  int all = 1;
  for (int i = 0; i < blocks; i++) {
    got[i] = heap_alloc(512);
    if (!got[i]) all = 0;
  }
  for (int i = 0; i < blocks; i++)
    if (got[i]) heap_free(got[i]);
  return all;
}

void compute_hidden_units() {
  if (config.definition_lines == 0) return;
  float factor = config.factor_table[FACTOR_HIDDEN_NODES];
  if (!(factor > -1.0f && factor < 65536.0f)) factor = 0.0f;  // never outside its limits after a read
  long units;
  if ((int)factor == 0) {  // truncated toward zero: 0.9 selects the default
    double inputs_and_outputs = (double)(model.layer_units[0] - 1) + (double)(model.layer_units[2] - 1);
    if (inputs_and_outputs < 0) inputs_and_outputs = 0;
    units = (long)(2.0 * std::sqrt(inputs_and_outputs) + 1.0);
  } else {
    units = (long)((double)factor + 1.0);
  }
  model.layer_units[1] = (int16_t)units;  // 32768 wraps negative; the allocation refuses it
}

void reset_model() {
  release_definition_names();
  free_model(0);
  free_model(1);
  free_model(2);
  model = Model{};
}
