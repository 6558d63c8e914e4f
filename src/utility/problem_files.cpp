/*
 * Keeps the one problem a utility command works on: takes its lock, reads its configuration, loads
 * its network and lets go of it all again. The state is shared through `problem` and the program's
 * own globals config, model and layout, so one problem can be open at a time. A reading command
 * calls open_locked_problem, which locks before it reads, then load_learned_network if it needs
 * the weights, and close_problem at the end. The functions on characteristics and predictions rely
 * on the counts that open_problem sets.
 */
#include "utility/problem_files.h"

#include <cstdio>
#include <cstring>

#include "engine/evaluation.h"
#include "engine/model_memory.h"
#include "files/config.h"
#include "files/file_services.h"
#include "files/layout.h"
#include "files/network_file.h"
#include "platform/pfile.h"
#include "platform/plock.h"
#include "platform/system.h"
#include "platform/text.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/screen.h"
#include "utility/common.h"

static const UtilityProblem START_PROBLEM = {.name = "", .binary = 0, .inputs = 0, .outputs = 0, .open = 0, .locked = 0};

UtilityProblem problem = START_PROBLEM;

// Clears the record only. With `locked` back at 0, close_problem would no longer release a held
// lock, so close first.
void reset_utility_problem() { problem = START_PROBLEM; }

void boxes_end_the_program(int on) { video.no_screen = (int16_t)on; }

static void release_problem();

int name_problem(const char* name, int binary) {
  // Tested before anything is released: a bad name leaves the current problem as it was.
  if (!valid_problem_name(name))
    return fail("\"%s\" cannot be a problem name: it has 1 to 8 characters, no '/' and does not start with '-'",
                name);
  // Has to come before layout.binary is set, because it resets the layout.
  release_problem();
  std::snprintf(problem.name, sizeof problem.name, "%s", name);
  std::snprintf(config.problem_name, sizeof config.problem_name, "%s", name);
  problem.binary = binary;
  layout.binary = (int16_t)binary;
  return 1;
}

// The version word on the first line of PROBLEM.fig: 0 analog, 1 binary,
// -1 after a message.
static int version_of(const char* name) {
  char fig[16];
  std::snprintf(fig, sizeof fig, "%s.fig", name);
  PFile* f = pf_open(fig, PF_READ_TEXT);
  if (!f) return fail("there is no problem %s here (no file %s)", name, fig);
  // Emptied first so that a line left from an earlier read cannot be taken for this file's version
  // word.
  files.line_buffer[0] = '\0';
  read_line(f);
  pf_close(f);
  if (ascii_equal_ignoring_case(files.line_buffer, "analog")) return 0;
  if (ascii_equal_ignoring_case(files.line_buffer, "binary")) return 1;
  if (ascii_equal_ignoring_case(files.line_buffer, "database"))
    return fail("%s is a problem of the database version, which the utility does not work on", name), -1;
  return fail("%s does not start with the name of a version (analog or binary)", fig), -1;
}

int open_problem(const char* name) {
  // name_problem is called here for its message; it refuses the name and returns 0.
  if (!valid_problem_name(name)) return name_problem(name, 0);
  // Comes before the version is read, since the files may still be in the middle of an interrupted
  // change.
  if (!recover_problem_files(name)) return 0;
  int binary = version_of(name);
  if (binary < 0 || !name_problem(name, binary)) return 0;
  files.show_warnings = 0;  // the utility says itself what is missing
  set_default_factors();
  if (!read_configuration(0, 0)) {
    close_problem();
    return 0;
  }
  // Taken before the bias units are added below: with 4 inputs and 3 outputs these stay 4 and 3,
  // while layer_units become 5 and 4.
  problem.inputs = model.layer_units[0];
  problem.outputs = model.layer_units[2];
  model.layer_units[0]++;  // the load sequence's bias units: the case files count on them
  model.layer_units[2]++;
  config.factor_table[FACTOR_HIDDEN_NODES] = model.layer_units[1];
  compute_hidden_units();
  model.cases.contents = CONTENTS_NONE;
  model.cases.oversize = 0;
  problem.open = 1;
  return 1;
}

int open_locked_problem(const char* name) {
  if (!valid_problem_name(name)) return name_problem(name, 0);
  if (!lock_problem(name, 1)) return 0;
  // A failed open_problem leaves `locked` at 0, so its own cleanup does not touch the lock; it has
  // to be released here.
  if (!open_problem(name)) {
    unlock_problem();
    return 0;
  }
  problem.locked = 1;
  return 1;
}

// The lock goes last, and clearing `locked` makes a second call harmless to a lock taken later by
// lock_problem alone.
void close_problem() {
  release_problem();
  if (problem.locked) unlock_problem();
  problem.locked = 0;
}

// Leaves the lock alone on purpose of order: open_locked_problem already holds it when
// name_problem comes through here. The name and variant also stay set; `open` tells whether a
// configuration is loaded.
static void release_problem() {
  release_definition_names();
  free_model(0);
  free_model(1);
  free_model(2);
  model.layer_units[0] = model.layer_units[1] = model.layer_units[2] = 0;
  problem.open = 0;
  problem.inputs = problem.outputs = 0;
  reset_layout();
}

// --- The problem's lock and the record of its source ----------------------------------

static char locked_name[9];  // the problem whose lock a command holds ("" none)
static int lock_made;        // 1 when the command made its lock file (it leaves none behind)

int lock_problem(const char* name, int shared) {
  char path[16];
  std::snprintf(path, sizeof path, ".%s.lock", name);
  // Asked before locking, because taking the lock creates a missing file; afterwards the answer
  // would no longer tell whose file it is.
  int existed = pf_exists(path);
  long holder = 0;
  if (!(shared ? lock_file_share(path, &holder) : lock_file_take(path, &holder))) {
    if (holder > 0)
      return fail("the problem %s is open in another program (process id %ld): leave it there first", name, holder);
    return fail("the problem %s is open in another program: leave it there first", name);
  }
  // Noted only after success, as unlock_problem takes a non-empty name to mean that a lock is
  // held. There is room for one lock at a time.
  std::snprintf(locked_name, sizeof locked_name, "%s", name);
  lock_made = !existed;
  at_leave(unlock_problem);  // a box that ends the program ends the command too
  return 1;
}

void unlock_problem() {
  // Makes the call at program end do nothing when the command has already released its lock.
  if (!locked_name[0]) return;
  if (lock_made) lock_file_remove();
  else lock_file_release();
  locked_name[0] = '\0';
}

std::string source_record_name(const char* name) { return std::string(".") + name + ".source"; }

// The record holds the path as the import was given it, and a line end.
std::string problem_source(const char* name) {
  PFile* f = pf_open(source_record_name(name).c_str(), PF_READ_BINARY);
  if (!f) return "";
  char text[4097];
  size_t n = pf_read(f, text, sizeof text - 1);
  // A record that does not fit the buffer has not reached its end here and counts as none, rather
  // than giving a shortened path.
  int whole = !pf_error(f) && pf_eof(f);
  pf_close(f);
  // The closing line end shows that the record is complete, and only that one character is
  // dropped: "data.csv" and its line end are 9 bytes, of which 8 are returned.
  if (!whole || n == 0 || text[n - 1] != '\n') return "";
  return std::string(text, n - 1);
}

int may_replace_output(const char* path, int force) {
  std::string source = problem_source(problem.name);
  if (force || source.empty() || !pf_same_file(source.c_str(), path)) return 1;
  return fail("%s is the table the problem %s was imported from: --force replaces it", path, problem.name);
}

static int line_of(int k) { return k < problem.inputs ? k : k + 1; }

const char* characteristic_name(int k) {
  const char* name = config.names[line_of(k)];
  return name ? name : "";
}

float characteristic_minimum(int k) { return problem.binary ? 0.0f : config.minimums[line_of(k)]; }
float characteristic_maximum(int k) { return problem.binary ? 1.0f : config.maximums[line_of(k)]; }

std::string variant_program(int binary) {
  const char* dir = program_directory();
  if (!dir[0]) return "";
  return std::string(dir) + "/" + (binary ? "binary" : "analog");
}

int load_learned_network() {
  // Reset first, so that LOAD_FAILED below can only come from this load.
  config.load_status = LOAD_OK;
  if (!allocate_model(2)) return fail("there is not enough memory for the network of %s", problem.name);
  if (load_network()) return 1;
  if (config.load_status == LOAD_FAILED) return 0;  // its box has said why
  return fail("the problem %s has no learned network (no file %s.net): learn the sample cases first", problem.name,
              problem.name);
}

std::vector<Prediction> predictions(int with_thresholds) {
  std::vector<OutputTraits> traits;
  for (int k = 0; k < problem.outputs; k++) {
    const int c = problem.inputs + k;
    traits.push_back({characteristic_name(c), characteristic_minimum(c) == 0.0f && characteristic_maximum(c) == 1.0f});
  }
  std::vector<Prediction> found;
  for (const EvaluationPart& part : plan_evaluation(traits)) {
    // Measures give no class to predict and are passed over.
    if (part.kind == EVAL_MEASURE || (part.kind == EVAL_THRESHOLD && !with_thresholds)) continue;
    Prediction p{"", part.kind == EVAL_THRESHOLD, part.outputs, {"0", "1"}};
    // The group's COLUMN, or the one output's name, tells the columns apart.
    std::string label = traits[(size_t)part.outputs[0]].name;
    if (!p.threshold) {
      p.labels = part.classes;
      const std::string& first = p.labels[0];
      // Cuts the class and the character before it off the first output's name: "color=red" with
      // class "red" leaves "color". Where the class is the whole name nothing is left, and the
      // column is called just "predicted".
      label = label.size() > first.size() + 1 && label.compare(label.size() - first.size(), first.size(), first) == 0
                  ? label.substr(0, label.size() - first.size() - 1)
                  : "";
    }
    p.name = label;
    found.push_back(p);
  }
  // Needs the final count, hence a second loop: a lone prediction is "predicted", several become
  // "predicted color" and so on.
  for (Prediction& p : found) p.name = found.size() == 1 || p.name.empty() ? "predicted" : "predicted " + p.name;
  return found;
}
