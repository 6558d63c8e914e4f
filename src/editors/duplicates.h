// The duplicate sample-case check.
#pragma once
struct Panel;

void check_duplicates(Panel* panel);
