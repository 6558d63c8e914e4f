// The advanced options menu.
#pragma once
struct Panel;

void advanced_options(Panel* panel);
void show_memory();
