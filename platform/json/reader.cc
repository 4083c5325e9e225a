#include "platform/json/reader.h"

#include <algorithm>
#include <cstring>

#include "platform/json/json.h"
#include "platform/json/layout.h"
#include "platform/json/number_format.h"
#include "platform/json/number_read.h"
#include "platform/json/parser.h"
#include "platform/json/scan.h"
#include "platform/json/string_decode.h"
#include "platform/json/string_escape.h"
#include "platform/text/utf8.h"

namespace platform::json {

// The text is read in two steps taken in turn, the open arrays and objects waiting on the stack:
// ReadValue where a value must start, then ReadAfterValue once a value is complete, until the
// top-level value is.
Error Reader::Parser::Run() {
  const char* p = base_;
  for (;;) {
    bool opened = false;
    p = ReadValue(p, opened);
    if (p == nullptr) return *failure_;
    if (opened) continue;
    bool done = false;
    p = ReadAfterValue(p, done);
    if (p == nullptr) return *failure_;
    if (done) return Finish(p);
  }
}

// Reads the value that starts at p, whitespace first. A scalar is read whole and so is an empty
// array or object; any other is only opened, which `opened` says, and its first element (for an
// object, after the first key) starts at the position returned. The switch takes the whitespace
// too, since a value is rarely preceded by any and a test ahead of it would cost every value.
inline const char* Reader::Parser::ReadValue(const char* p, bool& opened) {
  for (;;) {
    if (p == end_) return Fail(errSyntax);
    if (node_next_ == node_limit_) GrowNodes(p);
    switch (*p) {
      case '"':
        return ParseStringValue(p);
      case '{':
        p = Open(p, Kind::kObject);
        if (p == nullptr) return nullptr;
        if (p != end_ && *p == '}') {
          CloseObject();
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
      case 't':
        return ParseLiteral(p, Kind::kTrue);
      case 'f':
        return ParseLiteral(p, Kind::kFalse);
      case 'n':
        return ParseLiteral(p, Kind::kNull);
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        p = SkipSpace(p + 1);
        continue;
      default:
        return ParseNumber(p);
    }
  }
}

// Reads what follows a complete value: whitespace, and the closing brackets and commas up to the
// start of the next value (for a member, past its key); or, once the top-level value is complete,
// nothing more, which `done` says. Each container closed settles more of the written size, so the
// limit is looked at on every turn.
inline const char* Reader::Parser::ReadAfterValue(const char* p, bool& done) {
  for (;;) {
    if (settled_.Exceeded()) return Fail(errWrittenTooLarge);
    if (top_ == stack_) {
      done = true;
      return p;
    }
    if (p == end_) return Fail(errSyntax);
    const char c = *p++;
    if (c == ',') return InArray() ? p : ParseKey(p);
    if (c == ']' || c == '}') {
      if ((c == ']') != InArray()) return Fail(errSyntax);
      if (c == ']') {
        CloseArray();
      } else {
        CloseObject();
      }
      continue;
    }
    if (!IsSpace(c)) return Fail(errSyntax);
    p = SkipSpace(p);
  }
}

// After the top-level value only whitespace may follow. The arena ends in padding, so that a
// fixed-size copy of a short piece from it never reads past it.
Error Reader::Parser::Finish(const char* p) {
  if (SkipSpace(p) != end_) return errSyntax;
  tree_.node_count = static_cast<size_t>(node_next_ - nodes_);
  if (!tree_.arena.empty()) tree_.arena.append(kShortCopy, '\0');
  return Error();
}

// Finds the end of the string whose opening quote is at p and how it stands (see StringForm); the
// markup is the raw <, >, &, U+2028 and U+2029 that the written form escapes. Escapes and
// well-formed sequences from 0x80 are stepped over without decoding; the first that the written
// form shows otherwise ends the scan with kOther, leaving the string to DecodeString, which then
// also checks the rest of its grammar.
//
// The ASCII scanner takes 16 bytes a step, so the loop turns only at the bytes that need a look:
// a quote, a backslash, markup, a control or a byte from 0x80.
inline const char* Reader::Parser::ScanString(const char* p, StringForm& form) {
  const char* s = p + 1;
  // What was seen, as StringForm's bits.
  unsigned seen = 0;
  for (;;) {
    s = SkipWritten(s, end_);
    if (s == end_) return Fail(errSyntax);
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c == '"') break;
    if (IsMarkup(c)) {
      seen |= kMarkupSeen;
      ++s;
      continue;
    }
    if (c == '\\') {
      // An escape already in its written form ("\n", "\u003c") is copied like any other byte.
      const size_t n = WrittenEscapeSize(s, end_);
      if (n == 0) {
        form = StringForm::kOther;
        return s;
      }
      seen |= kEscapeSeen;
      s += n;
      continue;
    }
    if (c < 0x20) return Fail(errSyntax);
    // From 0x80: a run of sequences, as text outside ASCII mostly is, is validated here in one go
    // rather than a character per trip through the ASCII scanner.
    do {
      const size_t n = Utf8SequenceLength(std::string_view(s, static_cast<size_t>(end_ - s)));
      if (n == 0) {
        form = StringForm::kOther;
        return s;
      }
      if (n == 3 && IsLineSeparator(s, end_)) seen |= kMarkupSeen;
      s += n;
    } while (s != end_ && static_cast<unsigned char>(*s) >= 0x80);
  }
  form = static_cast<StringForm>(seen);
  return s + 1;
}

// A key that stands in the text is shorter than the text, and so within kMaxKeySize; only a
// decoded key, which can be longer than its text, is measured against it.
static_assert(kMaxInputSize <= kMaxKeySize);

// Reads `"key" :` and the whitespace before it.
inline const char* Reader::Parser::ParseKey(const char* p) {
  if (p != end_ && *p != '"') p = SkipSpace(p);
  if (p == end_ || *p != '"') return Fail(errSyntax);
  StringForm form;
  const char* s = ScanString(p, form);
  if (s == nullptr) return nullptr;
  if (form == StringForm::kPlain) {
    const auto size = static_cast<uint32_t>(s - p - 2);
    key_offset_ = Offset(p + 1);
    // The writer copies a short key, quotes and all, in one fixed-size move from its opening
    // quote, for which that many bytes of the text must be readable.
    const bool short_key = size + 2 <= kShortCopy && ShortCopyReadable(p);
    key_head_ = kPlainKey | (short_key ? kShortKey : 0) | size << kKeySizeShift;
    key_written_ = size + 2;
    // The text after the key may be read for its prefix, its bytes masked off.
    key_prefix_ = KeyPrefix(p + 1, size, static_cast<size_t>(end_ - (p + 1)));
  } else if (form == StringForm::kMarkedUp) {
    // Its own decoded form, so it stays in the text, but not written as it stands: the writer
    // escapes it anew (keys are few next to values, and rarely marked up).
    const std::string_view key(p + 1, static_cast<size_t>(s - p - 2));
    key_offset_ = Offset(p + 1);
    key_head_ = static_cast<uint32_t>(key.size()) << kKeySizeShift;
    key_written_ = WrittenStringSize(key);
    key_prefix_ = KeyPrefix(key);
  } else {
    s = DecodeKey(p, form);
    if (s == nullptr) return nullptr;
  }
  if (s != end_ && *s != ':') s = SkipSpace(s);
  if (s == end_ || *s != ':') return Fail(errSyntax);
  // Whitespace before the value is left to the value's step.
  return s + 1;
}

// A key that is not its own decoded form goes to the arena decoded. `p` is its opening quote.
const char* Reader::Parser::DecodeKey(const char* p, StringForm form) {
  ByteBuffer& arena = tree_.arena;
  const uint32_t offset = ArenaOffset();
  const size_t start = arena.size();
  const char* s = DecodeString(p + 1, p + 1, end_, arena);
  if (s == nullptr) return Fail(errSyntax);
  const std::string_view key(arena.data() + start, arena.size() - start);
  if (key.size() > kMaxKeySize) return Fail(errInputTooLarge);
  key_offset_ = offset;
  key_head_ = static_cast<uint32_t>(key.size()) << kKeySizeShift;
  key_written_ =
      form == StringForm::kWrittenAsRead ? static_cast<uint64_t>(s - p) : WrittenStringSize(key);
  key_prefix_ = KeyPrefix(key);
  return s;
}

// A string value that is its own written form stays in the text, which the writer copies.
inline const char* Reader::Parser::ParseStringValue(const char* p) {
  StringForm form;
  const char* s = ScanString(p, form);
  if (s == nullptr) return nullptr;
  if (form != StringForm::kPlain && form != StringForm::kWrittenAsRead) {
    return RewrittenStringValue(p);
  }
  AddTextSpan(Kind::kString, p, static_cast<uint32_t>(s - p));
  return s;
}

// A string value that is not written as it stands: its written form is made now, in the arena,
// so that the string is decoded once and the writer only copies.
const char* Reader::Parser::RewrittenStringValue(const char* p) {
  ByteBuffer& arena = tree_.arena;
  // Room for the rest of the text as it stands, once: long texts that need rewriting then take
  // one allocation instead of a run of growths, each copying all that came before.
  arena.reserve_more(static_cast<size_t>(end_ - p) + kShortCopy);
  const uint32_t offset = ArenaOffset();
  const size_t start = arena.size();
  const char* s = AppendWrittenString(p + 1, end_, arena);
  if (s == nullptr) return Fail(errSyntax);
  AddArenaSpan(Kind::kString, offset, static_cast<uint32_t>(arena.size() - start));
  return s;
}

// A number evidently in its written form (IsWrittenForm) stays in the text; only the others take
// the exact formatting, which costs many times as much.
inline const char* Reader::Parser::ParseNumber(const char* p) {
  const NumberParts n = ScanNumber(p, end_);
  if (n.end == nullptr) return Fail(errSyntax);
  if (!IsWrittenForm(n)) return ParseFormattedNumber(p, n);
  AddTextSpan(Kind::kNumber, p, static_cast<uint32_t>(n.end - p));
  return n.end;
}

// A number whose text is not (or not evidently) its written form: the written form is made, and
// kept in the arena unless it matches the text after all.
const char* Reader::Parser::ParseFormattedNumber(const char* p, const NumberParts& n) {
  char written[kNumberRoom];
  const NumberForm form = FormatNumber(p, n, written);
  if (form.verbatim) {
    AddTextSpan(Kind::kNumber, p, static_cast<uint32_t>(n.end - p));
    return n.end;
  }
  if (form.end == nullptr) return Fail(errNumberOutOfRange);
  const auto size = static_cast<uint32_t>(form.end - written);
  if (form.in_text || (size == n.end - p && std::memcmp(written, p, size) == 0)) {
    AddTextSpan(Kind::kNumber, p, size);
  } else {
    const uint32_t offset = ArenaOffset();
    tree_.arena.append(written, size);
    AddArenaSpan(Kind::kNumber, offset, size);
  }
  return n.end;
}

inline const char* Reader::Parser::ParseLiteral(const char* p, Kind kind) {
  const std::string_view word = layout::Literal(kind);
  if (static_cast<size_t>(end_ - p) < word.size() || std::memcmp(p, word.data(), word.size()))
    return Fail(errSyntax);
  AddScalar(kind, 0, word.size());
  return p + word.size();
}

// A node for the value that comes next, as a member under the key read for it. The key is used up:
// an array element, which reads none, must find none.
inline Node* Reader::Parser::NewNode(Kind kind, uint64_t data, uint32_t flags) {
  Node* n = node_next_++;
  n->head = static_cast<uint32_t>(kind) | flags | key_head_;
  n->key = key_offset_;
  n->data = data;
  key_head_ = 0;
  key_offset_ = 0;
  return n;
}

// The member entry of node n, whose key it copies so that sorting need not load the node.
inline void Reader::Parser::AddMember(const Node* n, uint64_t line) {
  if (member_next_ == member_limit_) GrowMembers();
  *member_next_++ = {key_prefix_, line, NodeIndex(n), n->key, KeySizeOf(n->head)};
}

// A number or string whose written form is `size` bytes of the text from p. A short one is
// flagged for the writer's fixed-size copy when the text lets that many bytes be read from p.
inline void Reader::Parser::AddTextSpan(Kind kind, const char* p, uint32_t size) {
  const bool short_value = size <= kShortCopy && ShortCopyReadable(p);
  AddScalar(kind, Pack(Offset(p), size), size, short_value ? kShortValue : 0);
}

// The same for a written form in the arena, whose padding makes any short one readable whole.
inline void Reader::Parser::AddArenaSpan(Kind kind, uint32_t offset, uint32_t size) {
  AddScalar(kind, Pack(offset, size), size, size <= kShortCopy ? kShortValue : 0);
}

// Adds a scalar's node and counts its written size, with its line (layout.h), towards its
// container; an object's members are counted once the object closes and its repeated keys are
// known, so only an array's elements settle bytes now.
inline void Reader::Parser::AddScalar(Kind kind, uint64_t data, uint64_t written, uint32_t flags) {
  const Node* n = NewNode(kind, data, flags);
  if (top_ == stack_) {
    tree_.written_size = written;
    settled_.SetWhole(written);
    return;
  }
  OpenContainer& parent = top_[-1];
  if (parent.is_array) {
    const uint64_t line = parent.element_line + written;
    ++parent.count;
    parent.size += line;
    settled_.Add(line);
  } else {
    const uint64_t line = layout::MemberLineFrom(parent.element_line, key_written_) + written;
    AddMember(n, line);
    parent.size += line;
  }
}

// Opens an array or object: its node (completed when it closes), its entry as a member of its
// parent, and its frame on the stack. The deepest nesting is kept for the writer's stack.
inline const char* Reader::Parser::Open(const char* p, Kind kind) {
  const size_t depth = Depth();
  if (depth == kMaxDepth) return Fail(errTooDeep);
  if (top_ == stack_limit_) GrowStack();
  const Node* n = NewNode(kind, 0);
  const uint32_t index = NodeIndex(n);
  if (depth != 0) {
    OpenContainer& parent = top_[-1];
    if (parent.is_array) {
      ++parent.count;
    } else {
      // Completed with the value's own size when it closes.
      AddMember(n, layout::MemberLine(depth, key_written_));
    }
  }
  const auto first_member = static_cast<uint32_t>(member_next_ - members_);
  const auto element_line = static_cast<uint32_t>(layout::ElementLine(depth + 1));
  *top_++ = {0, index, 0, first_member, element_line, kind == Kind::kArray};
  if (kind == Kind::kObject) settled_.ObjectOpened();
  if (depth + 1 > tree_.depth) tree_.depth = depth + 1;
  return SkipSpace(p + 1);
}

Error Reader::Read(std::string_view text, Tree& tree, uint64_t written_limit) {
  tree.Clear();
  if (text.size() > kMaxInputSize) return errInputTooLarge;
  tree.text = text;
  if (tree.nodes.capacity() == 0) {
    // A fresh tree starts with room for a typical small text, sparing a run of small growths.
    tree.nodes.Reserve(std::min<size_t>(text.size() / 8, 4096) + 16, 0);
    tree.order.Reserve(64, 0);
  }
  Error err = Parser(*this, tree, written_limit).Run();
  if (err) tree.Clear();
  return err;
}

void Reader::Release() {
  members_.Release();
  stack_.Release();
  sorter_.Release();
}

}  // namespace platform::json
