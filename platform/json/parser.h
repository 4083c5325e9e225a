// The reader's parser: the state of one text being read and the steps that read it. Internal to
// the reader (reader.cc holds the grammar's steps, containers.cc what opens and closes arrays and
// objects and grows the storage).
#ifndef PLATFORM_JSON_PARSER_H_
#define PLATFORM_JSON_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/error.h"
#include "platform/json/json.h"
#include "platform/json/member_order.h"
#include "platform/json/number_read.h"
#include "platform/json/reader.h"
#include "platform/json/settled_size.h"
#include "platform/json/tree.h"

namespace platform::json {

inline constexpr uint64_t kSpaceBits =
    uint64_t{1} << ' ' | uint64_t{1} << '\t' | uint64_t{1} << '\n' | uint64_t{1} << '\r';

inline bool IsSpace(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((kSpaceBits >> b) & 1) != 0;
}

// How a string stands in the text. Its values are the bits of what the scan saw, so that the scan
// ends with no choice to make.
inline constexpr unsigned kEscapeSeen = 1;
inline constexpr unsigned kMarkupSeen = 2;
enum class StringForm : unsigned {
  // No escapes and no markup: the text is its written and its decoded form.
  kPlain = 0,
  // No markup: the text is its written form; the decoded form resolves escapes.
  kWrittenAsRead = kEscapeSeen,
  // No escapes: the text is its decoded form; the written form escapes markup.
  kMarkedUp = kMarkupSeen,
  // Needs decoding, and writing anew: escapes and markup, or an escape or a byte the written form
  // shows otherwise.
  kOther = kEscapeSeen | kMarkupSeen,
};

// Reads one text into a tree, working out the exact size of its written form on the way. Open
// containers sit on an explicit stack, so nesting costs heap, not call depth. Each step takes the
// position of what it reads and returns the position after it, or nullptr on failure with
// failure_ naming the error.
//
// The storage is filled through raw cursors. They are pointers, which stores of the integers
// being written cannot alias, so the compiler keeps them in registers; the small steps that every
// value takes are forced inline (and marked so where they are declared): called, they cost a good
// share of the time, and the compiler does not inline them on its own.
//
// Sizes: a value at level L (the top-level value has level 0) inside a container takes a line
// feed, 2L spaces, for a member its written key and ": ", the value, and a comma; the last comma
// is dropped and the closing line added when the container closes.
class Reader::Parser {
 public:
  Parser(Reader& reader, Tree& tree, uint64_t written_limit)
      : tree_(tree),
        reader_(reader),
        base_(tree.text.data()),
        end_(base_ + tree.text.size()),
        nodes_(tree.nodes.data()),
        node_next_(nodes_),
        node_limit_(nodes_ + tree.nodes.capacity()),
        members_(reader.members_.data()),
        member_next_(members_),
        member_limit_(members_ + reader.members_.capacity()),
        stack_(reader.stack_.data()),
        top_(stack_),
        stack_limit_(stack_ + reader.stack_.capacity()),
        short_copy_last_(
            tree.text.size() >= kShortCopy ? reinterpret_cast<uintptr_t>(end_ - kShortCopy) : 0),
        settled_(written_limit) {}

  Error Run();

 private:
  const char* Fail(const FixedError& err) {
    failure_ = &err;
    return nullptr;
  }

  const char* SkipSpace(const char* p) const {
    while (p != end_ && IsSpace(*p)) ++p;
    return p;
  }
  // Whether kShortCopy bytes of the text can be read from p.
  bool ShortCopyReadable(const char* p) const {
    return reinterpret_cast<uintptr_t>(p) <= short_copy_last_;
  }
  uint32_t Offset(const char* p) const { return static_cast<uint32_t>(p - base_); }
  uint32_t ArenaOffset() const {
    return static_cast<uint32_t>(tree_.text.size() + tree_.arena.size());
  }
  uint32_t NodeIndex(const Node* n) const { return static_cast<uint32_t>(n - nodes_); }
  size_t Depth() const { return static_cast<size_t>(top_ - stack_); }
  bool InArray() const { return top_[-1].is_array; }

  [[gnu::always_inline]] const char* ReadValue(const char* p, bool& opened);
  [[gnu::always_inline]] const char* ReadAfterValue(const char* p, bool& done);
  Error Finish(const char* p);
  [[gnu::always_inline]] const char* ScanString(const char* p, StringForm& form);
  [[gnu::always_inline]] const char* ParseKey(const char* p);
  [[gnu::always_inline]] const char* ParseStringValue(const char* p);
  const char* DecodeKey(const char* p, StringForm form);
  const char* RewrittenStringValue(const char* p);
  [[gnu::always_inline]] const char* ParseNumber(const char* p);
  const char* ParseFormattedNumber(const char* p, const NumberParts& n);
  [[gnu::always_inline]] const char* ParseLiteral(const char* p, Kind kind);
  [[gnu::always_inline]] const char* Open(const char* p, Kind kind);
  [[gnu::always_inline]] void AddScalar(Kind kind, uint64_t data, uint64_t written,
                                        uint32_t flags = 0);
  [[gnu::always_inline]] void AddTextSpan(Kind kind, const char* p, uint32_t size);
  [[gnu::always_inline]] void AddArenaSpan(Kind kind, uint32_t offset, uint32_t size);
  [[gnu::always_inline]] Node* NewNode(Kind kind, uint64_t data, uint32_t flags = 0);
  [[gnu::always_inline]] void AddMember(const Node* n, uint64_t line);
  void CloseArray();
  void CloseObject();
  void Closed(uint64_t written, uint64_t unsettled);

  void GrowNodes(const char* p);
  void GrowMembers();
  void GrowStack();
  size_t ProjectedCapacity(size_t used, const char* p) const;

  Tree& tree_;
  Reader& reader_;
  const char* const base_;
  const char* const end_;
  const FixedError* failure_ = &errSyntax;

  Node* nodes_;
  Node* node_next_;
  Node* node_limit_;
  MemberEntry* members_;
  MemberEntry* member_next_;
  MemberEntry* member_limit_;
  OpenContainer* stack_;
  OpenContainer* top_;  // one past the innermost open container
  OpenContainer* stack_limit_;
  // The last position from which kShortCopy bytes of the text are readable, 0 when none is.
  const uintptr_t short_copy_last_;

  SettledSize settled_;

  // The key read for the member value that comes next: its offset, its part of the node's head,
  // its sort prefix and its written size.
  uint32_t key_offset_ = 0;
  uint32_t key_head_ = 0;
  uint64_t key_prefix_ = 0;
  uint64_t key_written_ = 0;
};

}  // namespace platform::json

#endif  // PLATFORM_JSON_PARSER_H_
