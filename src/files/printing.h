// The three printouts on the selected printer device.
#pragma once

void print_definitions();
void print_cases(int classified);
