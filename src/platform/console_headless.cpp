// The headless backend: keys come from a script that a test fills, the
// screen is only the model (tests read its cells back), and nothing waits.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console_internal.h"
#include "platform/keyboard.h"

struct KeyScript {
  std::vector<int> codes;  // keys in order; KB_FLUSH_MARK entries separate flushes
  size_t next;             // index of the next entry to read
  int flush_discards;      // 1: kb_flush drops the keys typed ahead
};
static KeyScript script;

static void skip_marks() {
  while (script.next < script.codes.size() && script.codes[script.next] == KB_FLUSH_MARK)
    script.next++;
}

void kb_script(const int* codes, int count) {
  for (int i = 0; i < count; i++) script.codes.push_back(codes[i]);
}

void kb_script_text(const char* text) {
  for (const unsigned char* s = (const unsigned char*)text; *s; s++)
    script.codes.push_back(*s == '\n' ? 13 : *s);
}

void kb_script_flush_mark() { script.codes.push_back(KB_FLUSH_MARK); }

int kb_script_left() {
  int left = 0;
  for (size_t i = script.next; i < script.codes.size(); i++)
    if (script.codes[i] != KB_FLUSH_MARK) left++;
  return left;
}

void kb_script_clear() {
  script.codes.clear();
  script.next = 0;
  script.flush_discards = 0;
}

void kb_headless_flush_discards(int on) { script.flush_discards = on != 0; }

static void write_stderr(const char* text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w, n -= (size_t)w;
  }
}

// Shows which screen wanted the key, then ends the test run.
[[noreturn]] static void script_exhausted() {
  write_stderr("headless key script exhausted; the screen was:\n");
  for (int row = 1; row <= SCREEN_ROWS; row++) {
    write_stderr(con_row_text(row));
    write_stderr("|\n");
  }
  abort();
}

int headless_read_key() {
  skip_marks();
  if (script.next >= script.codes.size()) script_exhausted();
  return script.codes[script.next++];
}

// Looks past marks without consuming them: a mark still ahead must stay for
// the flush it stands for.
int headless_key_waiting() {
  for (size_t i = script.next; i < script.codes.size(); i++)
    if (script.codes[i] != KB_FLUSH_MARK) return 1;
  return 0;
}

void headless_flush_keys() {
  if (!script.flush_discards) return;
  while (script.next < script.codes.size() && script.codes[script.next] != KB_FLUSH_MARK)
    script.next++;
  if (script.next < script.codes.size()) script.next++;  // the mark itself
}
