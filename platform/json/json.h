// JSON: a strict reader into a compact value tree, and a writer of normalised, indented text.
//
// The reader accepts exactly one RFC 8259 text. It holds numbers as doubles (correctly rounded,
// rejecting values that would become infinite), repairs ill-formed UTF-8 and unpaired surrogate
// escapes with U+FFFD, keeps the last member of duplicate keys, and refuses more than kMaxDepth
// open arrays and objects. The writer sorts members byte-wise by key, indents by two spaces and
// escapes <, >, &, U+2028, U+2029 and control characters. Neither reads past its input nor
// recurses, so any input is safe.
#ifndef PLATFORM_JSON_JSON_H_
#define PLATFORM_JSON_JSON_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace platform::json {

// The most arrays and objects that may be open at once, the outermost one counted.
inline constexpr size_t kMaxDepth = 10000;

// The longest text the reader takes (32 MiB); the tree's compact offsets and sizes rely on it.
inline constexpr size_t kMaxInputSize = size_t{1} << 25;

// The text breaks the grammar (including bytes after the value).
extern const FixedError errSyntax;
// The text opens more than kMaxDepth arrays and objects at once.
extern const FixedError errTooDeep;
// A number's magnitude rounds to infinity.
extern const FixedError errNumberOutOfRange;
// The text is longer than kMaxInputSize.
extern const FixedError errInputTooLarge;

enum class Kind : uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

// The parsed form of a text, kept inside a Document.
struct Tree;

// A read-only handle on one value of a Document; valid until the Document is parsed again or
// destroyed. Each accessor requires the kind it names.
class Value {
 public:
  Kind kind() const;
  double number() const;
  // Decoded, well-formed UTF-8.
  std::string_view string() const;
  // The number of elements of an array, or of distinct members of an object.
  size_t size() const;
  // Element i of an array (walks the preceding elements), or the value of member i of an object
  // in ascending key order. Requires i < size().
  Value At(size_t i) const;
  // The key of member i of an object in ascending key order. Requires i < size().
  std::string_view KeyAt(size_t i) const;

 private:
  friend class Document;
  Value(const Tree* tree, uint32_t index) : tree_(tree), index_(index) {}
  const Tree* tree_;
  uint32_t index_;
};

// One parsed JSON text. A Document may be parsed into again; it then reuses its storage, which is
// what makes holding one across many texts cheap.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads `text` as exactly one JSON text with optional surrounding whitespace (space, tab, line
  // feed, carriage return). On success the tree refers into `text`, which must outlive it. On
  // failure returns errSyntax, errTooDeep, errNumberOutOfRange or errInputTooLarge and the
  // document is empty.
  Error Parse(std::string_view text);

  // The top-level value. Requires a successful Parse.
  Value root() const;

  // Appends the normalised text of the top-level value to `out`: members in ascending byte order
  // of their keys, two-space indentation, no final line feed. Requires a successful Parse. Uses
  // the document's working storage, hence not const.
  void Write(std::string& out);

  // The same, unless the text would be longer than `limit` bytes: then `out` is left as it was
  // and false is returned. Writing stops soon after the limit is passed, so a text far longer
  // costs about as much as one of `limit` bytes.
  [[nodiscard]] bool Write(std::string& out, size_t limit);

  // About how many bytes Write appends, by which it reserves room: the layout counted for every
  // member read (those of repeated keys too), strings and numbers as long as they stand in the
  // text. Neither bound holds: escapes and repairs may lengthen or shorten the text, and repeated
  // keys shrink it. Requires a successful Parse.
  size_t WriteSizeEstimate() const;

  // Bytes of heap storage the document holds (capacities), for measuring.
  size_t MemoryUsage() const;

 private:
  // The tree, and the reader's and writer's working storage, all kept for reuse.
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// Appends the JSON text of a finite number: "0" or "-0" for zeros; otherwise the shortest digits
// that read back exactly (the nearest of equally short ones), positional when
// 1e-6 <= |value| < 1e21 and in exponent form ("1e+21", "1.5e-7") outside that range.
void AppendNumber(double value, std::string& out);

}  // namespace platform::json

#endif  // PLATFORM_JSON_JSON_H_
