// Placeholder definitions until the real implementations land; each is
// removed when its module is written.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"


int console_open_terminal() { return 0; }
void console_open_headless() {}
void console_close() {}
void console_suspend() {}
void console_resume() {}
int console_is_open() { return 0; }
void con_window(int left, int top, int right, int bottom) {}
void con_clear() {}
void con_clear_to_eol() {}
void con_goto(int column, int row) {}
int con_where_x() { return 0; }
int con_where_y() { return 0; }
void con_text_color(int foreground) {}
void con_text_background(int background) {}
void con_high_video() {}
void con_low_video() {}
uint8_t con_attribute() { return 0; }
void con_putch(char32_t c) {}
void con_puts(const char* utf8) {}
int con_printf(const char* format, ...) { return 0; }
void con_insert_line() {}
void con_delete_line() {}
void con_text_mode(int mode) {}
int con_text_mode_now() { return 0; }
void con_direct_video(int direct) {}
void con_set_cursor_shape(uint16_t shape) {}
uint16_t con_cursor_shape() { return 0; }
void con_present() {}
Cell con_cell(int column, int row) { return Cell{}; }
const char* con_row_text(int row) { return nullptr; }
int kb_read() { return 0; }
int kb_waiting() { return 0; }
void kb_flush() {}
void kb_script(const int* codes, int count) {}
void kb_script_text(const char* text) {}
int kb_script_left() { return 0; }
void kb_script_clear() {}
void sound_tone(int hz, int ms) {}
long sound_tone_count() { return 0; }
void sound_reset_count() {}
