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
// The written text would be longer than the limit given to Document::Parse.
extern const FixedError errWrittenTooLarge;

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
  std::string string() const;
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

// Bytes that Document::WriteTo may store past the end of the text it writes, scratch that it
// leaves for the caller to write over. Copying short pieces in one fixed-size move is what they
// are for.
inline constexpr size_t kWriteSlack = 64;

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
  // failure returns errSyntax, errTooDeep, errNumberOutOfRange, errInputTooLarge or, when storage
  // for the tree cannot be had, platform's errOutOfMemory, and the document is empty.
  //
  // With a `written_limit`, a text whose written form (see WrittenSize) would be longer is
  // refused with errWrittenTooLarge, as early in the reading as that is certain: the values
  // that no object holds (and so no repeated key can drop) are counted as they are read.
  Error Parse(std::string_view text, uint64_t written_limit = UINT64_MAX);

  // The top-level value. Requires a successful Parse.
  Value root() const;

  // The exact length of the text that Write appends and WriteTo writes: the normalised text of
  // the top-level value, members in ascending byte order of their keys, two-space indentation, no
  // final line feed. Known as soon as Parse returns. Requires a successful Parse.
  uint64_t WrittenSize() const;

  // Writes that text at `out`, which must have room for WrittenSize() + kWriteSlack bytes, and
  // returns its end. Requires a successful Parse; allocates nothing.
  char* WriteTo(char* out);

  // Appends that text to `out`.
  void Write(std::string& out);

  // Bytes of heap storage the document holds (capacities), for measuring.
  size_t MemoryUsage() const;

  // Gives back the storage kept for reuse; the document is then empty.
  void ReleaseStorage();

  // Gives back the memory of the storage that the current tree does not use, keeping the
  // storage's address ranges for reuse: before a rare huge allocation, the memory kept from
  // earlier texts then need not add to it. The parts given back cost page faults when next used.
  void DiscardUnusedStorage();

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
