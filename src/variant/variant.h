// The values by which the two programs differ. This is the only file that
// reads the build switch VELNOR_BINARY; everything else branches on the
// constants below with `if constexpr`, so both branches compile in both
// programs.
#pragma once
#include <cstdint>
#include <type_traits>

#ifndef VELNOR_BINARY
#error "VELNOR_BINARY must be defined by the build: 0 for analog, 1 for binary"
#endif

inline constexpr bool is_binary = VELNOR_BINARY != 0;
inline constexpr bool is_analog = !is_binary;

// First line of every configuration file this program writes, and the name
// of the program file.
inline constexpr const char* version_word = is_binary ? "binary" : "analog";

// One value slot of a case row: a 32-bit real in analog, a 0/1 byte in binary.
using CaseValue = std::conditional_t<is_binary, uint8_t, float>;

// A characteristic value that lists show as blank (the separator line's
// range, a classification output not yet computed).
inline constexpr float NO_VALUE = -1.0e10f;

// Network factors held in the factor table (analog has the two digit factors).
inline constexpr int factor_count = is_binary ? 8 : 10;

// Fields read by the line editor. The name field of each variant is known
// to both programs (the utility makes problems of either variant).
inline constexpr int name_field_widths[2] = {59, 75};                // analog, binary
inline constexpr int name_field_width = name_field_widths[is_binary ? 1 : 0];  // characteristic names
inline constexpr int directory_field_width = is_binary ? 74 : 58;  // new working directory
inline constexpr int program_field_width = is_binary ? 75 : 59;    // program to call

inline constexpr const char* problem_prompt =
    is_binary ? "Enter the name of a binary problem: " : "Enter the name of an analog problem: ";

// Key lines of the two editors.
inline constexpr const char* definitions_key_line =
    is_binary ? "Esc-menu   \u2191\u2193-scroll   Enter-edit   Ins-insert before   Del-delete   F1-show Fx"
              : "Esc-menu   \u2191\u2193-scroll   \u2192\u2190-min/max   Enter-edit   Ins/Del-defs   F1-show Fx";
inline constexpr const char* case_function_key_line =
    is_binary ? "F1-back   F2-clear   F4-copy   F5-paste   F6-goto"
              : "F1-back   F2-clear   F4-copy   F5-paste   F6-goto   F7-max/min   F8-graph";
inline constexpr const char* classify_title =
    is_binary ? " Identify Characteristics to Classify " : " Identify Characteristics and Classify ";
