#include "files/layout.h"

FileLayout layout = {.binary = is_binary ? 1 : 0};

void reset_layout() { layout.binary = is_binary ? 1 : 0; }
