#include "platform/json.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::json {

const Error errSyntax = Error::New("invalid JSON syntax");
const Error errTooDeep = Error::New("JSON nesting too deep");
const Error errNumberOutOfRange = Error::New("JSON number out of range");
const Error errInputTooLarge = Error::New("JSON text too large");

namespace {

constexpr uint32_t kKindBits = 3;
constexpr uint32_t kKindMask = (1u << kKindBits) - 1;

Kind KindOf(uint32_t head) { return static_cast<Kind>(head & kKindMask); }
uint32_t KeySizeOf(uint32_t head) { return head >> kKindBits; }
uint64_t Pack(uint32_t lo, uint32_t hi) { return uint64_t{hi} << 32 | lo; }
uint32_t Lo(uint64_t data) { return static_cast<uint32_t>(data); }
uint32_t Hi(uint64_t data) { return static_cast<uint32_t>(data >> 32); }

uint64_t Load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Nonzero when some byte of x is zero. Borrows only start at a zero byte, so there are no false
// alarms when no byte is zero.
uint64_t HasZero(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
uint64_t HasByte(uint64_t x, unsigned char b) { return HasZero(x ^ (kOnes * b)); }
// Nonzero when some byte of x is below n (n <= 128).
uint64_t HasLess(uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHighs; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p, or 0 when the byte at p
// begins none: overlong forms, encoded surrogates, values above U+10FFFF and cut-short sequences
// all give 0.
size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  const size_t avail = static_cast<size_t>(end - p);
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return avail >= 2 && IsContinuation(p[1]) ? 2 : 0;
  if (b0 < 0xF0) {
    if (avail < 3) return 0;
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && IsContinuation(p[2]) ? 3 : 0;
  }
  if (b0 < 0xF5) {
    if (avail < 4) return 0;
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && IsContinuation(p[2]) && IsContinuation(p[3]) ? 4 : 0;
  }
  return 0;
}

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | cp >> 12),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {
        static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads four hexadecimal digits at p (the caller has checked that four bytes exist).
bool Hex4(const char* p, uint32_t& cp) {
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0) return false;
    cp = cp << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

bool IsHighSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(uint32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// Reads one text into a Document. Open containers sit on an explicit stack of node indices, so
// nesting costs heap, not call depth. While open, an array's node counts its elements and an
// object's node remembers where its members start in doc.members_.
class Parser {
 public:
  explicit Parser(Document& doc)
      : doc_(doc), base_(doc.text_.data()), p_(base_), end_(base_ + doc.text_.size()) {}

  Error Run();

 private:
  Error ParseValue(bool& opened);
  Error AfterValue(bool& done);
  Error ParseKey();
  Error ParseString(uint32_t& offset, uint32_t& size);
  Error ParseEscapedString(const char* start, uint32_t& offset, uint32_t& size);
  Error ParseEscape();
  Error ParseNumber();
  Error ParseLiteral(std::string_view word, Kind kind);
  Error Open(Kind kind);
  void CloseArray();
  void CloseObject();
  void AddNode(Kind kind, uint64_t data);
  bool KeysAscending(const uint32_t* members, size_t count) const;

  void SkipSpace() {
    const char* start = p_;
    while (p_ != end_ && IsSpace(*p_)) ++p_;
    skipped_ += static_cast<size_t>(p_ - start);
  }
  uint32_t Offset(const char* p) const { return static_cast<uint32_t>(p - base_); }
  std::string_view KeyOf(uint32_t index) const {
    const Document::Node& n = doc_.nodes_[index];
    return doc_.View(n.key, KeySizeOf(n.head));
  }

  Document& doc_;
  const char* const base_;
  const char* p_;
  const char* const end_;
  // The key read for the member value that comes next.
  uint32_t key_offset_ = 0;
  uint32_t key_size_ = 0;
  // Whitespace bytes skipped, which the written text replaces with its own layout.
  size_t skipped_ = 0;
  // Bytes the layout adds: line feeds, indentation, the space after each colon.
  size_t layout_ = 0;
};

Error Parser::Run() {
  SkipSpace();
  for (;;) {
    bool opened = false;
    if (Error err = ParseValue(opened)) return err;
    if (opened) continue;
    bool done = false;
    if (Error err = AfterValue(done)) return err;
    if (done) break;
  }
  doc_.write_estimate_ = doc_.text_.size() - skipped_ + layout_;
  return Error();
}

// Reads one value, or just the opening of a non-empty array or object (setting `opened`), whose
// first element or member the next call reads.
Error Parser::ParseValue(bool& opened) {
  if (p_ == end_) return errSyntax;
  switch (*p_) {
    case '{':
      if (Error err = Open(Kind::kObject)) return err;
      if (p_ != end_ && *p_ == '}') {
        ++p_;
        CloseObject();
        return Error();
      }
      opened = true;
      return ParseKey();
    case '[':
      if (Error err = Open(Kind::kArray)) return err;
      if (p_ != end_ && *p_ == ']') {
        ++p_;
        CloseArray();
      } else {
        opened = true;
      }
      return Error();
    case '"': {
      uint32_t offset = 0;
      uint32_t size = 0;
      if (Error err = ParseString(offset, size)) return err;
      AddNode(Kind::kString, Pack(offset, size));
      return Error();
    }
    case 't':
      return ParseLiteral("true", Kind::kTrue);
    case 'f':
      return ParseLiteral("false", Kind::kFalse);
    case 'n':
      return ParseLiteral("null", Kind::kNull);
    default:
      return ParseNumber();
  }
}

// Consumes what follows a complete value: separators, closing brackets and the key of the next
// member. Sets `done` when the top-level value is complete and only whitespace follows.
Error Parser::AfterValue(bool& done) {
  for (;;) {
    SkipSpace();
    if (doc_.stack_.empty()) {
      if (p_ != end_) return errSyntax;
      done = true;
      return Error();
    }
    if (p_ == end_) return errSyntax;
    const bool in_array = KindOf(doc_.nodes_[doc_.stack_.back()].head) == Kind::kArray;
    const char c = *p_++;
    if (c == ',') {
      SkipSpace();
      return in_array ? Error() : ParseKey();
    }
    if (in_array && c == ']') {
      CloseArray();
    } else if (!in_array && c == '}') {
      CloseObject();
    } else {
      return errSyntax;
    }
  }
}

// Reads `"key" :` and the whitespace after it.
Error Parser::ParseKey() {
  if (p_ == end_ || *p_ != '"') return errSyntax;
  if (Error err = ParseString(key_offset_, key_size_)) return err;
  SkipSpace();
  if (p_ == end_ || *p_ != ':') return errSyntax;
  ++p_;
  SkipSpace();
  return Error();
}

Error Parser::Open(Kind kind) {
  if (doc_.stack_.size() == kMaxDepth) return errTooDeep;
  // The closing bracket's line.
  layout_ += 2 * doc_.stack_.size() + 1;
  AddNode(kind, 0);
  // Added after the node itself, which may have become a member of its parent.
  Document::Node& n = doc_.nodes_.back();
  if (kind == Kind::kObject) n.data = Pack(static_cast<uint32_t>(doc_.members_.size()), 0);
  doc_.stack_.push_back(static_cast<uint32_t>(doc_.nodes_.size() - 1));
  ++p_;
  SkipSpace();
  return Error();
}

void Parser::AddNode(Kind kind, uint64_t data) {
  const uint32_t index = static_cast<uint32_t>(doc_.nodes_.size());
  doc_.nodes_.push_back({static_cast<uint32_t>(kind) | key_size_ << kKindBits, key_offset_, data});
  const size_t depth = doc_.stack_.size();
  if (depth != 0) {
    Document::Node& parent = doc_.nodes_[doc_.stack_.back()];
    if (KindOf(parent.head) == Kind::kArray) {
      ++parent.data;  // the element count sits in the low half
    } else {
      doc_.members_.push_back(index);
      layout_ += 1;  // the space after the colon
    }
    // The comma, line feed and indentation before the value.
    layout_ += 2 * depth + 2;
  }
  key_offset_ = 0;
  key_size_ = 0;
}

void Parser::CloseArray() {
  const uint32_t index = doc_.stack_.back();
  doc_.stack_.pop_back();
  Document::Node& n = doc_.nodes_[index];
  n.data = Pack(Lo(n.data), static_cast<uint32_t>(doc_.nodes_.size()));
}

bool Parser::KeysAscending(const uint32_t* members, size_t count) const {
  for (size_t i = 1; i < count; ++i) {
    if (!(KeyOf(members[i - 1]) < KeyOf(members[i]))) return false;
  }
  return true;
}

// Settles an object's member order once: ascending by decoded key and, among equal keys, only the
// member read last. Already-sorted objects, the common case, skip the sort.
void Parser::CloseObject() {
  const uint32_t index = doc_.stack_.back();
  doc_.stack_.pop_back();
  Document::Node& n = doc_.nodes_[index];
  const size_t start = Lo(n.data);
  const uint32_t* members = doc_.members_.data() + start;
  const size_t count = doc_.members_.size() - start;
  std::vector<uint32_t>& order = doc_.order_;
  const uint32_t order_start = static_cast<uint32_t>(order.size());
  order.push_back(0);
  if (KeysAscending(members, count)) {
    order.insert(order.end(), members, members + count);
  } else {
    auto& sort = doc_.sort_;
    sort.clear();
    for (size_t i = 0; i < count; ++i) sort.emplace_back(KeyOf(members[i]), members[i]);
    std::sort(sort.begin(), sort.end());
    for (size_t i = 0; i < count; ++i) {
      if (i + 1 < count && sort[i + 1].first == sort[i].first) continue;
      order.push_back(sort[i].second);
    }
  }
  order[order_start] = static_cast<uint32_t>(order.size() - order_start - 1);
  doc_.members_.resize(start);
  n.data = Pack(order_start, static_cast<uint32_t>(doc_.nodes_.size()));
}

Error Parser::ParseLiteral(std::string_view word, Kind kind) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()))
    return errSyntax;
  p_ += word.size();
  AddNode(kind, 0);
  return Error();
}

// Checks the number grammar itself, then converts. Integers of up to 19 digits convert exactly
// through uint64_t, whose conversion to double rounds to nearest-even; everything else goes to a
// correctly rounded parser that handles any number of digits.
Error Parser::ParseNumber() {
  const char* start = p_;
  if (*p_ == '-') ++p_;
  if (p_ == end_ || !IsDigit(*p_)) return errSyntax;
  uint64_t mantissa = 0;
  int digits = 0;
  if (*p_ == '0') {
    ++p_;
  } else {
    for (; p_ != end_ && IsDigit(*p_); ++p_, ++digits) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p_ - '0');
    }
  }
  bool plain = digits <= 19;
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return errSyntax;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
    plain = false;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return errSyntax;
    while (p_ != end_ && IsDigit(*p_)) ++p_;
    plain = false;
  }
  double value = 0;
  if (plain) {
    value = static_cast<double>(mantissa);
    if (*start == '-') value = -value;
  } else {
    // Out-of-range results come back as infinity or as zero of the right sign.
    const fast_float::from_chars_result r = fast_float::from_chars(start, p_, value);
    if (r.ec != std::errc() || r.ptr != p_) return errSyntax;
    if (std::isinf(value)) return errNumberOutOfRange;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  AddNode(Kind::kNumber, bits);
  return Error();
}

// Reads a string whose opening quote is at p_. A string without escapes whose bytes are valid
// UTF-8 is its own decoded form and stays in the text; any other goes to the arena decoded.
Error Parser::ParseString(uint32_t& offset, uint32_t& size) {
  const char* start = ++p_;
  for (;;) {
    while (end_ - p_ >= 8) {
      const uint64_t x = Load8(p_);
      if ((x & kHighs) | HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\')) break;
      p_ += 8;
    }
    if (p_ == end_) return errSyntax;
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      offset = Offset(start);
      size = static_cast<uint32_t>(p_ - start);
      ++p_;
      return Error();
    }
    if (c < 0x20) return errSyntax;
    if (c >= 0x80) {
      const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(p_),
                                  reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return ParseEscapedString(start, offset, size);
      p_ += n;
    } else if (c == '\\') {
      return ParseEscapedString(start, offset, size);
    } else {
      ++p_;
    }
  }
}

// Continues a string at p_, where an escape or an ill-formed byte stands, decoding into the arena.
Error Parser::ParseEscapedString(const char* start, uint32_t& offset, uint32_t& size) {
  std::string& arena = doc_.arena_;
  const size_t arena_start = arena.size();
  arena.append(start, static_cast<size_t>(p_ - start));
  for (;;) {
    const char* run = p_;
    while (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x20 &&
           static_cast<unsigned char>(*p_) < 0x80 && *p_ != '"' && *p_ != '\\') {
      ++p_;
    }
    arena.append(run, static_cast<size_t>(p_ - run));
    if (p_ == end_) return errSyntax;
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      offset = static_cast<uint32_t>(doc_.text_.size() + arena_start);
      size = static_cast<uint32_t>(arena.size() - arena_start);
      return Error();
    }
    if (c < 0x20) return errSyntax;
    if (c == '\\') {
      if (Error err = ParseEscape()) return err;
      continue;
    }
    const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(p_),
                                reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) {
      // One replacement per byte that begins no well-formed sequence; the next byte is read anew.
      AppendUtf8(kReplacement, arena);
      ++p_;
    } else {
      arena.append(p_, n);
      p_ += n;
    }
  }
}

// Decodes the escape whose backslash is at p_ into the arena.
Error Parser::ParseEscape() {
  ++p_;
  if (p_ == end_) return errSyntax;
  std::string& arena = doc_.arena_;
  const char c = *p_++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      arena.push_back(c);
      return Error();
    case 'b':
      arena.push_back('\b');
      return Error();
    case 'f':
      arena.push_back('\f');
      return Error();
    case 'n':
      arena.push_back('\n');
      return Error();
    case 'r':
      arena.push_back('\r');
      return Error();
    case 't':
      arena.push_back('\t');
      return Error();
    case 'u':
      break;
    default:
      return errSyntax;
  }
  uint32_t cp = 0;
  if (end_ - p_ < 4 || !Hex4(p_, cp)) return errSyntax;
  p_ += 4;
  if (IsHighSurrogate(cp)) {
    // Only a low-surrogate escape straight after completes the pair; anything else is left to be
    // read on its own.
    uint32_t low = 0;
    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && Hex4(p_ + 2, low) &&
        IsLowSurrogate(low)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p_ += 6;
    } else {
      cp = kReplacement;
    }
  } else if (IsLowSurrogate(cp)) {
    cp = kReplacement;
  }
  AppendUtf8(cp, arena);
  return Error();
}

std::string_view Document::View(uint32_t offset, uint32_t size) const {
  if (offset < text_.size()) return text_.substr(offset, size);
  return std::string_view(arena_).substr(offset - text_.size(), size);
}

void Document::Clear() {
  text_ = {};
  arena_.clear();
  nodes_.clear();
  order_.clear();
  write_estimate_ = 0;
  members_.clear();
  sort_.clear();
  stack_.clear();
}

Error Document::Parse(std::string_view text) {
  Clear();
  if (text.size() > kMaxInputSize) return errInputTooLarge;
  text_ = text;
  Error err = Parser(*this).Run();
  if (err) Clear();
  return err;
}

size_t Document::MemoryUsage() const {
  return arena_.capacity() + nodes_.capacity() * sizeof(Node) +
         order_.capacity() * sizeof(uint32_t) + members_.capacity() * sizeof(uint32_t) +
         sort_.capacity() * sizeof(sort_[0]) + stack_.capacity() * sizeof(uint32_t);
}

Kind Value::kind() const { return KindOf(doc_->nodes_[index_].head); }

double Value::number() const {
  double value;
  std::memcpy(&value, &doc_->nodes_[index_].data, sizeof value);
  return value;
}

std::string_view Value::string() const {
  const uint64_t data = doc_->nodes_[index_].data;
  return doc_->View(Lo(data), Hi(data));
}

size_t Value::size() const {
  const uint64_t data = doc_->nodes_[index_].data;
  return kind() == Kind::kArray ? Lo(data) : doc_->order_[Lo(data)];
}

Value Value::At(size_t i) const {
  const uint64_t data = doc_->nodes_[index_].data;
  if (kind() == Kind::kObject) return Value(doc_, doc_->order_[Lo(data) + 1 + i]);
  uint32_t child = index_ + 1;
  for (; i > 0; --i) {
    const Document::Node& n = doc_->nodes_[child];
    const Kind k = KindOf(n.head);
    child = k == Kind::kArray || k == Kind::kObject ? Hi(n.data) : child + 1;
  }
  return Value(doc_, child);
}

std::string_view Value::KeyAt(size_t i) const {
  const Document::Node& n = doc_->nodes_[At(i).index_];
  return doc_->View(n.key, KeySizeOf(n.head));
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes a finite number into buf, which has room for 32 bytes, and returns the end.
char* FormatNumber(double value, char* buf) {
  char* o = buf;
  if (value == 0) {
    if (std::signbit(value)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  const double magnitude = std::fabs(value);
  // An integer below 2^53 has neighbours at most 1 apart, so its own digits are the shortest.
  if (magnitude < 9007199254740992.0 && value == std::trunc(value)) {
    return std::to_chars(o, buf + 32, static_cast<int64_t>(value)).ptr;
  }
  // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)dd[d], laid out again below.
  char sci[32];
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* q = sci;
  if (*q == '-') *o++ = *q++;
  char digits[20];
  int count = 0;
  digits[count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) digits[count++] = *q;
  }
  ++q;
  const bool negative_exponent = *q++ == '-';
  int exponent = 0;
  for (; q != sci_end; ++q) exponent = exponent * 10 + (*q - '0');
  if (negative_exponent) exponent = -exponent;

  if (magnitude >= 1e-6 && magnitude < 1e21) {
    if (exponent < 0) {
      *o++ = '0';
      *o++ = '.';
      o = std::fill_n(o, -exponent - 1, '0');
      return std::copy_n(digits, count, o);
    }
    const int whole = exponent + 1;
    if (count <= whole) {
      o = std::copy_n(digits, count, o);
      return std::fill_n(o, whole - count, '0');
    }
    o = std::copy_n(digits, whole, o);
    *o++ = '.';
    return std::copy_n(digits + whole, count - whole, o);
  }
  *o++ = digits[0];
  if (count > 1) {
    *o++ = '.';
    o = std::copy_n(digits + 1, count - 1, o);
  }
  *o++ = 'e';
  *o++ = negative_exponent ? '-' : '+';
  return std::to_chars(o, buf + 32, negative_exponent ? -exponent : exponent).ptr;
}

// Which bytes a written string cannot carry as they are: 1 for those escaped outright, 2 for the
// lead byte of U+2028 and U+2029.
constexpr std::array<unsigned char, 256> MakeEscapeTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  t[0xE2] = 2;
  return t;
}
constexpr std::array<unsigned char, 256> kEscape = MakeEscapeTable();

bool NeedsEscape8(uint64_t x) {
  return (HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\') | HasByte(x, '<') |
          HasByte(x, '>') | HasByte(x, '&') | HasByte(x, 0xE2)) != 0;
}

}  // namespace

// Writes a Document's tree into a string through a raw cursor: room is made once per token, and
// the string is cut back to the written length at the end. Open containers sit on an explicit
// stack, like the reader's.
class Printer {
 public:
  Printer(const Document& doc, std::string& out) : doc_(doc), out_(out), pos_(out.size()) {}

  void Run();

 private:
  struct Frame {
    uint32_t node;
    uint32_t next;  // an array's next element node, or an object's next position in order_
  };

  char* Room(size_t n) {
    if (out_.size() - pos_ < n) Grow(n);
    return out_.data() + pos_;
  }
  void Commit(char* end) { pos_ = static_cast<size_t>(end - out_.data()); }
  void Grow(size_t n) { out_.resize(std::max(out_.size() + out_.size() / 2, pos_ + n)); }

  void Start(uint32_t node);
  void Step();
  void Newline(size_t level, char before);
  void WriteString(std::string_view s);
  void WriteEscape(unsigned char c);

  const Document& doc_;
  std::string& out_;
  size_t pos_;
  std::vector<Frame> frames_;
};

void Printer::Run() {
  out_.resize(pos_ + doc_.write_estimate_ + 32);
  Start(0);
  while (!frames_.empty()) Step();
  out_.resize(pos_);
}

// Writes a scalar or an empty container whole, or opens a non-empty one.
void Printer::Start(uint32_t node) {
  const Document::Node& n = doc_.nodes_[node];
  char* o = Room(32);
  switch (KindOf(n.head)) {
    case Kind::kNull:
      Commit(std::copy_n("null", 4, o));
      return;
    case Kind::kFalse:
      Commit(std::copy_n("false", 5, o));
      return;
    case Kind::kTrue:
      Commit(std::copy_n("true", 4, o));
      return;
    case Kind::kNumber: {
      double value;
      std::memcpy(&value, &n.data, sizeof value);
      Commit(FormatNumber(value, o));
      return;
    }
    case Kind::kString:
      WriteString(doc_.View(Lo(n.data), Hi(n.data)));
      return;
    case Kind::kArray:
      *o++ = '[';
      if (Lo(n.data) == 0) {
        *o++ = ']';
      } else {
        frames_.push_back({node, node + 1});
      }
      Commit(o);
      return;
    case Kind::kObject:
      *o++ = '{';
      if (doc_.order_[Lo(n.data)] == 0) {
        *o++ = '}';
      } else {
        frames_.push_back({node, Lo(n.data) + 1});
      }
      Commit(o);
      return;
  }
}

// Writes the next element or member of the innermost open container, or closes it.
void Printer::Step() {
  Frame& f = frames_.back();
  const Document::Node& n = doc_.nodes_[f.node];
  const size_t level = frames_.size();
  if (KindOf(n.head) == Kind::kArray) {
    const uint32_t end = Hi(n.data);
    if (f.next == end) {
      Newline(level - 1, 0);
      *Room(1) = ']';
      ++pos_;
      frames_.pop_back();
      return;
    }
    const uint32_t child = f.next;
    const Document::Node& c = doc_.nodes_[child];
    const Kind k = KindOf(c.head);
    f.next = k == Kind::kArray || k == Kind::kObject ? Hi(c.data) : child + 1;
    Newline(level, child == f.node + 1 ? 0 : ',');
    Start(child);
    return;
  }
  const uint32_t first = Lo(n.data) + 1;
  const uint32_t end = first + doc_.order_[first - 1];
  if (f.next == end) {
    Newline(level - 1, 0);
    *Room(1) = '}';
    ++pos_;
    frames_.pop_back();
    return;
  }
  const bool is_first = f.next == first;
  const uint32_t child = doc_.order_[f.next++];
  const Document::Node& c = doc_.nodes_[child];
  Newline(level, is_first ? 0 : ',');
  WriteString(doc_.View(c.key, KeySizeOf(c.head)));
  char* o = Room(2);
  *o++ = ':';
  *o++ = ' ';
  Commit(o);
  Start(child);
}

// Writes `before` (unless 0), a line feed and the indentation of `level`.
void Printer::Newline(size_t level, char before) {
  char* o = Room(2 + 2 * level);
  if (before) *o++ = before;
  *o++ = '\n';
  Commit(std::fill_n(o, 2 * level, ' '));
}

void Printer::WriteString(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  *Room(1) = '"';
  ++pos_;
  while (p != end) {
    const char* run = p;
    while (end - p >= 8 && !NeedsEscape8(Load8(p))) p += 8;
    while (p != end && !kEscape[static_cast<unsigned char>(*p)]) ++p;
    const size_t n = static_cast<size_t>(p - run);
    std::memcpy(Room(n), run, n);
    pos_ += n;
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (kEscape[c] == 2) {
      // Only E2 80 A8 and E2 80 A9 (U+2028, U+2029) are escaped; other E2 sequences pass.
      if (end - p >= 3 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9')) {
        Commit(std::copy_n(p[2] == '\xA8' ? "\\u2028" : "\\u2029", 6, Room(6)));
        p += 3;
      } else {
        *Room(1) = *p++;
        ++pos_;
      }
      continue;
    }
    WriteEscape(c);
    ++p;
  }
  *Room(1) = '"';
  ++pos_;
}

void Printer::WriteEscape(unsigned char c) {
  char* o = Room(6);
  *o++ = '\\';
  switch (c) {
    case '"':
    case '\\':
      *o++ = static_cast<char>(c);
      break;
    case '\b':
      *o++ = 'b';
      break;
    case '\t':
      *o++ = 't';
      break;
    case '\n':
      *o++ = 'n';
      break;
    case '\f':
      *o++ = 'f';
      break;
    case '\r':
      *o++ = 'r';
      break;
    default:
      *o++ = 'u';
      *o++ = '0';
      *o++ = '0';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 0xF];
  }
  Commit(o);
}

void Document::Write(std::string& out) const { Printer(*this, out).Run(); }

void AppendNumber(double value, std::string& out) {
  char buf[32];
  out.append(buf, FormatNumber(value, buf));
}

}  // namespace platform::json
