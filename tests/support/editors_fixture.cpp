/*
 * Sets up a small problem directly in the global `config`, `model` and `editors_panel`, and reads
 * cases, names and list rows back for comparison. editors_problem comes first, since it allocates
 * the memory that the other helpers fill or read. The name lines are the defining names, a
 * separator and the classifying names, while a case row has no slot for the separator.
 */
#include "editors_fixture.h"

#include <cstring>

#include "editors/editor_support.h"
#include "engine/model_memory.h"
#include "problem/model.h"
#include "problem/config.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "tui/screen.h"
#include "velnor_test.h"

// Names must come from heap_alloc because editors_release returns them with heap_free; the extra
// byte holds the terminator.
static char* heap_string(const std::string& text) {
  char* s = static_cast<char*>(heap_alloc(text.size() + 1));
  std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

void editors_release() {
  // The table may not exist yet. Entries are set to null once freed, so releasing twice frees
  // nothing twice.
  if (config.names)
    for (int i = 0; i < config.max_definitions; i++) {
      if (config.names[i]) heap_free(config.names[i]);
      config.names[i] = nullptr;
    }
  config.definition_lines = 0;
}

void editors_problem(const ProblemSpec& shape) {
  // Releasing comes first because it walks the old table using the old `max_definitions`, which is
  // replaced below.
  editors_release();
  reset_program_state();
  config.max_definitions = static_cast<int16_t>(shape.max_definitions);
  config.max_cases = static_cast<int16_t>(shape.max_cases);
  config.output_threshold = 0.5f;
  config.factor_table[FACTOR_OUTPUT_THRESHOLD] = 0.5f;
  allocate_model(0);
  allocate_model(1);
  // The Panel shares these arrays instead of copying them, so the pointers are taken after the
  // allocation.
  editors_panel.items = config.names;
  editors_panel.item_marks = config.line_marks;
  editors_panel.item_values = config.line_values;
  model.cases.case_count = 0;
  model.cases.contents = CONTENTS_SAMPLE;
  int inputs = static_cast<int>(shape.defining.size());
  int outputs = static_cast<int>(shape.classifying.size());
  // Each outer layer has one unit more than its names: two defining names give 3.
  model.layer_units[0] = static_cast<int16_t>(inputs + 1);
  model.layer_units[1] = 3;
  model.layer_units[2] = static_cast<int16_t>(outputs + 1);
  if (inputs + outputs == 0) {
    config.definition_lines = 0;
    return;
  }
  std::vector<std::string> lines = shape.defining;
  lines.push_back(std::string(60, '-'));
  lines.insert(lines.end(), shape.classifying.begin(), shape.classifying.end());
  for (size_t i = 0; i < lines.size(); i++) {
    config.names[i] = heap_string(lines[i]);
    if constexpr (is_analog) {
      bool separator = static_cast<int>(i) == inputs;
      config.minimums[i] = separator ? NO_VALUE : shape.minimum;
      config.maximums[i] = separator ? NO_VALUE : shape.maximum;
    }
  }
  config.definition_lines = static_cast<int16_t>(lines.size());
  editors_panel.item_count = config.definition_lines;
}

void editors_add_case(const std::vector<float>& slots) {
  // The old count is the new row's index. The caller must stay within `max_cases`.
  CaseValue* row = case_row(model.cases.case_count++);
  for (size_t s = 0; s < slots.size(); s++) row[s] = static_cast<CaseValue>(slots[s]);
}

std::vector<float> editors_case(int r) {
  std::vector<float> out;
  // Two defining and one classifying name make four lines but three slots.
  int used = config.definition_lines > 0 ? config.definition_lines - 1 : 0;
  for (int s = 0; s < used; s++) out.push_back(static_cast<float>(case_row(r)[s]));
  return out;
}

std::vector<std::string> editors_names() {
  std::vector<std::string> out;
  for (int i = 0; i < config.definition_lines; i++) {
    std::string name = config.names[i];
    // The dashes are shortened only on the separator line, so an ordinary name made of dashes
    // stays recognisable.
    out.push_back(i == separator_line() && name == std::string(60, '-') ? "---" : name);
  }
  return out;
}

void editors_set_range(int line, float minimum, float maximum) {
  config.minimums[line] = minimum;
  config.maximums[line] = maximum;
}

void editors_zero_network() {
  // The hidden layer's size must be settled before the allocation, and the weight clearing below
  // multiplies the same layer sizes.
  compute_hidden_units();
  allocate_model(2);
  Network& net = model.net;
  for (int l = 0; l < 3; l++)
    if (net.activation[l]) net.activation[l][0] = 1.0f;
  for (int l = 0; l < 2; l++)
    std::memset(net.weight[l], 0, sizeof(float) * model.layer_units[l] * model.layer_units[l + 1]);
  model.learned = 1;
}

std::string editors_list_text(int line) {
  int row = list_row(&editors_panel, line);
  // Row 0 means the line is not on the screen.
  if (!row) return "";
  std::string text = screen_row(row);
  text = text.substr(1, 78);  // inside the frame
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int editors_list_foreground(int line) {
  int row = list_row(&editors_panel, line);
  // The low four bits are the foreground, 0 to 15, so -1 cannot be mistaken for a colour.
  return row ? (con_cell(4, row).attr & 0x0F) : -1;
}
