// The configuration file (problem name + ".fig"): its reader and writer,
// implemented in files/config.cpp. It fills and stores the configuration
// record of the loaded problem (problem/config.h).
#pragma once

// What read_configuration found when the file belongs to another program
// (its version word names "analog", "binary" or "database"): the loaded
// problem is left empty, and the caller decides whether to start that
// program. `program` is null after every other read.
struct HandOverRequest {
  const char* program;  // "analog", "binary" or "database", or null
  char word[120];       // the version word as the file has it
};
extern HandOverRequest hand_over_request;

// Reads the configuration into the record and allocates memory groups 0 and
// 1 with its sizes; with keep_sizes the sizes and hidden nodes already set
// are kept. Returns 1 when the configuration was read; 0 after its box
// (load_status tells why), or 0 without a box when the file belongs to
// another program (hand_over_request.program set, load_status 4).
int read_configuration(int keep_sizes, int hidden_nodes);
// Returns 1 when the file was written (or there was nothing to write); 0
// after its box, the previous file left as it was.
int write_configuration();
// Closes a configuration file left open (tests and the program reset).
void reset_configuration_file();
