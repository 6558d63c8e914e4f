// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "files/config.h"
#include "files/cases_file.h"
#include "files/batch.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

ProblemConfig config;
FileState files;
SegmentState segments;
const FactorLimits factor_limits[10] = {};

void reset_config() {}
void set_default_factors() {}
const char* problem_file_name(const char* extension) { return nullptr; }
void critical_error_handler() {}
int read_configuration(int keep_sizes, int hidden_nodes) { return 0; }
int write_configuration() { return 0; }
int read_line(PFile* f) { return 0; }
int read_token(PFile* f) { return 0; }
int is_blank(const char* text) { return 0; }
int value_in_range(double x) { return 0; }
void definitions_memory_error() {}
double number_prefix(const char* text) { return 0; }
void reset_segments() {}
int read_cases(const char* extension) { return 0; }
int write_cases(const char* extension) { return 0; }
long locate_case(uint32_t number) { return 0; }
void close_cases_file() {}
int run_batch_classification(const char* input_extension, const char* output_extension) { return 0; }
