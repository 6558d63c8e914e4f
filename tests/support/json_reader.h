// A strict reader of one JSON text (RFC 8259), for the tests of the
// programs' JSON output: the whole text must be one value with white space
// around it; strings must be valid UTF-8 without raw control characters,
// with their escapes (surrogate pairs included) decoded to UTF-8.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum Kind { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
  bool boolean = false;
  double number = 0;
  std::string text;                                        // STRING
  std::vector<JsonValue> items;                            // ARRAY
  std::vector<std::pair<std::string, JsonValue>> members;  // OBJECT, in their order

  bool has(const std::string& key) const;
  // The member `key` of an object (a null value when missing).
  const JsonValue& operator[](const std::string& key) const;
  const JsonValue& operator[](size_t i) const { return items.at(i); }
};

// Returns false (with *error telling where) when `text` is not one JSON value.
bool read_json(const std::string& text, JsonValue* out, std::string* error);
