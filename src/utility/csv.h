// A streaming reader of delimited text files (CSV and its semicolon and tab
// forms): one record at a time, in memory no larger than the longest record.
//
// The format: a record per line, fields separated by the delimiter; a field
// may be quoted with '"', and then holds delimiters, line breaks and quotes
// written twice (""). LF and CR LF end a line (a lone CR too); a UTF-8
// byte-order mark at the start is skipped; lines that hold nothing at all
// are skipped. Text after a closing quote up to the next delimiter belongs
// to the field, and a quote inside an unquoted field is taken as it stands.
// A NUL byte is kept in its field (the field's length counts it) and the
// record notes where the first one stands: text files hold none, so the
// caller refuses such a record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pfile.h"

enum CsvResult {
  CSV_RECORD = 1,      // a record was read
  CSV_END = 0,         // the file ended before another record
  CSV_OPEN_QUOTE = -1, // the file ended inside a quoted field
  CSV_TOO_LONG = -2,   // a record of more than CSV_RECORD_MOST bytes
  CSV_READ_ERROR = -3, // the file could not be read
};

inline constexpr size_t CSV_RECORD_MOST = 16u << 20;  // 16 MB: bounds the memory a record takes

struct CsvReader {
  PFile* file;          // the open file
  char delimiter;       // ',', ';', '\t' or the one given
  long line;            // line of the file on which the current record starts (1-based)
  long next_line;       // line on which the next record starts
  char* text;           // the current record's fields, each ended by '\0'
  size_t text_size;     // bytes of text in use
  size_t text_room;     // bytes allocated for text
  uint32_t* starts;     // offset in text of each field, plus one past the last
  int field_count;      // fields of the current record
  int field_room;       // entries allocated for starts
  int plain;            // 1: its line held no quote, so no field holds a quote, delimiter or line break
  size_t peeked;        // bytes of the line csv_peek_line found, with its line end
  int nul_field;        // the first field of the current record holding a NUL byte; -1: none
};

// Opens `name` ("-" is standard input); with delimiter 0 the delimiter is the one of ',', ';' and
// tab that stands most often on the first line outside quotes (',' when
// none does). Returns 1, or 0 when the file cannot be opened (errno tells).
int csv_open(CsvReader* r, const char* name, char delimiter);
// Reads the next record: a CsvResult.
int csv_read(CsvReader* r);
// Field i of the current record (0 <= i < field_count), ended by '\0'.
inline const char* csv_field(const CsvReader* r, int i) { return r->text + r->starts[i]; }
inline size_t csv_field_length(const CsvReader* r, int i) { return r->starts[i + 1] - r->starts[i] - 1; }
// For a reader that splits the fields itself (the utility's classify, for
// speed): when the next line lies whole in the read buffer and holds
// something, points *line at its bytes and sets *length to their count
// (without the LF and a CR before it; the line end, a readable byte,
// follows them) and returns 1 without consuming the line. The caller takes
// it only when it holds no quote and no CR (a record of another form);
// csv_skip_line then consumes it as the current record (line set, no
// fields), or csv_read reads it as any other. Returns 0 when the next line
// is empty, does not lie whole in the buffer, or the file has ended. *line
// stays valid until the next read.
int csv_peek_line(CsvReader* r, const char** line, size_t* length);
inline void csv_skip_line(CsvReader* r) {
  pf_advance(r->file, r->peeked);
  r->peeked = 0;
  r->line = r->next_line++;
  r->field_count = 0;
}
// Closes the file and releases the buffers. Safe on a closed reader.
void csv_close(CsvReader* r);
// Starts again at the first record (after the byte-order mark). Returns 1 or 0.
int csv_rewind(CsvReader* r);

// Trims blanks and tabs at both ends of field i: *length gets what is left.
inline const char* csv_trimmed(const CsvReader* r, int i, size_t* length) {
  const char* p = csv_field(r, i);
  const char* end = p + csv_field_length(r, i);
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
  *length = (size_t)(end - p);
  return p;
}
