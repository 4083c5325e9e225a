// Compact JSON written in one pass, for one text per line (JSON Lines): members in the order they
// are given, no spaces, strings escaped as the indenting writer of json.h escapes them.
#ifndef PLATFORM_JSON_LINE_WRITER_H_
#define PLATFORM_JSON_LINE_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

// Appends one JSON value to a string. A member (key and value) goes into the innermost open
// object, an element (value alone) into the innermost open array or, when nothing is open, is
// the top-level value. The caller keeps the shape right: members only in objects, elements only
// in arrays, one top-level value, every Begin matched by an End.
//
// Texts (keys and string values) are taken as UTF-8; each byte that begins no well-formed
// sequence is written as U+FFFD, as the reader of json.h repairs it, so that the output is always
// valid JSON.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Members.
  void String(std::string_view key, std::string_view value);
  void Int(std::string_view key, int64_t value);
  void Uint(std::string_view key, uint64_t value);
  void Bool(std::string_view key, bool value);
  void Null(std::string_view key);
  void BeginObject(std::string_view key);
  void BeginArray(std::string_view key);

  // Elements, or the top-level value.
  void String(std::string_view value);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  void BeginObject();
  void BeginArray();

  // Closes the innermost open object or array.
  void End();

 private:
  // Writes the comma before every value of a container but its first.
  void Separate();
  void Key(std::string_view key);
  void Text(std::string_view text);
  void Open(char bracket);

  std::string& out_;
  std::vector<char> open_;     // the closing bracket of each open container
  std::vector<bool> started_;  // whether it has a value yet
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_LINE_WRITER_H_
