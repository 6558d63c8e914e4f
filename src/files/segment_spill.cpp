#include "files/segment_spill.h"

#include <cstring>

#include "engine/learning_kernels.h"
#include "files/cases_file.h"
#include "files/file_services.h"
#include "platform/heap.h"
#include "platform/scratch.h"
#include "problem/config.h"
#include "problem/model.h"

// Each segment of the file has a slot of the same size, at its index
// (segment_first / max cases) times that size: a header, then the real
// values of max cases rows packed (inputs, then outputs, per case), then
// the fixed-point copy in FixedNetwork.segment's layout. Only the first
// case_count rows mean anything. A slot never written reads as zeros or
// ends beyond the file, and its magic number tells it.
struct SpillHeader {
  uint32_t magic;
  uint32_t segment_first;           // CaseStore.segment_first of the segment
  int16_t case_count;               // its CaseStore.case_count
  int16_t last_segment_count;       // SegmentState after reading it
  uint32_t unused;
  int64_t next_segment_position;    // SegmentState after reading it
};

static constexpr uint32_t SPILL_MAGIC = 0x56534547;  // "GESV"

struct SegmentSpill {
  ScratchFile* file;    // null while no spill is kept
  long values;          // values per case: inputs + outputs
  int with_fixed;       // slots hold the fixed-point copy too
  int64_t reals_bytes;  // bytes of a slot's real values
  int64_t fixed_bytes;  // bytes of its fixed-point copy
  int64_t slot_bytes;   // header + reals + fixed
  int64_t end;          // end of the slots written or waiting to be: the slots beyond were never kept
  // A block of whole slots, so that several segments go to the file and
  // come back in one call: either slots waiting to be written (`pending`)
  // or a window of slots read ahead, starting at `block_offset`.
  unsigned char* block;
  int64_t block_bytes;   // room: a whole number of slots
  int64_t block_offset;  // file offset of the block's first slot
  int64_t block_used;    // bytes of slots in the block; 0: empty
  int pending;           // 1: the block's slots are still to be written
};

static const SegmentSpill NO_SPILL = {nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0};
static SegmentSpill spill = NO_SPILL;

// Counted apart from the record: it outlives the spill, for the caller to ask after the run.
static long taken_back;

long segment_spill_taken() { return taken_back; }

static constexpr int64_t BLOCK_BYTES = 128 * 1024;

void end_segment_spill() {
  scratch_close(spill.file);
  if (spill.block) heap_free(spill.block);
  spill = NO_SPILL;
}

static int spilling() {
  const CaseStore& cs = model.cases;
  return spill.file && cs.oversize && cs.contents == CONTENTS_SAMPLE;
}

int begin_segment_spill() {
  end_segment_spill();
  taken_back = 0;
  const CaseStore& cs = model.cases;
  if (!cs.oversize || cs.contents != CONTENTS_SAMPLE || config.max_cases <= 0) return 0;
  spill.values = (long)model.layer_units[0] - 1 + model.layer_units[2] - 1;
  spill.with_fixed = is_analog && model.net.fx.segment;
  spill.reals_bytes = (int64_t)config.max_cases * spill.values * (int64_t)sizeof(CaseValue);
  spill.fixed_bytes = spill.with_fixed ? (int64_t)config.max_cases * spill.values * (int64_t)sizeof(fixed) : 0;
  spill.slot_bytes = (int64_t)sizeof(SpillHeader) + spill.reals_bytes + spill.fixed_bytes;
  // Every slot must have an offset: at most 2^32 segments.
  if (spill.values <= 0 || spill.slot_bytes > (INT64_C(1) << 30)) return 0;
  const int64_t slots = spill.slot_bytes < BLOCK_BYTES ? BLOCK_BYTES / spill.slot_bytes : 1;
  spill.block_bytes = slots * spill.slot_bytes;
  spill.block = static_cast<unsigned char*>(heap_alloc((size_t)spill.block_bytes));
  char name[sizeof files.file_name];
  std::memcpy(name, files.file_name, sizeof name);
  problem_file_name(".chr");
  spill.file = spill.block ? scratch_open(files.file_name) : nullptr;
  std::memcpy(files.file_name, name, sizeof name);
  if (!spill.file) end_segment_spill();
  return spill.file != nullptr;
}

static int64_t slot_offset(uint32_t segment_first) {
  return (int64_t)(segment_first / (uint32_t)config.max_cases) * spill.slot_bytes;
}

// Writes the slots waiting in the block; a failure ends the spill.
static int write_pending() {
  if (!spill.pending) return 1;
  const ScratchPart part = {spill.block, (size_t)spill.block_used};
  spill.pending = 0;
  spill.block_used = 0;
  if (scratch_write(spill.file, spill.block_offset, &part, 1)) return 1;
  end_segment_spill();
  return 0;
}

// Keeps the segment just read from the file: its slot joins the ones
// waiting in the block when it follows them, else the block is written
// first. A failure ends the spill.
static void keep_segment() {
  const CaseStore& cs = model.cases;
  const FixedNetwork& fx = model.net.fx;
  if (spill.with_fixed) convert_segment();  // what its first event would do
  const int64_t offset = slot_offset(cs.segment_first);
  if (spill.pending && (offset != spill.block_offset + spill.block_used || spill.block_used == spill.block_bytes) &&
      !write_pending())
    return;
  if (!spill.pending) {
    spill.pending = 1;  // a window read ahead is given up
    spill.block_offset = offset;
    spill.block_used = 0;
  }
  unsigned char* slot = spill.block + spill.block_used;
  SpillHeader h = {SPILL_MAGIC, cs.segment_first, cs.case_count, segments.last_segment_count, 0,
                   segments.next_segment_position};
  std::memcpy(slot, &h, sizeof h);
  CaseValue* reals = reinterpret_cast<CaseValue*>(slot + sizeof h);
  for (int c = 0; c < cs.case_count; c++)
    std::memcpy(reals + c * spill.values, cs.values + (long)c * config.max_definitions,
                sizeof(CaseValue) * spill.values);
  if (spill.with_fixed) std::memcpy(slot + sizeof h + spill.reals_bytes, fx.segment, (size_t)spill.fixed_bytes);
  spill.block_used += spill.slot_bytes;
  if (offset + spill.slot_bytes > spill.end) spill.end = offset + spill.slot_bytes;
}

// The slot at `offset` in the block, reading a window of slots from there
// when the block does not hold it; null when it cannot be read.
static const unsigned char* slot_at(int64_t offset) {
  if (!spill.pending && spill.block_used && offset >= spill.block_offset &&
      offset + spill.slot_bytes <= spill.block_offset + spill.block_used)
    return spill.block + (offset - spill.block_offset);
  if (!write_pending()) return nullptr;
  int64_t bytes = spill.end - offset < spill.block_bytes ? spill.end - offset : spill.block_bytes;
  const ScratchPart part = {spill.block, (size_t)bytes};
  spill.block_used = 0;
  if (!scratch_read(spill.file, offset, &part, 1)) return nullptr;
  spill.block_offset = offset;
  spill.block_used = bytes;
  return spill.block;
}

// Takes the next segment from its slot; 0 when the slot was not kept (or
// could not be read), and the file is to be read.
static int take_back_segment() {
  CaseStore& cs = model.cases;
  FixedNetwork& fx = model.net.fx;
  const uint32_t first = upcoming_segment_first();
  const int64_t offset = slot_offset(first);
  if (offset >= spill.end) return 0;  // the first pass: not kept yet
  const unsigned char* slot = slot_at(offset);
  if (!slot) return 0;
  SpillHeader h;
  std::memcpy(&h, slot, sizeof h);
  // A slot never written (the run began after it) holds zeros.
  if (h.magic != SPILL_MAGIC || h.segment_first != first || h.case_count < 0 || h.case_count > config.max_cases)
    return 0;
  config.load_status = LOAD_OK;
  files.disk_error = 0;
  problem_file_name(".chr");  // the name a box about the segment shows, as after a read
  cs.reads++;  // the rows are replaced
  cs.segment_first = first;
  cs.case_count = h.case_count;
  cs.segment_position = 0;
  segments.last_segment_count = h.last_segment_count;
  segments.next_segment_position = h.next_segment_position;
  const CaseValue* reals = reinterpret_cast<const CaseValue*>(slot + sizeof h);
  for (int c = 0; c < cs.case_count; c++)
    std::memcpy(cs.values + (long)c * config.max_definitions, reals + c * spill.values,
                sizeof(CaseValue) * spill.values);
  if (spill.with_fixed) {
    std::memcpy(fx.segment, slot + sizeof h + spill.reals_bytes, sizeof(fixed) * (size_t)cs.case_count * spill.values);
    fx.segment_reads = cs.reads;
  }
  taken_back++;
  return 1;
}

int read_learning_segment() {
  if (spilling() && take_back_segment()) return 1;
  const int ok = read_cases(".chr");
  if (ok && spilling()) keep_segment();
  if (!model.cases.oversize) end_segment_spill();  // the file changed meanwhile
  return ok;
}
