#include "platform/json/writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/json/number_format.h"
#include "platform/json/scan.h"
#include "platform/text/hex.h"

namespace platform::json {
namespace {

// Strings up to this size are copied in one fixed-size piece.
constexpr size_t kShortCopy = 16;

}  // namespace

// Writes a tree into a string through a raw cursor: room is made once per token, and
// the string is cut back to the written length at the end. Open containers sit on an explicit
// stack, like the reader's.
class Writer::Printer {
 public:
  Printer(const Tree& tree, std::vector<Frame>& frames, std::string& out, size_t limit)
      : tree_(tree),
        out_(out),
        start_(out.size()),
        limit_(limit),
        cap_(limit > SIZE_MAX - start_ - kNumberRoom ? SIZE_MAX : start_ + limit + kNumberRoom),
        frames_(frames) {}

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

  const Tree& tree_;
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
  std::vector<Frame>& frames_;
};

bool Writer::Printer::Run() {
  frames_.clear();
  // The estimate counts the members of repeated keys, which may make it far too large, so the
  // first reservation is also bounded by the text's size; deep indentation grows past it.
  const size_t bounded = tree_.text.size() * 8 + 65536;
  out_.resize(std::min({start_ + tree_.write_estimate + kNumberRoom, start_ + bounded, cap_}));
  Seek(start_);
  Start(0);
  // One step adds at most a line's indentation and a member, so the check need not be finer.
  while (!frames_.empty() && WithinLimit()) Step();
  const bool ok = WithinLimit();
  out_.resize(ok ? Pos() : start_);
  return ok;
}

// Writes a scalar or an empty container whole, or opens a non-empty one.
inline void Writer::Printer::Start(uint32_t node) {
  const Node& n = tree_.nodes[node];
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
        Commit(FormatShort(tree_.View(Lo(n.data), Hi(n.data)), tree_.BytesFrom(Lo(n.data)), o));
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
      if (tree_.order[Lo(n.data)] == 0) {
        *o++ = '}';
      } else {
        const uint32_t first = Lo(n.data) + 1;
        frames_.push_back({first, first + tree_.order[first - 1], false, false});
      }
      Commit(o);
      return;
  }
}

// Writes the next element or member of the innermost open container, or closes it.
void Writer::Printer::Step() {
  Frame& f = frames_.back();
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
    f.next = tree_.Next(child);
    Start(child);
    return;
  }
  const uint32_t child = tree_.order[f.next++];
  const Node& c = tree_.nodes[child];
  WriteString(c.key, KeySizeOf(c.head), c.head & kPlainKey);
  char* o = Room(2);
  *o++ = ':';
  *o++ = ' ';
  Commit(o);
  Start(child);
}

// Writes `before` (unless 0), a line feed and the indentation of `level`.
inline void Writer::Printer::Newline(size_t level, char before) {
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

inline void Writer::Printer::WriteString(uint32_t offset, uint32_t size, bool plain) {
  const std::string_view s = tree_.View(offset, size);
  if (!plain) return WriteEscaped(s);
  // Most keys and many values are short: they are moved in one fixed-size piece rather than by a
  // call to memcpy. The piece may take bytes after the string, still inside its buffer, and the
  // room asked for covers what it overshoots, which the next token writes over. Asking for up to
  // kShortCopy bytes more than needed cannot refuse a text within the limit: the cap leaves
  // kNumberRoom > kShortCopy bytes beyond it.
  char* o = Room(std::max<size_t>(size, kShortCopy) + 2);
  *o++ = '"';
  if (size <= kShortCopy && tree_.BytesFrom(offset) >= kShortCopy) {
    std::memcpy(o, s.data(), kShortCopy);
  } else {
    std::memcpy(o, s.data(), size);
  }
  o += size;
  *o++ = '"';
  Commit(o);
}

void Writer::Printer::WriteEscaped(std::string_view s) {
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
      if (const std::string_view separator = LineSeparatorEscape(p, end); !separator.empty()) {
        Commit(std::copy_n(separator.data(), separator.size(), Room(separator.size())));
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

void Writer::Printer::WriteEscape(unsigned char c) { Commit(WriteByteEscape(c, Room(6))); }

char* WriteByteEscape(unsigned char c, char* o) {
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
      *o++ = kHexDigits[c >> 4];
      *o++ = kHexDigits[c & 0xF];
  }
  return o;
}

void AppendEscapedString(std::string_view s, std::string& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  out += '"';
  while (p != end) {
    const char* run = p;
    p = SkipUnescaped(p, end);
    out.append(run, p);
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (kEscape[c] == 2) {
      const std::string_view separator = LineSeparatorEscape(p, end);
      out.append(separator.empty() ? std::string_view(p, 1) : separator);
      p += separator.empty() ? 1 : 3;
      continue;
    }
    char escape[6];
    out.append(escape, WriteByteEscape(c, escape));
    ++p;
  }
  out += '"';
}

bool Writer::Write(const Tree& tree, std::string& out, size_t limit) {
  // A fresh writer starts with room for a typical nesting depth, sparing a run of small growths.
  if (frames_.capacity() == 0) frames_.reserve(16);
  return Printer(tree, frames_, out, limit).Run();
}

}  // namespace platform::json
