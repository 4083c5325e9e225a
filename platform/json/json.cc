#include "platform/json/json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::json {

const Error errSyntax = Error::New("invalid JSON syntax");
const Error errTooDeep = Error::New("JSON nesting too deep");
const Error errNumberOutOfRange = Error::New("JSON number out of range");
const Error errInputTooLarge = Error::New("JSON text too large");

namespace {

// Node::head: kind, two flags, key size.
constexpr uint32_t kKindMask = 7;
// The key needs no escaping when written.
constexpr uint32_t kPlainKey = 1u << 3;
// For a string: it needs no escaping when written. For a number: `data` holds its text, which has
// at most kShortDigits significant digits, instead of its bits.
constexpr uint32_t kPlainValue = 1u << 4;
constexpr uint32_t kKeySizeShift = 5;

// A decimal of at most this many significant digits in the normal range of doubles is the
// shortest text that reads back as its double: two such decimals lie at least 1e-15 apart
// relatively, while a double's rounding interval spans at most 2^-52.
constexpr int kShortDigits = 15;

// Objects of up to this many members are sorted by counting places.
constexpr size_t kSmallObject = 16;

// Exponents are read up to this value; longer ones are beyond any double either way.
constexpr int64_t kExponentCap = int64_t{1} << 40;

Kind KindOf(uint32_t head) { return static_cast<Kind>(head & kKindMask); }
uint32_t KeySizeOf(uint32_t head) { return head >> kKeySizeShift; }
bool IsContainer(uint32_t head) {
  return KindOf(head) == Kind::kArray || KindOf(head) == Kind::kObject;
}
uint64_t Pack(uint32_t lo, uint32_t hi) { return uint64_t{hi} << 32 | lo; }
uint32_t Lo(uint64_t data) { return static_cast<uint32_t>(data); }
uint32_t Hi(uint64_t data) { return static_cast<uint32_t>(data >> 32); }

// Loads 8 bytes with the byte at p as the least significant, whatever the machine's byte order, so
// that carries and borrows run in text order.
uint64_t Load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// These flag the high bit of each byte of x that is zero, equal to b, or below n (n <= 128). A
// borrow only starts at a byte that truly matches, so a flag may be false only above a true one:
// the lowest flag is always exact.
uint64_t HasZero(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
uint64_t HasByte(uint64_t x, unsigned char b) { return HasZero(x ^ (kOnes * b)); }
uint64_t HasLess(uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHighs; }

// The position of the lowest flagged byte of a nonzero mask.
size_t FirstFlagged(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

// Flags the bytes that end a run of string bytes standing for themselves: controls, '"', '\\' and
// everything from 0x80.
uint64_t StringStops(uint64_t x) {
  return (x & kHighs) | HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\');
}
// Flags the ASCII bytes that are written escaped although they are read as themselves.
uint64_t Markup(uint64_t x) { return HasByte(x, '<') | HasByte(x, '>') | HasByte(x, '&'); }

bool IsPlain(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
}
bool IsMarkup(char c) { return c == '<' || c == '>' || c == '&'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The number of decimal digits from p on, at most end - p. Eight bytes are judged at a time, which
// spares a branch per digit, whose outcome the number's length makes hard to foresee.
size_t DigitRun(const char* p, const char* end) {
  const char* q = p;
  while (end - q >= 8) {
    const uint64_t x = Load8(q);
    // A digit has 3 in its high nibble and at most 9 in its low one, which adding 6 then leaves
    // within the low nibble; neither test carries into the next byte.
    const uint64_t odd = ((x & ~(kOnes * 0x0F)) ^ (kOnes * 0x30)) |
                         (((x & (kOnes * 0x0F)) + kOnes * 0x06) & (kOnes * 0xF0));
    // Flags the bytes of `odd` that are nonzero, exactly, for adding 0x7F to a byte's low seven
    // bits never carries out of it.
    const uint64_t stops = (((odd & ~kHighs) + ~kHighs) | odd) & kHighs;
    if (stops != 0) return static_cast<size_t>(q - p) + FirstFlagged(stops);
    q += 8;
  }
  while (q != end && IsDigit(*q)) ++q;
  return static_cast<size_t>(q - p);
}

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p, or 0 when the byte at p
// begins none: overlong forms, encoded surrogates, values above U+10FFFF and cut-short sequences
// all give 0.
size_t Utf8Length(const char* s, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const unsigned char b0 = p[0];
  const size_t avail = static_cast<size_t>(end - s);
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
  char b[4];
  size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | cp >> 6);
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | cp >> 12);
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | cp >> 18);
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(b, n);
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

double ReadDouble(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

// Reads one text into a Document. Open containers sit on an explicit stack of node indices, so
// nesting costs heap, not call depth. While open, an array's node counts its elements and an
// object's node remembers where its members start in doc.members_. Each step takes the position
// of what it reads and returns the position after it, or nullptr on failure with failure_ naming
// the error.
//
// The small steps that every value takes are forced inline (and marked so where they are
// declared): called, they cost a good share of the time, and the compiler does not inline them on
// its own.
class Parser {
 public:
  explicit Parser(Document& doc)
      : doc_(doc), base_(doc.text_.data()), end_(base_ + doc.text_.size()) {}

  Error Run();

 private:
  // A string read: where its decoded form lies, and whether it is written without escapes.
  struct Text {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool plain = false;
  };

  const char* Fail(const Error& err) {
    failure_ = &err;
    return nullptr;
  }
  const char* ParseValue(const char* p, bool& opened);
  const char* AfterValue(const char* p, bool& done);
  [[gnu::always_inline]] const char* ParseKey(const char* p);
  [[gnu::always_inline]] const char* ParseString(const char* p, Text& text);
  [[gnu::always_inline]] const char* SkipPlain(const char* p, uint64_t& markup) const;
  const char* ParseEscapedString(const char* start, const char* p, Text& text);
  const char* ParseEscape(const char* p);
  const char* ParseNumber(const char* p);
  [[gnu::always_inline]] const char* ParseLiteral(const char* p, std::string_view word, Kind kind);
  [[gnu::always_inline]] const char* Open(const char* p, Kind kind);
  [[gnu::always_inline]] void CloseArray();
  void CloseObject(const char* p);
  void SortMembers(Document::SortEntry* members, size_t count) const;
  bool Before(const Document::SortEntry& a, const Document::SortEntry& b) const;
  bool BeforeFlat(const Document::SortEntry& a, const Document::SortEntry& b) const;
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
  std::string_view KeyOf(uint32_t index) const {
    const Document::Node& n = doc_.nodes_[index];
    return doc_.View(n.key, KeySizeOf(n.head));
  }

  Document& doc_;
  const char* const base_;
  const char* const end_;
  const Error* failure_ = &errSyntax;
  // The key read for the member value that comes next, and its sort prefix.
  Text key_;
  uint64_t key_prefix_ = 0;
  // Whitespace bytes skipped, which the written text replaces with its own layout.
  size_t skipped_ = 0;
  // Bytes the layout adds: line feeds, indentation, the space after each colon.
  size_t layout_ = 0;
};

Error Parser::Run() {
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
  doc_.write_estimate_ = doc_.text_.size() - skipped_ + layout_;
  return Error();
}

// Reads one value, or just the opening of a non-empty array or object (setting `opened`), whose
// first element or member the next call reads.
const char* Parser::ParseValue(const char* p, bool& opened) {
  if (p == end_) return Fail(errSyntax);
  if (doc_.nodes_.size() == doc_.nodes_.capacity()) Reserve(doc_.nodes_, 1, p);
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
const char* Parser::AfterValue(const char* p, bool& done) {
  for (;;) {
    p = SkipSpace(p);
    if (doc_.stack_.empty()) {
      if (p != end_) return Fail(errSyntax);
      done = true;
      return p;
    }
    if (p == end_) return Fail(errSyntax);
    const bool in_array = KindOf(doc_.nodes_[doc_.stack_.back()].head) == Kind::kArray;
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
inline const char* Parser::ParseKey(const char* p) {
  if (p == end_ || *p != '"') return Fail(errSyntax);
  p = ParseString(p, key_);
  if (p == nullptr) return nullptr;
  key_prefix_ = KeyPrefix(key_);
  p = SkipSpace(p);
  if (p == end_ || *p != ':') return Fail(errSyntax);
  return SkipSpace(p + 1);
}

// The key's first 8 bytes as a big-endian number, zero-padded, which orders most keys without
// looking at them again.
inline uint64_t Parser::KeyPrefix(const Text& key) const {
  const size_t n = std::min<size_t>(key.size, 8);
  uint64_t x = 0;
  if (key.offset + size_t{8} <= doc_.text_.size()) {
    // A key in the text is followed by at least its closing quote, so reading on is safe.
    x = Load8(base_ + key.offset);
    if (n < 8) x &= (uint64_t{1} << (8 * n)) - 1;
  } else {
    const std::string_view s = doc_.View(key.offset, key.size);
    for (size_t i = 0; i < n; ++i) x |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  }
  return __builtin_bswap64(x);
}

inline const char* Parser::Open(const char* p, Kind kind) {
  if (doc_.stack_.size() == kMaxDepth) return Fail(errTooDeep);
  // The closing bracket's line.
  layout_ += 2 * doc_.stack_.size() + 1;
  AddNode(kind, false, 0);
  // Taken after the node itself, which may have become a member of its parent.
  Document::Node& n = doc_.nodes_.back();
  if (kind == Kind::kObject) n.data = Pack(static_cast<uint32_t>(doc_.members_.size()), 0);
  doc_.stack_.push_back(static_cast<uint32_t>(doc_.nodes_.size() - 1));
  return SkipSpace(p + 1);
}

inline void Parser::AddNode(Kind kind, bool plain, uint64_t data) {
  const uint32_t index = static_cast<uint32_t>(doc_.nodes_.size());
  const uint32_t head = static_cast<uint32_t>(kind) | (key_.plain ? kPlainKey : 0) |
                        (plain ? kPlainValue : 0) | key_.size << kKeySizeShift;
  doc_.nodes_.push_back({head, key_.offset, data});
  const size_t depth = doc_.stack_.size();
  if (depth != 0) {
    Document::Node& parent = doc_.nodes_[doc_.stack_.back()];
    if (KindOf(parent.head) == Kind::kArray) {
      ++parent.data;  // the element count sits in the low half
    } else {
      doc_.members_.push_back({key_prefix_, index});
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
void Parser::Reserve(std::vector<T>& v, size_t more, const char* p) const {
  if (v.capacity() - v.size() >= more) return;
  const size_t read = static_cast<size_t>(p - base_) + 1;
  const size_t total = doc_.text_.size() + 1;
  const size_t projected = v.size() * (total / read) + v.size() * (total % read) / read;
  v.reserve(std::max({projected + projected / 8, v.size() + v.size() / 4, v.size() + more}) + 16);
}

inline void Parser::CloseArray() {
  const uint32_t index = doc_.stack_.back();
  doc_.stack_.pop_back();
  Document::Node& n = doc_.nodes_[index];
  n.data = Pack(Lo(n.data), static_cast<uint32_t>(doc_.nodes_.size()));
}

// Settles an object's member order once: ascending by decoded key and, of equal keys, only the
// member read last. Writing (and any later reader of the tree) simply follows it.
void Parser::CloseObject(const char* p) {
  const uint32_t index = doc_.stack_.back();
  doc_.stack_.pop_back();
  const size_t start = Lo(doc_.nodes_[index].data);
  Document::SortEntry* members = doc_.members_.data() + start;
  const size_t count = doc_.members_.size() - start;
  SortMembers(members, count);
  std::vector<uint32_t>& order = doc_.order_;
  Reserve(order, count + 1, p);
  const uint32_t order_start = static_cast<uint32_t>(order.size());
  order.push_back(0);
  for (size_t i = 0; i < count; ++i) {
    const bool superseded = i + 1 < count && members[i + 1].prefix == members[i].prefix &&
                            KeyOf(members[i + 1].index) == KeyOf(members[i].index);
    if (!superseded) order.push_back(members[i].index);
  }
  order[order_start] = static_cast<uint32_t>(order.size() - order_start - 1);
  doc_.members_.resize(start);
  doc_.nodes_[index].data = Pack(order_start, static_cast<uint32_t>(doc_.nodes_.size()));
}

// Key order, and reading order (node order) among equal keys.
bool Parser::Before(const Document::SortEntry& a, const Document::SortEntry& b) const {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const int c = KeyOf(a.index).compare(KeyOf(b.index));
  return c != 0 ? c < 0 : a.index < b.index;
}

// Before, for members that mostly differ in their prefixes, without a branch on the outcome.
bool Parser::BeforeFlat(const Document::SortEntry& a, const Document::SortEntry& b) const {
  if (a.prefix == b.prefix) [[unlikely]]
    return Before(a, b);
  return a.prefix < b.prefix;
}

void Parser::SortMembers(Document::SortEntry* members, size_t count) const {
  if (count <= kSmallObject) {
    // Objects are mostly small, and often already in order, which one pass confirms.
    size_t sorted = 1;
    while (sorted < count && !Before(members[sorted], members[sorted - 1])) ++sorted;
    if (sorted >= count) return;
    // Otherwise each member's place is the number of members that go before it. Counting them
    // all costs more comparisons than insertion sort, but none whose outcome steers a branch, and
    // in objects of shuffled members those mispredicted branches are what insertion sort costs.
    // The order is strict and total (the index settles equal keys), so the places are distinct.
    std::array<Document::SortEntry, kSmallObject> placed;
    for (size_t i = 0; i < count; ++i) {
      size_t place = 0;
      for (size_t j = 0; j < i; ++j) place += BeforeFlat(members[j], members[i]);
      for (size_t j = i + 1; j < count; ++j) place += BeforeFlat(members[j], members[i]);
      placed[place] = members[i];
    }
    std::copy_n(placed.begin(), count, members);
    return;
  }
  auto before = [this](const auto& a, const auto& b) { return Before(a, b); };
  if (!std::is_sorted(members, members + count, before))
    std::sort(members, members + count, before);
}

inline const char* Parser::ParseLiteral(const char* p, std::string_view word, Kind kind) {
  if (static_cast<size_t>(end_ - p) < word.size() || std::memcmp(p, word.data(), word.size()))
    return Fail(errSyntax);
  AddNode(kind, false, 0);
  return p + word.size();
}

// Checks the number grammar itself, then converts. Integers of up to 19 digits convert exactly
// through uint64_t, whose conversion to double rounds to nearest-even; everything else goes to a
// correctly rounded parser that handles any number of digits. A number with few significant
// digits keeps its text, which the writer lays out again without converting back.
const char* Parser::ParseNumber(const char* p) {
  const char* const start = p;
  if (*p == '-') ++p;
  if (p == end_ || !IsDigit(*p)) return Fail(errSyntax);
  const char* const whole = p;
  int digits = 0;  // digits of the integer part, when it is not a lone 0
  if (*p == '0') {
    ++p;
  } else {
    digits = static_cast<int>(DigitRun(p, end_));
    p += digits;
  }
  int significant = digits;  // from the first nonzero digit on
  int leading = 0;           // zeros after the point before the first nonzero digit
  bool fraction = false;
  bool exponent = false;
  // The exponent's value, capped beyond anything the digits (at most kMaxInputSize of them) could
  // make up for.
  int64_t power = 0;
  if (p != end_ && *p == '.') {
    ++p;
    const int run = static_cast<int>(DigitRun(p, end_));
    if (run == 0) return Fail(errSyntax);
    if (significant == 0) {
      while (leading < run && p[leading] == '0') ++leading;
    }
    significant += run - leading;
    p += run;
    fraction = true;
  }
  if (p != end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative_power = p != end_ && *p == '-';
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    if (p == end_ || !IsDigit(*p)) return Fail(errSyntax);
    for (; p != end_ && IsDigit(*p); ++p)
      power = std::min<int64_t>(power * 10 + (*p - '0'), kExponentCap);
    if (negative_power) power = -power;
    exponent = true;
  }
  const uint64_t text = Pack(Offset(start), static_cast<uint32_t>(p - start));
  // A short nonzero decimal whose leading digit stands between 10^-300 and 10^300 is normal and
  // finite, with no need to convert it here.
  const int64_t magnitude = power + (digits > 0 ? digits - 1 : -leading - 1);
  const bool short_decimal =
      significant > 0 && significant <= kShortDigits && magnitude >= -300 && magnitude <= 300;
  const bool integer = !fraction && !exponent;
  if (short_decimal || (integer && digits <= kShortDigits)) {
    AddNode(Kind::kNumber, true, text);
    return p;
  }
  double value = 0;
  if (integer && digits <= 19) {
    uint64_t mantissa = 0;
    for (const char* q = whole; q != p; ++q)
      mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
    value = static_cast<double>(mantissa);
    if (*start == '-') value = -value;
  } else {
    // The standard reader rounds correctly, but reports an underflow like an overflow and then
    // leaves the value untouched; the magnitude tells them apart, and an underflow is a zero of
    // the number's sign.
    const std::from_chars_result r = std::from_chars(start, p, value);
    if (r.ptr != p) return Fail(errSyntax);
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude > 0) return Fail(errNumberOutOfRange);
      value = *start == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      return Fail(errSyntax);
    }
    if (std::isinf(value)) return Fail(errNumberOutOfRange);
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  AddNode(Kind::kNumber, false, bits);
  return p;
}

// Reads a string whose opening quote is at p. A string without escapes whose bytes are valid
// UTF-8 is its own decoded form and stays in the text; any other goes to the arena decoded.
inline const char* Parser::ParseString(const char* p, Text& text) {
  const char* const start = ++p;
  uint64_t markup = 0;
  bool ascii = true;
  for (;;) {
    p = SkipPlain(p, markup);
    if (p == end_) return Fail(errSyntax);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      text = {Offset(start), static_cast<uint32_t>(p - start), ascii && markup == 0};
      return p + 1;
    }
    if (c < 0x20) return Fail(errSyntax);
    const size_t n = c == '\\' ? 0 : Utf8Length(p, end_);
    if (n == 0) return ParseEscapedString(start, p, text);
    ascii = false;
    p += n;
  }
}

// Skips string bytes that stand for themselves and are ASCII, and sets bits in `markup` when
// some of them are written escaped.
inline const char* Parser::SkipPlain(const char* p, uint64_t& markup) const {
#if defined(__SSE2__)
  while (end_ - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed, the bytes from 0x80 fall below 0x20 along with the controls.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    const __m128i mark = _mm_or_si128(
        _mm_cmpeq_epi8(x, _mm_set1_epi8('<')),
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('>')), _mm_cmpeq_epi8(x, _mm_set1_epi8('&'))));
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop));
    const uint32_t marks = static_cast<uint32_t>(_mm_movemask_epi8(mark));
    if (stops != 0) {
      // Only the bytes before the first stop belong to the run.
      markup |= marks & ((stops & (0 - stops)) - 1);
      return p + std::countr_zero(stops);
    }
    markup |= marks;
    p += 16;
  }
#endif
  while (end_ - p >= 8) {
    const uint64_t x = Load8(p);
    const uint64_t stops = StringStops(x);
    if (stops != 0) {
      markup |= Markup(x) & ((stops & (0 - stops)) - 1);
      return p + FirstFlagged(stops);
    }
    markup |= Markup(x);
    p += 8;
  }
  for (; p != end_ && IsPlain(*p); ++p) markup |= IsMarkup(*p);
  return p;
}

// Continues a string at p, where an escape or an ill-formed byte stands, decoding into the arena.
const char* Parser::ParseEscapedString(const char* start, const char* p, Text& text) {
  std::string& arena = doc_.arena_;
  const size_t arena_start = arena.size();
  arena.append(start, static_cast<size_t>(p - start));
  for (;;) {
    const char* run = p;
    uint64_t markup = 0;
    p = SkipPlain(p, markup);
    arena.append(run, static_cast<size_t>(p - run));
    if (p == end_) return Fail(errSyntax);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      text = {static_cast<uint32_t>(doc_.text_.size() + arena_start),
              static_cast<uint32_t>(arena.size() - arena_start), false};
      return p + 1;
    }
    if (c < 0x20) return Fail(errSyntax);
    if (c == '\\') {
      p = ParseEscape(p);
      if (p == nullptr) return nullptr;
      continue;
    }
    const size_t n = Utf8Length(p, end_);
    if (n == 0) {
      // One replacement per byte that begins no well-formed sequence; the next byte is read anew.
      AppendUtf8(kReplacement, arena);
      ++p;
    } else {
      arena.append(p, n);
      p += n;
    }
  }
}

// Decodes the escape whose backslash is at p into the arena.
const char* Parser::ParseEscape(const char* p) {
  ++p;
  if (p == end_) return Fail(errSyntax);
  std::string& arena = doc_.arena_;
  const char c = *p++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      arena.push_back(c);
      return p;
    case 'b':
      arena.push_back('\b');
      return p;
    case 'f':
      arena.push_back('\f');
      return p;
    case 'n':
      arena.push_back('\n');
      return p;
    case 'r':
      arena.push_back('\r');
      return p;
    case 't':
      arena.push_back('\t');
      return p;
    case 'u':
      break;
    default:
      return Fail(errSyntax);
  }
  uint32_t cp = 0;
  if (end_ - p < 4 || !Hex4(p, cp)) return Fail(errSyntax);
  p += 4;
  if (IsHighSurrogate(cp)) {
    // Only a low-surrogate escape straight after completes the pair; anything else is left to be
    // read on its own.
    uint32_t low = 0;
    if (end_ - p >= 6 && p[0] == '\\' && p[1] == 'u' && Hex4(p + 2, low) && IsLowSurrogate(low)) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      cp = kReplacement;
    }
  } else if (IsLowSurrogate(cp)) {
    cp = kReplacement;
  }
  AppendUtf8(cp, arena);
  return p;
}

size_t Document::BytesFrom(uint32_t offset) const {
  return offset < text_.size() ? text_.size() - offset : arena_.size() - (offset - text_.size());
}

std::string_view Document::View(uint32_t offset, uint32_t size) const {
  const char* data =
      offset < text_.size() ? text_.data() + offset : arena_.data() + (offset - text_.size());
  return std::string_view(data, size);
}

void Document::Clear() {
  text_ = {};
  arena_.clear();
  nodes_.clear();
  order_.clear();
  write_estimate_ = 0;
  members_.clear();
  stack_.clear();
}

Error Document::Parse(std::string_view text) {
  Clear();
  if (text.size() > kMaxInputSize) return errInputTooLarge;
  text_ = text;
  if (nodes_.capacity() == 0) {
    // A fresh document starts with room for a typical small text, sparing a run of small growths.
    nodes_.reserve(std::min<size_t>(text.size() / 8, 4096) + 16);
    members_.reserve(32);
    stack_.reserve(16);
    order_.reserve(64);
    frames_.reserve(16);
  }
  Error err = Parser(*this).Run();
  if (err) Clear();
  return err;
}

size_t Document::MemoryUsage() const {
  return arena_.capacity() + nodes_.capacity() * sizeof(Node) +
         order_.capacity() * sizeof(uint32_t) + members_.capacity() * sizeof(SortEntry) +
         stack_.capacity() * sizeof(uint32_t) + frames_.capacity() * sizeof(Frame);
}

Kind Value::kind() const { return KindOf(doc_->nodes_[index_].head); }

double Value::number() const {
  const Document::Node& n = doc_->nodes_[index_];
  if (n.head & kPlainValue) return ReadDouble(doc_->View(Lo(n.data), Hi(n.data)));
  double value;
  std::memcpy(&value, &n.data, sizeof value);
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
    child = IsContainer(n.head) ? Hi(n.data) : child + 1;
  }
  return Value(doc_, child);
}

std::string_view Value::KeyAt(size_t i) const {
  const Document::Node& n = doc_->nodes_[At(i).index_];
  return doc_->View(n.key, KeySizeOf(n.head));
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Room that any written number fits in.
constexpr size_t kNumberRoom = 32;

// Strings up to this size are copied in one fixed-size piece.
constexpr size_t kShortCopy = 16;

// Writes the significant digits d1..dn of a nonzero number d1.d2...dn x 10^exponent, either
// positionally or in exponent form, and returns the end.
char* LayOut(bool negative, const char* digits, int count, int exponent, bool positional, char* o) {
  if (negative) *o++ = '-';
  if (positional) {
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
  *o++ = exponent < 0 ? '-' : '+';
  return std::to_chars(o, o + 4, exponent < 0 ? -exponent : exponent).ptr;
}

// Writes a finite double into o (kNumberRoom bytes) and returns the end.
char* FormatDouble(double value, char* o) {
  if (value == 0) {
    if (std::signbit(value)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  const double magnitude = std::fabs(value);
  // An integer below 2^53 has neighbours at most 1 apart, so its own digits are the shortest.
  if (magnitude < 9007199254740992.0 && value == std::trunc(value)) {
    return std::to_chars(o, o + kNumberRoom, static_cast<int64_t>(value)).ptr;
  }
  // Below 2^53 a non-integer's rounding interval holds no integer, so its shortest digits run
  // past the point, and the library's fixed form then lays them out just as written here. (For
  // whole numbers the fixed form prints all the digits of the exact value instead.)
  if (magnitude >= 1e-6 && magnitude < 9007199254740992.0) {
    return std::to_chars(o, o + kNumberRoom, value, std::chars_format::fixed).ptr;
  }
  // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)dd[d], laid out again.
  char sci[kNumberRoom];
  const char* const sci_end =
      std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
  char digits[20];
  int count = 0;
  const char* q = sci;
  digits[count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) digits[count++] = *q;
  }
  ++q;
  const bool negative_exponent = *q++ == '-';
  int exponent = 0;
  for (; q != sci_end; ++q) exponent = exponent * 10 + (*q - '0');
  if (negative_exponent) exponent = -exponent;
  return LayOut(value < 0, digits, count, exponent, magnitude >= 1e-6 && magnitude < 1e21, o);
}

// Writes a number kept as its text, which has at most kShortDigits significant digits (so they
// are the shortest) and, unless it is an integer, lies in the normal range. `readable` is the
// number of bytes from the text's start to the end of its buffer. The positional range
// can be judged on the decimal itself, since no other decimal this short shares its double.
char* FormatShort(std::string_view text, size_t readable, char* o) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  // Text already in its written form is copied: an integer, or a decimal without exponent whose
  // fraction ends in a nonzero digit and which, below 1, has at most five zeros after the point (a
  // sixth calls for the exponent form). Such a text has at most 24 bytes, and the copy is one
  // fixed-size piece where the text's buffer allows it.
  // Digit runs are scanned up to the end of the buffer, which allows whole words to be judged:
  // no digit directly follows a number read.
  const char* const limit = text.data() + readable;
  const char* const q = p + DigitRun(p, limit);
  bool verbatim = q == end;
  if (!verbatim && *q == '.') {
    const char* const r = q + 1 + DigitRun(q + 1, limit);
    if (r == end && r[-1] != '0') {
      size_t zeros = 0;
      if (*p == '0') {
        while (q[1 + zeros] == '0') ++zeros;
      }
      verbatim = zeros <= 5;
    }
  }
  if (verbatim) {
    std::memcpy(o, text.data(), readable >= kNumberRoom ? kNumberRoom : text.size());
    return o + text.size();
  }
  char digits[kShortDigits];
  int count = 0;
  int whole = 0;    // digits before the point
  int leading = 0;  // zeros before the first significant digit
  auto take = [&](char c) {
    if (count != 0 || c != '0') {
      digits[count++] = c;
    } else {
      ++leading;
    }
  };
  for (; p != end && IsDigit(*p); ++p, ++whole) take(*p);
  if (p != end && *p == '.') {
    for (++p; p != end && IsDigit(*p); ++p) take(*p);
  }
  int64_t exponent = 0;
  if (p != end) {
    ++p;  // e or E
    const bool negative_exponent = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p != end; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), kExponentCap);
    if (negative_exponent) exponent = -exponent;
  }
  while (count > 0 && digits[count - 1] == '0') --count;
  if (count == 0) {
    // Only an integer zero keeps its text.
    if (negative) *o++ = '-';
    *o++ = '0';
    return o;
  }
  // The reader keeps the text only when this lies within 300 of zero.
  const int e10 = static_cast<int>(exponent + whole - leading - 1);
  return LayOut(negative, digits, count, e10, e10 >= -6 && e10 < 21, o);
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

// The first byte from p that kEscape marks, or end.
const char* SkipUnescaped(const char* p, const char* end) {
  while (end - p >= 8) {
    const uint64_t x = Load8(p);
    const uint64_t stops =
        HasLess(x, 0x20) | HasByte(x, '"') | HasByte(x, '\\') | Markup(x) | HasByte(x, 0xE2);
    if (stops != 0) return p + FirstFlagged(stops);
    p += 8;
  }
  while (p != end && !kEscape[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

// Writes a Document's tree into a string through a raw cursor: room is made once per token, and
// the string is cut back to the written length at the end. Open containers sit on an explicit
// stack, like the reader's.
class Printer {
 public:
  Printer(Document& doc, std::string& out, size_t limit)
      : doc_(doc),
        out_(out),
        start_(out.size()),
        limit_(limit),
        cap_(limit > SIZE_MAX - start_ - kNumberRoom ? SIZE_MAX : start_ + limit + kNumberRoom),
        frames_(doc.frames_) {}

  // Writes the tree, or leaves `out` as it was and returns false once it grows beyond the limit.
  bool Run();

 private:
  // Inlined, since every token asks for room and almost always has it.
  [[gnu::always_inline]] char* Room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n) [[unlikely]]
      Grow(n);
    return cur_;
  }
  void Commit(char* end) { cur_ = end; }
  size_t Pos() const { return static_cast<size_t>(cur_ - out_.data()); }
  // Points the cursor at `pos` of the (maybe moved) buffer.
  void Seek(size_t pos) {
    cur_ = out_.data() + pos;
    end_ = out_.data() + out_.size();
  }
  [[gnu::noinline]] void Grow(size_t n) {
    size_t pos = Pos();
    if (pos + n > cap_) {
      // The text is refused, so the rest of the step under way is written over what was written
      // before: the buffer never grows beyond the cap.
      over_ = true;
      pos = start_;
      if (out_.size() - pos >= n) return Seek(pos);
    }
    out_.resize(std::max(std::min(out_.size() + out_.size() / 2, cap_), pos + n));
    Seek(pos);
  }
  bool WithinLimit() const { return !over_ && Pos() - start_ <= limit_; }

  [[gnu::always_inline]] void Start(uint32_t node);
  void Step();
  [[gnu::always_inline]] void Newline(size_t level, char before);
  [[gnu::always_inline]] void WriteString(uint32_t offset, uint32_t size, bool plain);
  void WriteEscaped(std::string_view s);
  void WriteEscape(unsigned char c);

  const Document& doc_;
  std::string& out_;
  const size_t start_;
  // The write position and the end of the buffer, kept as pointers, which spares reloading the
  // string's size and data for every token.
  char* cur_ = nullptr;
  char* end_ = nullptr;
  const size_t limit_;
  // The most that `out_` holds for a text within the limit.
  const size_t cap_;
  bool over_ = false;
  std::vector<Document::Frame>& frames_;
};

bool Printer::Run() {
  frames_.clear();
  // The estimate counts the members of repeated keys, which may make it far too large, so the
  // first reservation is also bounded by the text's size; deep indentation grows past it.
  const size_t bounded = doc_.text_.size() * 8 + 65536;
  out_.resize(std::min({start_ + doc_.write_estimate_ + kNumberRoom, start_ + bounded, cap_}));
  Seek(start_);
  Start(0);
  // One step adds at most a line's indentation and a member, so the check need not be finer.
  while (!frames_.empty() && WithinLimit()) Step();
  const bool ok = WithinLimit();
  out_.resize(ok ? Pos() : start_);
  return ok;
}

// Writes a scalar or an empty container whole, or opens a non-empty one.
inline void Printer::Start(uint32_t node) {
  const Document::Node& n = doc_.nodes_[node];
  char* o = Room(kNumberRoom);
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
    case Kind::kNumber:
      if (n.head & kPlainValue) {
        Commit(FormatShort(doc_.View(Lo(n.data), Hi(n.data)), doc_.BytesFrom(Lo(n.data)), o));
      } else {
        double value;
        std::memcpy(&value, &n.data, sizeof value);
        Commit(FormatDouble(value, o));
      }
      return;
    case Kind::kString:
      WriteString(Lo(n.data), Hi(n.data), n.head & kPlainValue);
      return;
    case Kind::kArray:
      *o++ = '[';
      if (Lo(n.data) == 0) {
        *o++ = ']';
      } else {
        frames_.push_back({node + 1, Hi(n.data), true, false});
      }
      Commit(o);
      return;
    case Kind::kObject:
      *o++ = '{';
      if (doc_.order_[Lo(n.data)] == 0) {
        *o++ = '}';
      } else {
        const uint32_t first = Lo(n.data) + 1;
        frames_.push_back({first, first + doc_.order_[first - 1], false, false});
      }
      Commit(o);
      return;
  }
}

// Writes the next element or member of the innermost open container, or closes it.
void Printer::Step() {
  Document::Frame& f = frames_.back();
  const size_t level = frames_.size();
  if (f.next == f.end) {
    Newline(level - 1, 0);
    *Room(1) = f.is_array ? ']' : '}';
    ++cur_;
    frames_.pop_back();
    return;
  }
  Newline(level, f.started ? ',' : 0);
  f.started = true;
  if (f.is_array) {
    const uint32_t child = f.next;
    const Document::Node& c = doc_.nodes_[child];
    f.next = IsContainer(c.head) ? Hi(c.data) : child + 1;
    Start(child);
    return;
  }
  const uint32_t child = doc_.order_[f.next++];
  const Document::Node& c = doc_.nodes_[child];
  WriteString(c.key, KeySizeOf(c.head), c.head & kPlainKey);
  char* o = Room(2);
  *o++ = ':';
  *o++ = ' ';
  Commit(o);
  Start(child);
}

// Writes `before` (unless 0), a line feed and the indentation of `level`.
inline void Printer::Newline(size_t level, char before) {
  static constexpr char kSpaces[] = "                ";
  const size_t indent = 2 * level;
  // Shallow indentation is copied in one fixed-size piece; the room covers what it overshoots.
  char* o = Room(2 + indent + 16);
  if (before) *o++ = before;
  *o++ = '\n';
  if (indent <= 16) {
    std::memcpy(o, kSpaces, 16);
  } else {
    std::fill_n(o, indent, ' ');
  }
  Commit(o + indent);
}

inline void Printer::WriteString(uint32_t offset, uint32_t size, bool plain) {
  const std::string_view s = doc_.View(offset, size);
  if (!plain) return WriteEscaped(s);
  // Most keys and many values are short: they are moved in one fixed-size piece rather than by a
  // call to memcpy. The piece may take bytes after the string, still inside its buffer, and the
  // room asked for covers what it overshoots, which the next token writes over. Asking for up to
  // kShortCopy bytes more than needed cannot refuse a text within the limit: the cap leaves
  // kNumberRoom > kShortCopy bytes beyond it.
  char* o = Room(std::max<size_t>(size, kShortCopy) + 2);
  *o++ = '"';
  if (size <= kShortCopy && doc_.BytesFrom(offset) >= kShortCopy) {
    std::memcpy(o, s.data(), kShortCopy);
  } else {
    std::memcpy(o, s.data(), size);
  }
  o += size;
  *o++ = '"';
  Commit(o);
}

void Printer::WriteEscaped(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  *Room(1) = '"';
  ++cur_;
  while (p != end) {
    const char* run = p;
    p = SkipUnescaped(p, end);
    const size_t n = static_cast<size_t>(p - run);
    std::memcpy(Room(n), run, n);
    cur_ += n;
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (kEscape[c] == 2) {
      // Only E2 80 A8 and E2 80 A9 (U+2028, U+2029) are escaped; other E2 sequences pass.
      if (end - p >= 3 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9')) {
        Commit(std::copy_n(p[2] == '\xA8' ? "\\u2028" : "\\u2029", 6, Room(6)));
        p += 3;
      } else {
        *Room(1) = *p++;
        ++cur_;
      }
      continue;
    }
    WriteEscape(c);
    ++p;
  }
  *Room(1) = '"';
  ++cur_;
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

void Document::Write(std::string& out) { Printer(*this, out, SIZE_MAX).Run(); }

bool Document::Write(std::string& out, size_t limit) { return Printer(*this, out, limit).Run(); }

void AppendNumber(double value, std::string& out) {
  char buf[kNumberRoom];
  out.append(buf, FormatDouble(value, buf));
}

}  // namespace platform::json
