// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "engine/fixed.h"
#include "engine/model.h"
#include "engine/forward.h"
#include "engine/learning.h"
#include "engine/network_file.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

Model model;

fixed to_fixed(long double v) { return 0; }
float fixed_to_real(fixed x) { return 0; }
void reset_model() {}
int allocate_model(int part) { return 0; }
int free_model(int part) { return 0; }
void* bounded_alloc(uint32_t size) { return nullptr; }
int memory_headroom(int blocks) { return 0; }
void compute_hidden_units() {}
CaseValue* case_row(int r) { return nullptr; }
float scale_value(int line, float v) { return 0; }
long double scale_target(int k, float v) { return 0; }
float unscale_output(int k, float a) { return 0; }
float sigmoid(float x) { return 0; }
int classify_case(uint8_t* marks, int show) { return 0; }
void build_activation_table() {}
fixed table_activation(fixed net) { return 0; }
double wide_draw() { return 0; }
double narrow_draw() { return 0; }
void init_network() {}
void begin_learning() {}
void learning_event() {}
int all_cases_learned() { return 0; }
void end_learning() {}
float case_error_value(int i, int during_learning) { return 0; }
int learning_out_of_range() { return 0; }
void clear_learning_out_of_range() {}
int save_network() { return 0; }
int load_network() { return 0; }
long network_file_size(int l0, int l1, int l2, int n) { return 0; }
