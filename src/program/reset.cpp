#include "program/reset.h"

#include "editors/definitions_editor.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "files/segment_spill.h"
#include "platform/random.h"
#include "problem/config.h"
#include "screens/learning_screen.h"
#include "tui/boxes.h"
#include "tui/hardware.h"
#include "tui/screen.h"

void reset_program_modules() {
  reset_segments();
  end_segment_spill();
  reset_configuration_file();
  reset_layout();
  reset_model();
  reset_config();
  reset_file_state();
  reset_learning_screen();
  reset_editor_state();
  reset_hardware_factors();
  reset_screen_state();
  reset_keyboard_state();
  random_reset();
}
