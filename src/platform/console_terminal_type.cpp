// The check of the terminal type before the terminal backend takes the
// terminal. Kept apart from console_terminal.cpp because <term.h> defines a
// macro for every terminfo capability name.
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console_internal.h"

static const char* const advice = "set TERM to the type of your terminal, for instance TERM=xterm-256color";

int terminal_type_usable(int fd, char* reason, size_t size) {
  const char* type = std::getenv("TERM");
  if (!type || !*type) {
    std::snprintf(reason, size, "TERM is not set, so the type of this terminal is unknown; %s", advice);
    return 0;
  }
  char shown[64];  // the type as the user may see it: no control character reaches the terminal
  std::snprintf(shown, sizeof shown, "%.60s", type);
  for (char* p = shown; *p; p++)
    if ((unsigned char)*p < 0x20 || *p == 0x7F) *p = '?';
  int error = 0;
  if (setupterm(type, fd, &error) != OK) {
    std::snprintf(reason, size, "the terminal type TERM=%s is not known here; %s", shown, advice);
    return 0;
  }
  const char* move = tigetstr("cup");
  int usable = move && move != (const char*)-1 && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  del_curterm(cur_term);
  if (!usable) {
    std::snprintf(reason, size, "the terminal type TERM=%s cannot put the cursor on a given cell; %s", shown, advice);
    return 0;
  }
  return 1;
}
