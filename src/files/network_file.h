// The network file (problem name + ".net"): raw little-endian numbers.
#pragma once

// Writes the Network to problem name + ".net". Returns 1 when written
// completely; 0 when the user gave up at the retry box (the previous file
// intact).
int save_network();
// 1 when save_network could write the file now: a save of it can begin
// (its temporary file is made and removed again, the file itself is not
// touched). 0 when not, with files.file_name naming the file; shows no box.
int network_file_can_be_saved();
// Reads problem name + ".net" into the Network. Returns 1 when a network was
// read (learned set); 0 when there is none (after the warning while warnings
// are on), when it does not fit the problem (after its box), or when the user
// gave up at the retry box.
int load_network();

// 1 when the network file's three layer sizes were read and do not fit
// the problem as load_network takes them (it would show the sizes warning);
// 0 otherwise: no file, a file that fits, or one too short to tell
// (load_network reports that one). Shows no box.
int network_file_sizes_differ();

// Bytes a network file has for layer sizes l0, l1, l2 and n case errors.
long network_file_size(int l0, int l1, int l2, int n);
