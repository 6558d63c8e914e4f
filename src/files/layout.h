// The layout in which the problem files (.fig and the characteristics
// files) are read and written. A program reads and writes its own
// variant's layout. The utility, which works on problems of both variants
// with one build of the format code, switches to the layout named by the
// problem's version word before it reads or writes the problem's files.
#pragma once
#include <cstdint>
#include "variant/variant.h"

struct FileLayout {
  int16_t binary;  // 1: binary's layout (no ranges, no digit factors, values as '0'/'1')
};
extern FileLayout layout;

// Back to the program's own layout (tests and the utility between problems).
void reset_layout();

// The binary build knows only its own layout, so its branches fold away.
inline bool binary_layout() { return is_binary || layout.binary != 0; }
inline const char* layout_version_word() { return binary_layout() ? "binary" : "analog"; }
inline int layout_factor_count() { return binary_layout() ? 8 : 10; }
