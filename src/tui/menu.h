// Menus and list panels: run_menu and the list drawing.
#pragma once
struct Panel;

int run_menu(Panel* panel);
void redraw_list(Panel* panel);
void draw_list_line(Panel* panel, int i, int row);
void redraw_lines(Panel* panel, int old_line, int new_line);
void show_line(Panel* panel, int i);
void show_last_page(Panel* panel);
int find_by_letter(int start, const char* const* items, int count, int key);
