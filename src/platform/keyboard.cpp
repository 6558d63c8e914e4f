// The keyboard calls, dispatched to the backend that is open.
#include "platform/keyboard.h"

#include "platform/console_internal.h"

static const int ESC = K_ESC;

int kb_read() {
  switch (console_backend) {
    case BACKEND_HEADLESS:
      return headless_read_key();
    case BACKEND_TERMINAL:
      return terminal_read_key();
    case BACKEND_NONE:
      break;
  }
  return ESC;
}

int kb_waiting() {
  switch (console_backend) {
    case BACKEND_HEADLESS:
      return headless_key_waiting();
    case BACKEND_TERMINAL:
      return terminal_key_waiting();
    case BACKEND_NONE:
      break;
  }
  return 0;
}

void kb_flush() {
  switch (console_backend) {
    case BACKEND_HEADLESS:
      headless_flush_keys();
      break;
    case BACKEND_TERMINAL:
      terminal_flush_keys();
      break;
    case BACKEND_NONE:
      break;
  }
}
