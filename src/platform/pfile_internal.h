// What the commit of several saves (pcommit.cpp) shares with the streams
// (pfile.cpp). Only the platform layer includes this header.
#pragma once
#include <cstddef>

#include "platform/pfile.h"

// The fault seam: counts one call of the layer; returns 1, with errno set,
// when this call is to fail.
int pf_seam_fails();

// What a failed call's errno means for the callers' messages.
PFileFailure pf_failure_of(int err);

// The name to open: `name` itself when it exists (or nothing matches), else
// the file of its directory that matches it without regard to case
// (written to `found`).
const char* pf_existing_name(const char* name, char* found, size_t found_size);

// A number that makes the names of temporary files unique in the process.
unsigned pf_next_serial();

// Hands a prepared safe save to the commit that collects: its temporary
// file `temp` is written, fsynced and closed, `slot` is its slot with the
// fatal-signal handler. Returns 1 when the commit took both; 0 with errno
// set when it cannot (the caller then removes the file as after a failure).
int pf_commit_take(const char* temp, const char* target, int slot);
