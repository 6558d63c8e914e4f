// The heap: every bulk allocation of the program comes from here.
#pragma once
#include <cstddef>
#include <cstdint>

// Returns a block of `size` bytes, or null when the system refuses or an
// injected failure is due.
void* heap_alloc(size_t size);
void* heap_realloc(void* block, size_t size);
void heap_free(void* block);

// Bytes the operating system reports as available to the program.
uint64_t heap_available();

// Test hook: allocation number n (1-based, counted from now) fails, and
// with persistent set every one after it too. heap_fail_clear() disarms.
void heap_fail_at(long n, int persistent);
void heap_fail_clear();
