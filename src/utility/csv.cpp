// The streaming CSV reader: delimiter detection, then a small state machine
// over the bytes of the file (unquoted field, quoted field, after a quote).
#include "utility/csv.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pfile.h"

static int grow_text(CsvReader* r, size_t need) {
  if (need <= r->text_room) return 1;
  if (need > CSV_RECORD_MOST) return 0;
  size_t room = r->text_room ? r->text_room : 4096;
  while (room < need) room *= 2;
  char* text = (char*)realloc(r->text, room);
  if (!text) return 0;
  r->text = text;
  r->text_room = room;
  return 1;
}

static int grow_fields(CsvReader* r) {
  int room = r->field_room ? r->field_room * 2 : 64;
  uint32_t* starts = (uint32_t*)realloc(r->starts, sizeof(uint32_t) * (size_t)(room + 1));
  if (!starts) return 0;
  r->starts = starts;
  r->field_room = room;
  return 1;
}

// Skips a UTF-8 byte-order mark at the start of the file.
static void skip_bom(PFile* f) {
  const char* data;
  size_t n = pf_buffered(f, &data);
  if (n >= 3 && (unsigned char)data[0] == 0xEF && (unsigned char)data[1] == 0xBB && (unsigned char)data[2] == 0xBF)
    pf_advance(f, 3);
}

// The delimiter that stands most often on the first line outside quotes,
// looking at what the first read of the file brought in.
static char detect_delimiter(PFile* f) {
  const char* data;
  size_t n = pf_buffered(f, &data);
  long commas = 0, semicolons = 0, tabs = 0;
  int quoted = 0;
  for (size_t i = 0; i < n; i++) {
    char c = data[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '\n' || c == '\r') break;
    else if (c == ',') commas++;
    else if (c == ';') semicolons++;
    else if (c == '\t') tabs++;
  }
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

int csv_open(CsvReader* r, const char* name, char delimiter) {
  std::memset(r, 0, sizeof *r);
  r->file = std::strcmp(name, "-") == 0 ? pf_open_standard_input() : pf_open(name, PF_READ_BINARY);
  if (!r->file) return 0;
  skip_bom(r->file);
  r->delimiter = delimiter ? delimiter : detect_delimiter(r->file);
  r->next_line = 1;
  if (!grow_text(r, 4096) || !grow_fields(r)) {
    csv_close(r);
    errno = ENOMEM;
    return 0;
  }
  return 1;
}

int csv_rewind(CsvReader* r) {
  if (!r->file || !pf_seek(r->file, 0)) return 0;
  skip_bom(r->file);
  r->next_line = 1;
  return 1;
}

void csv_close(CsvReader* r) {
  if (r->file) pf_close(r->file);
  free(r->text);
  free(r->starts);
  std::memset(r, 0, sizeof *r);
}

// Ends the field being built. Returns 0 when no room could be had.
static int end_field(CsvReader* r) {
  if (r->field_count + 1 > r->field_room && !grow_fields(r)) return 0;
  if (!grow_text(r, r->text_size + 1)) return 0;
  r->text[r->text_size++] = '\0';
  r->starts[++r->field_count] = (uint32_t)r->text_size;
  return 1;
}

static int put(CsvReader* r, int c) {
  if (r->text_size + 2 > r->text_room && !grow_text(r, r->text_size + 2)) return 0;
  if (c == '\0' && r->nul_field < 0) r->nul_field = r->field_count;
  r->text[r->text_size++] = (char)c;
  return 1;
}

// After a CR: a following LF belongs to the same line end.
static void take_line_end(CsvReader* r, int c) {
  if (c == '\r' && pf_peek(r->file) == '\n') pf_getc(r->file);
  r->next_line++;
}

// The characters of a quoted field after its opening quote, up to and
// including the closing quote. Returns 1, or a CsvResult below 0.
static int read_quoted(CsvReader* r) {
  PFile* f = r->file;
  for (;;) {
    int c = pf_getc(f);
    if (c < 0) return pf_error(f) ? CSV_READ_ERROR : CSV_OPEN_QUOTE;
    if (c == '"') {
      if (pf_peek(f) != '"') return 1;
      pf_getc(f);
    } else if (c == '\n' || c == '\r') {
      take_line_end(r, c);
      c = '\n';  // CR LF in a field reads as LF
    }
    if (!put(r, c)) return CSV_TOO_LONG;
  }
}

// The bytes of an unquoted field up to the next delimiter, line end or
// quote, taken from the stream's buffer in one run (the common case: a
// field of plain characters; a NUL byte is left to put, which notes it).
// Returns 0 when the record grew too long.
static int take_plain_run(CsvReader* r) {
  const char* data;
  size_t n = pf_buffered(r->file, &data);
  size_t i = 0;
  const char delimiter = r->delimiter;
  while (i < n) {
    char c = data[i];
    if (c == delimiter || c == '\n' || c == '\r' || c == '"' || c == '\0') break;
    i++;
  }
  if (i == 0) return 1;
  if (r->text_size + i + 2 > r->text_room && !grow_text(r, r->text_size + i + 2)) return 0;
  std::memcpy(r->text + r->text_size, data, i);
  r->text_size += i;
  pf_advance(r->file, i);
  return 1;
}

int csv_peek_line(CsvReader* r, const char** line, size_t* length) {
  const char* data;
  const size_t n = pf_buffered(r->file, &data);
  const char* newline = n ? (const char*)std::memchr(data, '\n', n) : nullptr;
  if (!newline) return 0;
  const char* end = newline > data && newline[-1] == '\r' ? newline - 1 : newline;
  if (end == data) return 0;
  *line = data;
  *length = (size_t)(end - data);
  r->peeked = (size_t)(newline - data) + 1;
  return 1;
}

// The common record: a line that lies whole in the stream's buffer and
// holds no quote, no CR but one before its LF, and no NUL byte (a record
// that holds one is the general reader's).
static int peek_plain_line(CsvReader* r, const char** line, size_t* length) {
  return csv_peek_line(r, line, length) && !std::memchr(*line, '"', *length) &&
         !std::memchr(*line, '\r', *length) && !std::memchr(*line, '\0', *length);
}


// Where the delimiter stands in a 64-bit word of eight bytes: the high bit
// of each byte of the result is set exactly where the byte of `word`
// equals the delimiter (every byte of `pattern`).
static inline uint64_t bytes_equal(uint64_t word, uint64_t pattern) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = word ^ pattern;  // 0 where equal
  return ~(((x & LOW7) + LOW7) | x | LOW7);
}

// A plain line read as the current record: its fields split in one pass,
// eight bytes at a time. Returns 1, 0 when the next record is not a plain
// line (nothing consumed), or CSV_TOO_LONG.
static int read_plain_line(CsvReader* r) {
  const char* data;
  size_t length;
  if (!peek_plain_line(r, &data, &length)) return 0;
  if (!grow_text(r, length + 8)) return CSV_TOO_LONG;
  const char delimiter = r->delimiter;
  char* text = r->text;
  int fields = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t delimiters = 0x0101010101010101ull * (unsigned char)delimiter;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      uint64_t found = bytes_equal(word, delimiters);
      word &= ~((found >> 7) * 0xFF);  // each delimiter becomes the field's terminator
      std::memcpy(text + i, &word, 8);
      for (; found; found &= found - 1) {
        if (fields + 1 > r->field_room && !grow_fields(r)) return CSV_TOO_LONG;
        r->starts[++fields] = (uint32_t)(i + (size_t)(std::countr_zero(found) >> 3) + 1);
      }
    }
  }
  for (; i < length; i++) {
    const char c = data[i];
    if (c == delimiter) {
      if (fields + 1 > r->field_room && !grow_fields(r)) return CSV_TOO_LONG;
      r->starts[++fields] = (uint32_t)(i + 1);
      text[i] = '\0';
    } else {
      text[i] = c;
    }
  }
  if (fields + 1 > r->field_room && !grow_fields(r)) return CSV_TOO_LONG;
  text[length] = '\0';
  r->starts[++fields] = (uint32_t)(length + 1);
  csv_skip_line(r);
  r->field_count = fields;
  r->text_size = length + 1;
  return 1;
}

int csv_read(CsvReader* r) {
  PFile* f = r->file;
  r->peeked = 0;
  r->text_size = 0;
  r->field_count = 0;
  r->starts[0] = 0;
  r->nul_field = -1;  // a plain line holds no NUL byte
  r->plain = 1;
  if (int fast = read_plain_line(r)) return fast;
  r->plain = 0;
  for (;;) {
    r->line = r->next_line;
    r->text_size = 0;
    r->field_count = 0;
    r->nul_field = -1;
    r->starts[0] = 0;
    int c = pf_getc(f);
    if (c < 0) return pf_error(f) ? CSV_READ_ERROR : CSV_END;
    if (c == '\n' || c == '\r') {  // an empty line holds no record
      take_line_end(r, c);
      continue;
    }
    const char delimiter = r->delimiter;
    int field_start = 1;  // nothing of the current field read yet: a quote opens it
    for (;;) {
      if (c == '"' && field_start) {
        int q = read_quoted(r);
        if (q < 0) return q;
        field_start = 0;
        c = pf_getc(f);
        continue;
      }
      if (c < 0 || c == '\n' || c == '\r' || c == delimiter) {
        if (!end_field(r)) return CSV_TOO_LONG;
        if (c == delimiter) {
          field_start = 1;
          c = pf_getc(f);
          continue;
        }
        if (c < 0 && pf_error(f)) return CSV_READ_ERROR;
        if (c >= 0) take_line_end(r, c);
        return CSV_RECORD;
      }
      if (!put(r, c)) return CSV_TOO_LONG;
      field_start = 0;
      if (!take_plain_run(r)) return CSV_TOO_LONG;
      c = pf_getc(f);
    }
  }
}

