// The network factors and hardware system factors screens.
#pragma once
struct Panel;

void edit_network_factors(Panel* panel);
void edit_hardware_factors(Panel* panel);
