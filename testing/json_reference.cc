/*
 * Judges and strips JSON text byte by byte, keeping little more state than whether the current
 * byte lies inside a string. The grammar is not checked, so malformed text gets an answer too.
 */
#include "testing/json_reference.h"

namespace spq_testing {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The code unit of the escape "\\uXXXX" at i, or -1.
long UnitAt(std::string_view s, size_t i) {
  // The bounds test comes first, so an index at or past the end also gives -1.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = s[k];
    const long digit = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

bool ReferenceConsumersRead(std::string_view s, size_t max_depth) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!in_string) {
      if (c == '[' || c == '{') {
        if (++depth > max_depth) return false;
      } else if ((c == ']' || c == '}') && depth > 0) {
        // A closing bracket with nothing open is ignored; the unsigned depth would wrap below
        // zero.
        --depth;
      }
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\') {
      const long unit = UnitAt(s, i);
      // A low surrogate met here is alone, because one that follows a high surrogate is skipped
      // together with it.
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const long next = UnitAt(s, i + 6);
        if (next < 0xDC00 || next > 0xDFFF) return false;
        // Moves to the second escape's backslash. For a pair at 0, i goes to 6, then 7 below, and
        // the loop resumes at 8.
        i += 6;
      }
      ++i;  // the escaped byte; the rest of a \\u escape is hex digits, read as string bytes
    }
  }
  return true;
}

std::string_view ReferenceTrimFront(std::string_view s) {
  for (;;) {
    if (!s.empty() && IsSpace(s[0])) {
      s.remove_prefix(1);
    } else if (s.substr(0, 3) == "\xEF\xBB\xBF") {
      s.remove_prefix(3);
    } else {
      return s;
    }
  }
}

std::string ReferenceWithoutWhitespace(std::string_view payload) {
  payload = ReferenceTrimFront(payload);
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < payload.size()) {
        // Copied together with its backslash, so an escaped quote does not end the string.
        out += payload[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (!IsSpace(c)) {
      out += c;
      in_string = c == '"';
    }
  }
  return out;
}

}  // namespace spq_testing
