// The network file (problem name + ".net"): raw little-endian numbers.
//
//   int16 L0, L1, L2                       layer sizes, bias units included
//   for each unit j of layer 0: real activation, then for each unit k of
//     layer 1: real weight, real weight change
//   the same for layer 1 to layer 2
//   int32 learning events, int16 n, n reals case errors
//   int32 1239321, int32 learning seconds  (optional trailer)
//
// During a learning run the periodic save writes the fixed-point form,
// converting each real item (value / 2^24) as it goes. The file is written
// through a safe writer: a failed save leaves the previous file as it was.
#include "files/network_file.h"

#include <cstring>

#include "engine/learning.h"
#include "engine/model_memory.h"
#include "files/file_services.h"
#include "platform/pfile.h"
#include "problem/config.h"
#include "problem/model.h"
#include "tui/boxes.h"

static constexpr int32_t NETWORK_FILE_MAGIC = 1239321;  // 0012E919h

long network_file_size(int l0, int l1, int l2, int n) {
  return 6L + (long)l0 * (4 + 8L * l1) + (long)l1 * (4 + 8L * l2) + 14 + 4L * n;
}

// --- writing -------------------------------------------------------------------

// Bytes collected before they go to the stream, and the outcome so far.
struct Writer {
  PFile* f;
  uint8_t buffer[4096];
  size_t used;
  int failed;  // a write failed outright
};

static void flush(Writer& w) {
  if (w.used == 0 || w.failed) {
    w.used = 0;
    return;
  }
  size_t written = pf_write(w.f, w.buffer, w.used);
  if (written == 0) w.failed = 1;                          // outright failure
  else if (written != w.used) files.disk_error = 1;        // short write
  w.used = 0;
}

static void put_bytes(Writer& w, uint32_t value, int size) {
  if (w.used + 4 > sizeof w.buffer) flush(w);
  for (int i = 0; i < size; i++) w.buffer[w.used++] = (uint8_t)(value >> (8 * i));
}
static void put_i16(Writer& w, int16_t v) { put_bytes(w, (uint16_t)v, 2); }
static void put_i32(Writer& w, int32_t v) { put_bytes(w, (uint32_t)v, 4); }
static void put_real(Writer& w, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put_bytes(w, bits, 4);
}

// One unit's block: its activation, then (weight, weight change) per unit
// of the next layer; from the fixed-point form during a periodic save.
static void put_unit(Writer& w, int l, int j, int periodic) {
  const Network& net = model.net;
  const FixedNetwork& fx = net.fx;
  const int units = model.layer_units[l + 1];
  const float* rw = net.weight[l] + (long)j * units;
  const float* rc = net.weight_change[l] + (long)j * units;
  if (!periodic) {
    put_real(w, net.activation[l][j]);
    for (int k = 0; k < units; k++) {
      put_real(w, rw[k]);
      put_real(w, rc[k]);
    }
    return;
  }
  const long stride = fx.stride[l];
  put_real(w, fixed_to_real(fx.activation[l][j]));
  // Column 0 is not learned: its fixed-point change is the converted real.
  put_real(w, 0.0f);
  put_real(w, fixed_to_real(to_fixed(rc[0])));
  for (int k = 1; k < units; k++) {
    put_real(w, fixed_to_real(fx.weight[l][k * stride + j]));
    put_real(w, fixed_to_real(fx.weight_change[l][k * stride + j]));
  }
}

// Writes the whole file; 0 when a write failed outright.
static int write_network(PFile* f) {
  static Writer w;  // 4 KB: kept off the stack
  w.f = f;
  w.used = 0;
  w.failed = 0;
  const int periodic = model.periodic_save && model.net.fx.active;
  for (int l = 0; l < 3; l++) put_i16(w, model.layer_units[l]);
  for (int l = 0; l < 2 && !w.failed; l++)
    for (int j = 0; j < model.layer_units[l] && !w.failed; j++) {
      put_unit(w, l, j, periodic);
      if (w.used > sizeof w.buffer / 2) flush(w);
    }
  if (w.failed) return 0;
  const int n = model.cases.case_count > 0 ? model.cases.case_count : 0;
  put_i32(w, model.net.learning_events);
  put_i16(w, (int16_t)n);
  for (int i = 0; i < n; i++) {
    put_real(w, case_error_value(i, periodic));
    if (w.used > sizeof w.buffer / 2) flush(w);
  }
  put_i32(w, NETWORK_FILE_MAGIC);
  put_i32(w, model.net.learning_seconds);
  flush(w);
  return !w.failed;
}

int save_network() {
  if (!model.network_allocated) return 0;
  for (;;) {
    files.disk_error = 0;
    problem_file_name(".net");
    PFile* f = pf_open(files.file_name, PF_WRITE_SAFE);
    int outright = 0;
    if (!f && !files.disk_error) {
      if (retry_box("Network file cannot be created to save network: ", files.file_name,
                    "Check if there is space on the disk", ""))
        return 0;
      continue;
    }
    if (f) {
      outright = !write_network(f);
      if (outright || files.disk_error) pf_discard(f);
      else if (pf_close(f)) return 1;  // in place (a failed sync of the directory after it does not undo that)
      else outright = 1;
    }
    int give_up = files.disk_error
                      ? retry_box("Disk errors detected writing out network file:", files.file_name, "", "")
                      : retry_box("Network file cannot be written to save network: ", files.file_name,
                                  "Check if there is space on the disk", "");
    if (give_up) return 0;
  }
}

int network_file_can_be_saved() {
  files.disk_error = 0;
  problem_file_name(".net");
  PFile* f = pf_open(files.file_name, PF_WRITE_SAFE);
  if (!f) return 0;
  pf_discard(f);
  files.disk_error = 0;
  return 1;
}

// --- reading -------------------------------------------------------------------

// Reads `size` bytes as a little-endian number; a short read sets disk_error.
static uint32_t get_bytes(PFile* f, int size) {
  uint8_t b[4] = {};
  if (pf_read(f, b, (size_t)size) != (size_t)size) files.disk_error = 1;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
static int16_t get_i16(PFile* f) { return (int16_t)(uint16_t)get_bytes(f, 2); }
static int32_t get_i32(PFile* f) { return (int32_t)get_bytes(f, 4); }
static float get_real(PFile* f) {
  uint32_t bits = get_bytes(f, 4);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The input and output sizes of a file must be those of the problem; a
// smaller hidden layer is taken (the new hidden units get fresh weights).
static int size_fits(int l, int file_size) {
  const int current = model.layer_units[l];
  return l == 1 ? file_size >= 1 && file_size <= current : file_size == current;
}

int network_file_sizes_differ() {
  files.disk_error = 0;
  PFile* f = pf_open(problem_file_name(".net"), PF_READ_BINARY);
  if (!f) return 0;
  int differ = 0;
  for (int l = 0; l < 3 && !differ && !files.disk_error; l++) {
    const int size = get_i16(f);
    differ = !files.disk_error && !size_fits(l, size);
  }
  pf_close(f);
  files.disk_error = 0;
  return differ;
}

// Reads the three sizes into file_units; 0 after the sizes warning. A
// disk error leaves 1 with disk_error set.
static int read_sizes(PFile* f, int* file_units) {
  for (int l = 0; l < 3; l++) {
    file_units[l] = get_i16(f);
    if (files.disk_error) return 1;
    if (!size_fits(l, file_units[l])) {
      warning_box("The number of definitions or hidden nodes has", "  changed since the network file was written.",
                  "Characteristics will have to be relearned before", " classifications can be made.");
      return 0;
    }
  }
  return 1;
}

// Weights and activations of both layer pairs, placed with the row length
// of the current layers.
static void read_layers(PFile* f, const int* file_units) {
  Network& net = model.net;
  for (int l = 0; l < 2; l++) {
    const int units = model.layer_units[l + 1];
    for (int j = 0; j < file_units[l] && !files.disk_error; j++) {
      net.activation[l][j] = get_real(f);
      float* w = net.weight[l] + (long)j * units;
      float* c = net.weight_change[l] + (long)j * units;
      for (int k = 0; k < file_units[l + 1]; k++) {
        w[k] = get_real(f);
        c[k] = get_real(f);
      }
    }
  }
}

static void read_counters(PFile* f) {
  Network& net = model.net;
  net.learning_events = get_i32(f);
  const int stored = get_i16(f);
  int n = stored < model.cases.case_count ? stored : model.cases.case_count;
  if (n < 0) n = 0;
  for (int i = 0; i < n && !files.disk_error; i++) net.case_error[i] = get_real(f);
  for (int i = n; i < stored && !files.disk_error; i++) get_real(f);
  // The optional trailer: a short or foreign one only zeroes the time.
  const int16_t had_error = files.disk_error;
  net.learning_seconds = 0;
  if (get_i32(f) != NETWORK_FILE_MAGIC) files.disk_error = 1;
  net.learning_seconds = get_i32(f);
  if (files.disk_error) net.learning_seconds = 0;
  files.disk_error = had_error;
}

// Hidden units the file did not have get fresh narrow-range weights.
static void add_hidden_units(int file_hidden) {
  Network& net = model.net;
  const int l0 = model.layer_units[0], l1 = model.layer_units[1], l2 = model.layer_units[2];
  for (int u = file_hidden; u < l1; u++) {
    for (int j = 0; j < l0; j++) {
      net.weight[0][(long)j * l1 + u] = (float)narrow_draw();
      net.weight_change[0][(long)j * l1 + u] = 0.0f;
    }
    for (int k = 0; k < l2; k++) {
      net.weight[1][(long)u * l2 + k] = k == 0 ? 0.0f : (float)narrow_draw();
      net.weight_change[1][(long)u * l2 + k] = 0.0f;
    }
    net.activation[1][u] = 0.0f;
  }
}

int load_network() {
  model.learned = 0;
  if (!model.network_allocated) return 0;
  for (;;) {
    files.disk_error = 0;
    problem_file_name(".net");
    PFile* f = pf_open(files.file_name, PF_READ_BINARY);
    if (!f && !files.disk_error) {
      if (!open_failed_missing("Network file cannot be read:")) return 0;
      if (files.show_warnings)
        warning_box("No network file was found for this problem: ", files.file_name,
                    "One will be created. Characteristics will have",
                    "to be learned before classifications can be made.");
      return 0;
    }
    if (f) {
      int file_units[3];
      if (!read_sizes(f, file_units)) {
        pf_close(f);
        return 0;
      }
      if (!files.disk_error) read_layers(f, file_units);
      if (!files.disk_error) read_counters(f);
      model.net.activation[2][0] = 1.0f;
      pf_close(f);
      if (!files.disk_error) {
        add_hidden_units(file_units[1]);
        model.learned = 1;
        for (int l = 0; l < 3; l++) model.allocated_units[l] = model.layer_units[l];
        return 1;
      }
    }
    if (retry_box("Disk errors detected reading network file: ", files.file_name,
                  "Characteristics will have to be relearned", " before classifications can be made."))
      return 0;
  }
}
