#include "platform/json/writer.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/json/json.h"
#include "platform/json/layout.h"
#include "platform/json/short_copy.h"
#include "platform/json/string_escape.h"

namespace platform::json {
namespace {

// Pieces up to kShortCopy bytes are moved in one fixed-size copy rather than by a call to memcpy.
static_assert(kShortCopy < kWriteSlack);

// Objects with more members than this have their members fetched ahead while they are written.
constexpr uint32_t kLargeObject = 64;

// A comma, a line feed and the spaces of the deepest indentation: every separator (a comma and
// the line start of an element, or the line start alone before a first element or a closing
// bracket) is a piece of it, and its tail leaves room for a fixed-size copy of the longest one.
constexpr size_t kSeparatorsSize = 1 + layout::LineStart(kMaxDepth) + kShortCopy;
constexpr std::array<char, kSeparatorsSize> MakeSeparators() {
  std::array<char, kSeparatorsSize> t{};
  t[0] = layout::kComma;
  t[1] = layout::kLineFeed;
  for (size_t i = 2; i < t.size(); ++i) t[i] = ' ';
  return t;
}
constexpr std::array<char, kSeparatorsSize> kSeparators = MakeSeparators();

// Copies `size` bytes from `src`, of which `readable` may be read. The fixed-size copy may take
// bytes after the piece and store past it; the next piece, or the caller's slack, covers that.
[[gnu::always_inline]] inline char* Copy(char* o, const char* src, size_t size, size_t readable) {
  if (size <= kShortCopy && readable >= kShortCopy) {
    std::memcpy(o, src, kShortCopy);
  } else {
    CopyBytes(o, src, size);
  }
  return o + size;
}

// Writes the line start of `level`, after a comma unless `first`: layout::ElementLine(level)
// bytes, or one fewer.
[[gnu::always_inline]] inline char* Separate(char* o, size_t level, bool first) {
  const size_t size = layout::ElementLine(level) - first;
  return Copy(o, kSeparators.data() + first, size, kSeparatorsSize - first);
}

}  // namespace

// The tree is walked with an explicit stack of open containers, as the reader built it. Every
// value begins after a separator written by its container (none for the top-level value). The
// text is laid out with the pieces of layout.h by which the reader settled its size, which is what
// makes checks for room unnecessary; Document::WriteTo checks that the two agree.
char* Writer::Write(const Tree& tree, char* o) {
  Frame* const base = frames_.data();
  Frame* top = base;
  // top - base, counted apart: a Frame's size is no power of two, so the difference would take a
  // multiply at every line.
  size_t depth = 0;
  const Node* const nodes = tree.nodes.data();
  const uint32_t* const order = tree.order.data();
  uint32_t node = 0;
  bool first = false;
  for (;;) {
    const Node& n = nodes[node];
    const Kind kind = KindOf(n.head);
    // Numbers and strings, most values, are tested for first: a branch on that is better foretold
    // than a jump on the kind.
    if (kind == Kind::kNumber || kind == Kind::kString) {
      if (n.head & kShortValue) {
        std::memcpy(o, tree.Bytes(Lo(n.data)), kShortCopy);
      } else {
        CopyBytes(o, tree.Bytes(Lo(n.data)), Hi(n.data));
      }
      o += Hi(n.data);
    } else if (kind == Kind::kArray) {
      *o++ = '[';
      if (Lo(n.data) == 0) {
        *o++ = ']';
      } else {
        *top++ = {node + 1, Hi(n.data), true, false};
        ++depth;
        first = true;
      }
    } else if (kind == Kind::kObject) {
      *o++ = '{';
      const uint32_t start = Lo(n.data);
      if (order[start] == 0) {
        *o++ = '}';
      } else {
        *top++ = {start + 1, start + 1 + order[start], false, order[start] > kLargeObject};
        ++depth;
        first = true;
      }
    } else {
      // null, false and true.
      std::memcpy(o, layout::kLiteralText[static_cast<size_t>(kind)], 8);
      o += layout::Literal(kind).size();
    }
    // Close what is complete, then start the next element or member.
    for (;;) {
      if (top == base) return o;
      if (top[-1].next != top[-1].end) break;
      --top;
      --depth;
      o = Separate(o, depth, true);
      *o++ = top->is_array ? ']' : '}';
    }
    Frame& f = top[-1];
    o = Separate(o, depth, first);
    first = false;
    if (f.is_array) {
      node = f.next;
      f.next = tree.Next(node);
      continue;
    }
    // The members of a large object lie scattered over the text in key order: the node and the
    // bytes of the members a few places ahead are fetched early.
    if (f.large && f.end - f.next > 8) {
      __builtin_prefetch(&nodes[order[f.next + 8]]);
      const Node& ahead = nodes[order[f.next + 4]];
      __builtin_prefetch(tree.Bytes(ahead.key));
      __builtin_prefetch(tree.Bytes(Lo(ahead.data)));
    }
    node = order[f.next++];
    const Node& member = nodes[node];
    const uint32_t key_size = KeySizeOf(member.head);
    if (member.head & kShortKey) {
      // A plain key stands between its quotes in the text.
      std::memcpy(o, tree.text.data() + member.key - 1, kShortCopy);
      o += key_size + 2;
    } else if (member.head & kPlainKey) {
      o = Copy(o, tree.text.data() + member.key - 1, key_size + 2, 0);
    } else {
      o = WriteString(tree.View(member.key, key_size), o);
    }
    std::memcpy(o, layout::kKeySeparator.data(), layout::kKeySeparator.size());
    o += layout::kKeySeparator.size();
  }
}

}  // namespace platform::json
