// The program-wide state of the shell.
#include "shell/state.h"

#include "editors/definitions_editor.h"
#include "engine/model_memory.h"
#include "files/cases_file.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/segment_spill.h"
#include "platform/random.h"
#include "problem/config.h"
#include "screens/learning_screen.h"
#include "tui/boxes.h"
#include "tui/hardware.h"
#include "tui/screen.h"

static const ShellState start_state = {
    .batch_mode = 0,
    .handover_name = "",
    .input_extension = ".in",
    .output_extension = ".prn",
    .quit_requested = 0,
    .sample_case_count = 0,
    .prompt_key_line = nullptr,
};

ShellState shell = start_state;

void reset_shell_state() { shell = start_state; }

void set_batch_mode(int on) {
  shell.batch_mode = (int16_t)on;
  video.no_screen = (int16_t)on;
}

void reset_program() {
  reset_segments();
  end_segment_spill();
  reset_configuration_file();
  reset_model();
  reset_config();
  reset_file_state();
  reset_learning_screen();
  reset_editor_state();
  reset_hardware_factors();
  reset_screen_state();
  reset_keyboard_state();
  reset_shell_state();
  random_reset();
}
