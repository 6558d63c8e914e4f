// The advanced options menu.
#pragma once
struct Panel;

// Key line of the advanced options menu; the operating-system services
// show it again when they hand the menu back.
inline constexpr const char* advanced_key_line =
    "Esc - main menu    \u2191\u2193 - scroll    Enter - select option    F1 - help";

void advanced_options(Panel* panel);
// Writes "Memory available is ..." with the current problem on the message line.
void show_memory();
