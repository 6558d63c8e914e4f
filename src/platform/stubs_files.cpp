// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "platform/pfile.h"
#include "platform/heap.h"
#include "platform/ticks.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/printer.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"


PFile* pf_open(const char* name, PFileMode mode) { return nullptr; }
int pf_close(PFile* f) { return 0; }
void pf_discard(PFile* f) {}
int pf_getc(PFile* f) { return 0; }
int pf_peek(PFile* f) { return 0; }
size_t pf_read(PFile* f, void* buffer, size_t size) { return 0; }
size_t pf_write(PFile* f, const void* data, size_t size) { return 0; }
size_t pf_puts(PFile* f, const char* text) { return 0; }
int pf_printf(PFile* f, const char* format, ...) { return 0; }
size_t pf_buffered(PFile* f, const char** data) { return 0; }
void pf_advance(PFile* f, size_t n) {}
int64_t pf_tell(PFile* f) { return 0; }
int pf_seek(PFile* f, int64_t offset) { return 0; }
int pf_error(PFile* f) { return 0; }
int pf_eof(PFile* f) { return 0; }
void pf_set_device_error_hook(void (*hook)()) {}
int pf_exists(const char* name) { return 0; }
void pf_list_directory(const char* suffix, int (*visit)(const char* name, void* context), void* context) {}
void pf_fault_at(long n, int err, int persistent) {}
void pf_fault_clear() {}
long pf_call_count() { return 0; }
int pf_fault_hit() { return 0; }
void* heap_alloc(size_t size) { return nullptr; }
void* heap_realloc(void* block, size_t size) { return nullptr; }
void heap_free(void* block) {}
uint32_t heap_available() { return 0; }
void heap_fail_at(long n, int persistent) {}
void heap_fail_clear() {}
uint32_t bios_ticks() { return 0; }
void set_tick_source(uint32_t (*source)()) {}
void delay_ms(int ms) {}
uint64_t monotonic_ms() { return 0; }
int random_draw() { return 0; }
void random_reset() {}
uint32_t random_state() { return 0; }
void write_stdout(const char* text) {}
void at_leave(void (*cleanup)()) {}
int replace_program(const char* path, char* const argv[]) { return 0; }
int run_program_and_wait(const char* path, char* const argv[]) { return 0; }
int find_program(const char* name, char* out, size_t out_size) { return 0; }
const char* command_interpreter() { return nullptr; }
const char* program_directory() { return nullptr; }
int get_working_directory(char* out, size_t out_size) { return 0; }
int set_working_directory(const char* path) { return 0; }
void math_errors_clear() {}
int math_errors_raised() { return 0; }
const char* printer_path(const char* device) { return nullptr; }
void set_printer_path(const char* device, const char* path) {}
