// Messages and boxes of the numeric core (model memory, learning core,
// classification).
#include "engine/engine_notices.h"

#include "files/config.h"
#include "platform/console.h"
#include "tui/boxes.h"
#include "tui/screen.h"

int memory_failure() {
  error_box("There is insufficient memory for this model. ",
            "Defining fewer characteristics will use less memory.",
            "So will setting max cases or hidden nodes smaller.", "");
  config.load_status = LOAD_NO_MEMORY;
  return 0;
}

void show_initializing() { show_message("Initializing the network."); }

void show_no_classification() {
  con_goto(34, 1);
  con_puts("No classifications exceeded threshold.");
}
