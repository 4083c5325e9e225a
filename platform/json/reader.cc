#include "platform/json/reader.h"

#include <algorithm>
#include <cstring>

#include "platform/json/json.h"
#include "platform/json/number_read.h"
#include "platform/json/scan.h"
#include "platform/json/string_decode.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// Reads one text into a tree. Open containers sit on an explicit stack of node indices, so
// nesting costs heap, not call depth. While open, an array's node counts its elements and an
// object's node remembers where its members start in members_. Each step takes the position of
// what it reads and returns the position after it, or nullptr on failure with failure_ naming the
// error.
//
// The small steps that every value takes are forced inline (and marked so where they are
// declared): called, they cost a good share of the time, and the compiler does not inline them on
// its own.
class Reader::Parser {
 public:
  Parser(Reader& reader, Tree& tree)
      : tree_(tree),
        members_(reader.members_),
        stack_(reader.stack_),
        base_(tree.text.data()),
        end_(base_ + tree.text.size()) {}

  Error Run();

 private:
  struct NumberSink;

  // A string read: where its decoded form lies, and whether it is written without escapes.
  struct Text {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool plain = false;
  };

  const char* Fail(const FixedError& err) {
    failure_ = &err;
    return nullptr;
  }
  const char* ParseValue(const char* p, bool& opened);
  const char* AfterValue(const char* p, bool& done);
  [[gnu::always_inline]] const char* ParseKey(const char* p);
  [[gnu::always_inline]] const char* ParseString(const char* p, Text& text);
  const char* ParseEscapedString(const char* start, const char* p, Text& text);
  const char* ParseNumber(const char* p);
  [[gnu::always_inline]] const char* ParseLiteral(const char* p, std::string_view word, Kind kind);
  [[gnu::always_inline]] const char* Open(const char* p, Kind kind);
  [[gnu::always_inline]] void CloseArray();
  void CloseObject(const char* p);
  [[gnu::always_inline]] uint64_t KeyPrefix(const Text& key) const;
  [[gnu::always_inline]] void AddNode(Kind kind, bool plain, uint64_t data);
  template <typename T>
  void Reserve(std::vector<T>& v, size_t more, const char* p) const;

  const char* SkipSpace(const char* p) { return p != end_ && IsSpace(*p) ? SkipSpaceRun(p) : p; }
  const char* SkipSpaceRun(const char* p) {
    const char* start = p;
    while (p != end_ && IsSpace(*p)) ++p;
    skipped_ += static_cast<size_t>(p - start);
    return p;
  }
  uint32_t Offset(const char* p) const { return static_cast<uint32_t>(p - base_); }

  Tree& tree_;
  std::vector<MemberEntry>& members_;
  std::vector<uint32_t>& stack_;
  const char* const base_;
  const char* const end_;
  const FixedError* failure_ = &errSyntax;
  // The key read for the member value that comes next, and its sort prefix.
  Text key_;
  uint64_t key_prefix_ = 0;
  // Whitespace bytes skipped, which the written text replaces with its own layout.
  size_t skipped_ = 0;
  // Bytes the layout adds: line feeds, indentation, the space after each colon.
  size_t layout_ = 0;
};

Error Reader::Parser::Run() {
  const char* p = SkipSpace(base_);
  for (;;) {
    bool opened = false;
    p = ParseValue(p, opened);
    if (p == nullptr) return *failure_;
    if (opened) continue;
    bool done = false;
    p = AfterValue(p, done);
    if (p == nullptr) return *failure_;
    if (done) break;
  }
  tree_.write_estimate = tree_.text.size() - skipped_ + layout_;
  return Error();
}

// Reads one value, or just the opening of a non-empty array or object (setting `opened`), whose
// first element or member the next call reads.
const char* Reader::Parser::ParseValue(const char* p, bool& opened) {
  if (p == end_) return Fail(errSyntax);
  if (tree_.nodes.size() == tree_.nodes.capacity()) Reserve(tree_.nodes, 1, p);
  switch (*p) {
    case '{':
      p = Open(p, Kind::kObject);
      if (p == nullptr) return nullptr;
      if (p != end_ && *p == '}') {
        CloseObject(p);
        return p + 1;
      }
      opened = true;
      return ParseKey(p);
    case '[':
      p = Open(p, Kind::kArray);
      if (p == nullptr) return nullptr;
      if (p != end_ && *p == ']') {
        CloseArray();
        return p + 1;
      }
      opened = true;
      return p;
    case '"': {
      Text text;
      p = ParseString(p, text);
      if (p != nullptr) AddNode(Kind::kString, text.plain, Pack(text.offset, text.size));
      return p;
    }
    case 't':
      return ParseLiteral(p, "true", Kind::kTrue);
    case 'f':
      return ParseLiteral(p, "false", Kind::kFalse);
    case 'n':
      return ParseLiteral(p, "null", Kind::kNull);
    default:
      return ParseNumber(p);
  }
}

// Consumes what follows a complete value: separators, closing brackets and the key of the next
// member. Sets `done` when the top-level value is complete and only whitespace follows.
const char* Reader::Parser::AfterValue(const char* p, bool& done) {
  for (;;) {
    p = SkipSpace(p);
    if (stack_.empty()) {
      if (p != end_) return Fail(errSyntax);
      done = true;
      return p;
    }
    if (p == end_) return Fail(errSyntax);
    const bool in_array = KindOf(tree_.nodes[stack_.back()].head) == Kind::kArray;
    const char c = *p++;
    if (c == ',') {
      p = SkipSpace(p);
      return in_array ? p : ParseKey(p);
    }
    if (in_array && c == ']') {
      CloseArray();
    } else if (!in_array && c == '}') {
      CloseObject(p);
    } else {
      return Fail(errSyntax);
    }
  }
}

// Reads `"key" :` and the whitespace after it.
inline const char* Reader::Parser::ParseKey(const char* p) {
  if (p == end_ || *p != '"') return Fail(errSyntax);
  p = ParseString(p, key_);
  if (p == nullptr) return nullptr;
  key_prefix_ = KeyPrefix(key_);
  p = SkipSpace(p);
  if (p == end_ || *p != ':') return Fail(errSyntax);
  return SkipSpace(p + 1);
}

// The key's first 8 bytes as a big-endian number, zero-padded (MemberEntry::prefix).
inline uint64_t Reader::Parser::KeyPrefix(const Text& key) const {
  const size_t n = std::min<size_t>(key.size, 8);
  uint64_t x = 0;
  if (key.offset + size_t{8} <= tree_.text.size()) {
    // A key in the text is followed by at least its closing quote, so reading on is safe.
    x = Load8(base_ + key.offset);
    if (n < 8) x &= (uint64_t{1} << (8 * n)) - 1;
  } else {
    const std::string_view s = tree_.View(key.offset, key.size);
    for (size_t i = 0; i < n; ++i) x |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  }
  return __builtin_bswap64(x);
}

inline const char* Reader::Parser::Open(const char* p, Kind kind) {
  if (stack_.size() == kMaxDepth) return Fail(errTooDeep);
  // The closing bracket's line.
  layout_ += 2 * stack_.size() + 1;
  AddNode(kind, false, 0);
  // Taken after the node itself, which may have become a member of its parent.
  Node& n = tree_.nodes.back();
  if (kind == Kind::kObject) n.data = Pack(static_cast<uint32_t>(members_.size()), 0);
  stack_.push_back(static_cast<uint32_t>(tree_.nodes.size() - 1));
  return SkipSpace(p + 1);
}

inline void Reader::Parser::AddNode(Kind kind, bool plain, uint64_t data) {
  const uint32_t index = static_cast<uint32_t>(tree_.nodes.size());
  const uint32_t head = static_cast<uint32_t>(kind) | (key_.plain ? kPlainKey : 0) |
                        (plain ? kPlainValue : 0) | key_.size << kKeySizeShift;
  tree_.nodes.push_back({head, key_.offset, data});
  const size_t depth = stack_.size();
  if (depth != 0) {
    Node& parent = tree_.nodes[stack_.back()];
    if (KindOf(parent.head) == Kind::kArray) {
      ++parent.data;  // the element count sits in the low half
    } else {
      members_.push_back({key_prefix_, index});
      layout_ += 1;  // the space after the colon
    }
    // The comma, line feed and indentation before the value.
    layout_ += 2 * depth + 2;
  }
  key_ = Text();
  key_prefix_ = 0;
}

// Makes room for `more` entries, sized by extrapolating from the share of the text read so far, so
// that the vector ends up close to its final size instead of up to twice it.
template <typename T>
void Reader::Parser::Reserve(std::vector<T>& v, size_t more, const char* p) const {
  if (v.capacity() - v.size() >= more) return;
  const size_t read = static_cast<size_t>(p - base_) + 1;
  const size_t total = tree_.text.size() + 1;
  const size_t projected = v.size() * (total / read) + v.size() * (total % read) / read;
  v.reserve(std::max({projected + projected / 8, v.size() + v.size() / 4, v.size() + more}) + 16);
}

inline void Reader::Parser::CloseArray() {
  const uint32_t index = stack_.back();
  stack_.pop_back();
  Node& n = tree_.nodes[index];
  n.data = Pack(Lo(n.data), static_cast<uint32_t>(tree_.nodes.size()));
}

// Settles an object's member order once: ascending by decoded key and, of equal keys, only the
// member read last. Writing (and any later reader of the tree) simply follows it.
void Reader::Parser::CloseObject(const char* p) {
  const uint32_t index = stack_.back();
  stack_.pop_back();
  const size_t start = Lo(tree_.nodes[index].data);
  MemberEntry* members = members_.data() + start;
  const size_t count = members_.size() - start;
  SortMembers(members, count, tree_);
  std::vector<uint32_t>& order = tree_.order;
  Reserve(order, count + 1, p);
  const uint32_t order_start = static_cast<uint32_t>(order.size());
  order.push_back(0);
  for (size_t i = 0; i < count; ++i) {
    const bool superseded = i + 1 < count && members[i + 1].prefix == members[i].prefix &&
                            tree_.KeyOf(members[i + 1].index) == tree_.KeyOf(members[i].index);
    if (!superseded) order.push_back(members[i].index);
  }
  order[order_start] = static_cast<uint32_t>(order.size() - order_start - 1);
  members_.resize(start);
  tree_.nodes[index].data = Pack(order_start, static_cast<uint32_t>(tree_.nodes.size()));
}

inline const char* Reader::Parser::ParseLiteral(const char* p, std::string_view word, Kind kind) {
  if (static_cast<size_t>(end_ - p) < word.size() || std::memcmp(p, word.data(), word.size()))
    return Fail(errSyntax);
  AddNode(kind, false, 0);
  return p + word.size();
}

// Takes what ReadNumber found into the tree. A number with few significant digits keeps its
// text, which the writer lays out again without converting back.
struct Reader::Parser::NumberSink {
  Parser& parser;

  const char* Fail(const FixedError& err) { return parser.Fail(err); }
  const char* Text(const char* start, const char* end) {
    const uint32_t size = static_cast<uint32_t>(end - start);
    parser.AddNode(Kind::kNumber, true, Pack(parser.Offset(start), size));
    return end;
  }
  const char* Value(const char* end, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    parser.AddNode(Kind::kNumber, false, bits);
    return end;
  }
};

const char* Reader::Parser::ParseNumber(const char* p) {
  NumberSink sink{*this};
  return ReadNumber(p, end_, sink);
}

// Reads a string whose opening quote is at p. A string without escapes whose bytes are valid
// UTF-8 is its own decoded form and stays in the text; any other goes to the arena decoded.
inline const char* Reader::Parser::ParseString(const char* p, Text& text) {
  const char* const start = ++p;
  uint64_t markup = 0;
  bool ascii = true;
  for (;;) {
    p = SkipPlain(p, end_, markup);
    if (p == end_) return Fail(errSyntax);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      text = {Offset(start), static_cast<uint32_t>(p - start), ascii && markup == 0};
      return p + 1;
    }
    if (c < 0x20) return Fail(errSyntax);
    const size_t n =
        c == '\\' ? 0 : Utf8SequenceLength(std::string_view(p, static_cast<size_t>(end_ - p)));
    if (n == 0) return ParseEscapedString(start, p, text);
    ascii = false;
    p += n;
  }
}

// Continues a string at p, where an escape or an ill-formed byte stands, decoding into the arena.
const char* Reader::Parser::ParseEscapedString(const char* start, const char* p, Text& text) {
  std::string& arena = tree_.arena;
  const size_t arena_start = arena.size();
  p = DecodeString(start, p, end_, arena);
  if (p == nullptr) return Fail(errSyntax);
  text = {static_cast<uint32_t>(tree_.text.size() + arena_start),
          static_cast<uint32_t>(arena.size() - arena_start), false};
  return p;
}

Error Reader::Read(std::string_view text, Tree& tree) {
  tree.Clear();
  members_.clear();
  stack_.clear();
  if (text.size() > kMaxInputSize) return errInputTooLarge;
  tree.text = text;
  if (tree.nodes.capacity() == 0) {
    // A fresh tree starts with room for a typical small text, sparing a run of small growths.
    tree.nodes.reserve(std::min<size_t>(text.size() / 8, 4096) + 16);
    tree.order.reserve(64);
  }
  if (members_.capacity() == 0) {
    members_.reserve(32);
    stack_.reserve(16);
  }
  Error err = Parser(*this, tree).Run();
  if (err) {
    tree.Clear();
    members_.clear();
    stack_.clear();
  }
  return err;
}

}  // namespace platform::json
