// Learned fixture problems for the tests of the problem files and the batch
// run. The network files are made by the program's own engine: the problem
// is loaded as the program loads it, its sample cases are learned with the
// learning core and the network file is written by the engine's writer.
#pragma once
#include <cstdint>
#include <string>

// Learns problem `name`, whose .fig and .chr files are in the working
// directory, from a fresh program state (the random sequence at its first
// draw) until every case is learned (checked every 50 events, as the
// learning run does) or `most_events` have run, and saves name.net.
// A binary problem is learned by the analog engine of an analog twin (each
// characteristic with the range 0 to 1: the same network inputs and
// targets) when the test program is the analog one.
// `seed` is where the random generator starts (1, as at program start,
// unless given). Returns the learning events, or -1 when loading or saving
// failed.
long learn_fixture_problem(const std::string& name, long most_events = 200000, uint32_t seed = 1);

// The analog twin of a binary problem's files: each characteristic with
// the minimum 0 and the maximum 1, each 0/1 character a value.
std::string analog_twin_fig(const std::string& binary_fig);
std::string analog_twin_cases(const std::string& binary_cases);
