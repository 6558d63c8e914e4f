#include "json_reader.h"

#include <cstdlib>
#include <cstring>

bool JsonValue::has(const std::string& key) const {
  for (const auto& m : members)
    if (m.first == key) return true;
  return false;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue none;
  for (const auto& m : members)
    if (m.first == key) return m.second;
  return none;
}

namespace {

struct Reader {
  const std::string& s;
  size_t at = 0;
  std::string error;

  bool fail(const char* why) {
    if (error.empty()) error = std::string(why) + " at byte " + std::to_string(at);
    return false;
  }
  void blanks() {
    while (at < s.size() && std::strchr(" \t\r\n", s[at])) at++;
  }
  bool literal(const char* word) {
    size_t n = std::strlen(word);
    if (s.compare(at, n, word) != 0) return fail("unknown word");
    at += n;
    return true;
  }
  static void put_utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | c >> 12), out += (char)(0x80 | (c >> 6 & 0x3F)), out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | c >> 18), out += (char)(0x80 | (c >> 12 & 0x3F));
      out += (char)(0x80 | (c >> 6 & 0x3F)), out += (char)(0x80 | (c & 0x3F));
    }
  }
  bool hex4(unsigned* out) {
    if (at + 4 > s.size()) return fail("short \\u escape");
    char digits[5] = {s[at], s[at + 1], s[at + 2], s[at + 3], 0};
    char* end;
    *out = (unsigned)std::strtoul(digits, &end, 16);
    if (*end) return fail("bad \\u escape");
    at += 4;
    return true;
  }
  // The length of the well-formed UTF-8 sequence at `at`, or 0.
  size_t utf8_length() const {
    const unsigned char c = (unsigned char)s[at];
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    const unsigned char d = (unsigned char)s[at + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
      return 0;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[at + k] & 0xC0) != 0x80) return 0;
    return n;
  }
  bool string(std::string* out) {
    at++;  // the opening quote
    for (;;) {
      if (at >= s.size()) return fail("unterminated string");
      const unsigned char c = (unsigned char)s[at];
      if (c == '"') {
        at++;
        return true;
      }
      if (c < 0x20) return fail("raw control character in a string");
      if (c >= 0x80) {
        size_t n = utf8_length();
        if (!n) return fail("malformed UTF-8");
        out->append(s, at, n);
        at += n;
        continue;
      }
      at++;
      if (c != '\\') {
        *out += (char)c;
        continue;
      }
      if (at >= s.size()) return fail("unterminated escape");
      const char e = s[at++];
      const char* simple = std::strchr("\"\\/bfnrt", e);
      if (e && simple) {
        *out += "\"\\/\b\f\n\r\t"[simple - "\"\\/bfnrt"];
        continue;
      }
      if (e != 'u') return fail("unknown escape");
      unsigned code = 0;
      if (!hex4(&code)) return false;
      if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (s.compare(at, 2, "\\u") != 0) return fail("lone high surrogate");
        at += 2;
        if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF) return fail("bad low surrogate");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return fail("lone low surrogate");
      }
      put_utf8(*out, code);
    }
  }
  bool number(double* out) {
    const size_t start = at;
    if (s[at] == '-') at++;
    auto digits = [&] {
      size_t from = at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') at++;
      return at > from;
    };
    if (at < s.size() && s[at] == '0') at++;
    else if (!digits()) return fail("bad number");
    if (at < s.size() && s[at] == '.' && (++at, !digits())) return fail("bad fraction");
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
      at++;
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) at++;
      if (!digits()) return fail("bad exponent");
    }
    *out = std::strtod(s.substr(start, at - start).c_str(), nullptr);
    return true;
  }
  bool value(JsonValue* v) {
    blanks();
    if (at >= s.size()) return fail("value expected");
    const char c = s[at];
    if (c == '{') {
      v->kind = JsonValue::OBJECT;
      at++;
      blanks();
      if (at < s.size() && s[at] == '}') return ++at, true;
      for (;;) {
        blanks();
        std::string key;
        if (at >= s.size() || s[at] != '"' || !string(&key)) return fail("member name expected");
        blanks();
        if (at >= s.size() || s[at++] != ':') return fail("':' expected");
        v->members.emplace_back(key, JsonValue());
        if (!value(&v->members.back().second)) return false;
        blanks();
        if (at < s.size() && s[at] == ',') {
          at++;
          continue;
        }
        if (at < s.size() && s[at] == '}') return ++at, true;
        return fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v->kind = JsonValue::ARRAY;
      at++;
      blanks();
      if (at < s.size() && s[at] == ']') return ++at, true;
      for (;;) {
        v->items.emplace_back();
        if (!value(&v->items.back())) return false;
        blanks();
        if (at < s.size() && s[at] == ',') {
          at++;
          continue;
        }
        if (at < s.size() && s[at] == ']') return ++at, true;
        return fail("',' or ']' expected");
      }
    }
    if (c == '"') return v->kind = JsonValue::STRING, string(&v->text);
    if (c == 't' || c == 'f') return v->kind = JsonValue::BOOLEAN, v->boolean = c == 't', literal(c == 't' ? "true" : "false");
    if (c == 'n') return literal("null");
    v->kind = JsonValue::NUMBER;
    return number(&v->number);
  }
};

}  // namespace

bool read_json(const std::string& text, JsonValue* out, std::string* error) {
  Reader r{text, 0, ""};
  *out = JsonValue();
  bool ok = r.value(out);
  if (ok) {
    r.blanks();
    if (r.at != text.size()) ok = r.fail("text after the value");
  }
  if (!ok && error) *error = r.error;
  return ok;
}
