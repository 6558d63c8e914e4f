// The help window: the help file's topic about the highlighted menu line.
#include "screens/help.h"

#include "files/setup_file.h"
#include "platform/console.h"
#include "tui/boxes.h"
#include "tui/screen.h"

// Shows topic `topic` of the help file in the help Panel, with the text of
// `panel`'s current line on the message line, and waits for Esc. A help
// file that cannot be read has shown its box, and the menu comes back at
// once. The caller redraws its screen and key line.
void show_help(int topic, Panel* panel) {
  show_key_line("Esc - menu");
  const char* about = nullptr;
  if (panel && panel->items && panel->current >= 0 && panel->current < panel->item_count)
    about = panel->items[panel->current];
  show_message(about ? about : "");
  draw_panel(&help_panel);
  con_goto(1, 1);
  if (read_help_topic(topic)) wait_key(0);
}
