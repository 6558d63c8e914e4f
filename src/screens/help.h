// The help window: F1 in the main menu and the advanced options.
#pragma once
struct Panel;

void show_help(int topic, Panel* panel);
