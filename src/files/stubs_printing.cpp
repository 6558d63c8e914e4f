// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "files/printing.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"


void print_definitions() {}
void print_cases(int classified) {}
