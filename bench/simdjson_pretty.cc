// A peer of the listing for the benchmark, built on the simdjson library: it reads a queue file
// like minimal_dump and writes the same two lines per message, rendering JSON objects and arrays by
// the listing's rules (members sorted bytewise by key, the last of equal keys kept, two-space
// indent, shortest round-trip numbers in positional form from 1e-6 to below 1e21, the listing's
// string escapes) and anything else raw. Header block and total are left out.
//
//   simdjson_pretty QUEUE_FILE
//
// Where the library's reading differs from the listing's, the output differs too: the library
// refuses invalid UTF-8 and unpaired surrogate escapes (which the listing repairs to U+FFFD) and
// integers beyond 64 bits, so those payloads come out raw here; and it reads -0 as the integer 0,
// which comes out as 0 where the listing keeps -0.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "frame_scanner.h"
#include "simdjson.h"

namespace {

namespace dom = simdjson::dom;

// The listing's nesting limit: objects and arrays open at the same time, the outermost counted.
constexpr size_t kMaxDepth = 10000;
static_assert(bench::kPayloadTail >= simdjson::SIMDJSON_PADDING);

class Renderer {
 public:
  Renderer() : ready_(parser_.allocate(1 << 16, kMaxDepth) == simdjson::SUCCESS) {}

  // False when the parser could not get its first memory.
  bool ready() const { return ready_; }

  // Renders `payload` into `out` when it is a JSON object or array after leading whitespace and
  // byte-order marks. The kPayloadTail bytes after the payload must be readable: the parser reads
  // past its input's end.
  bool Render(const char* payload, size_t size, std::string& out) {
    size_t start = 0;
    for (;;) {
      const char c = start < size ? payload[start] : '\0';
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++start;
      } else if (size - start >= 3 && std::memcmp(payload + start, "\xEF\xBB\xBF", 3) == 0) {
        start += 3;
      } else {
        break;
      }
    }
    if (start == size || (payload[start] != '{' && payload[start] != '[')) return false;
    dom::element root;
    if (parser_.parse(payload + start, size - start, false).get(root) != simdjson::SUCCESS) {
      return false;
    }
    out.clear();
    Write(root, out);
    return true;
  }

 private:
  struct Member {
    uint64_t head;  // the key's first eight bytes, big-endian, zero-padded: most compares end here
    std::string_view key;
    dom::element value;
    uint32_t order;  // place in the payload, so that of equal keys the last read sorts last
  };

  static uint64_t Head(std::string_view key) {
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) {
      head = head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return head;
  }

  static void Indent(size_t level, std::string& out) { out.append(2 * level, ' '); }

  // One array or object being written: where its next element or member is.
  struct Open {
    bool is_object;
    dom::array::iterator next_element, end_element;
    size_t next_member;
    bool first;
  };

  // Writes the tree with an explicit stack, so that depth costs heap, not the thread's stack.
  void Write(dom::element root, std::string& out) {
    stack_.clear();
    Start(root, out);
    while (!stack_.empty()) {
      Open& open = stack_.back();
      const size_t level = stack_.size();  // of the children
      if (open.is_object) {
        std::vector<Member>& members = members_[level - 1];
        // Of equal keys the one read last counts.
        while (open.next_member + 1 < members.size() &&
               members[open.next_member + 1].head == members[open.next_member].head &&
               members[open.next_member + 1].key == members[open.next_member].key) {
          ++open.next_member;
        }
        if (open.next_member == members.size()) {
          Close('}', level - 1, out);
          continue;
        }
        const Member& member = members[open.next_member++];
        Separate(open, level, out);
        String(member.key, out);
        out += ": ";
        Start(member.value, out);
      } else {
        if (open.next_element == open.end_element) {
          Close(']', level - 1, out);
          continue;
        }
        const dom::element element = *open.next_element;
        ++open.next_element;
        Separate(open, level, out);
        Start(element, out);
      }
    }
  }

  void Separate(Open& open, size_t level, std::string& out) {
    out += open.first ? "\n" : ",\n";
    open.first = false;
    Indent(level, out);
  }

  void Close(char bracket, size_t level, std::string& out) {
    out += '\n';
    Indent(level, out);
    out += bracket;
    stack_.pop_back();
  }

  // Writes a scalar or an empty container whole; opens any other container on the stack.
  void Start(dom::element value, std::string& out) {
    switch (value.type()) {
      case dom::element_type::ARRAY: {
        dom::array array = value.get_array().value_unsafe();
        if (array.size() == 0) {
          out += "[]";
          return;
        }
        out += '[';
        stack_.push_back({false, array.begin(), array.end(), 0, true});
        return;
      }
      case dom::element_type::OBJECT: {
        dom::object object = value.get_object().value_unsafe();
        if (object.size() == 0) {
          out += "{}";
          return;
        }
        out += '{';
        SortMembers(object, stack_.size());
        stack_.push_back({true, {}, {}, 0, true});
        return;
      }
      case dom::element_type::INT64:
        Number(static_cast<double>(value.get_int64().value_unsafe()), out);
        return;
      case dom::element_type::UINT64:
        Number(static_cast<double>(value.get_uint64().value_unsafe()), out);
        return;
      case dom::element_type::DOUBLE:
        Number(value.get_double().value_unsafe(), out);
        return;
      case dom::element_type::STRING:
        String(value.get_string().value_unsafe(), out);
        return;
      case dom::element_type::BOOL:
        out += value.get_bool().value_unsafe() ? "true" : "false";
        return;
      case dom::element_type::NULL_VALUE:
        out += "null";
        return;
    }
  }

  // Fills the member list of `level` with the object's members in writing order.
  void SortMembers(dom::object object, size_t level) {
    // One member list per level, kept between payloads.
    if (members_.size() <= level) members_.resize(level + 1);
    std::vector<Member>& members = members_[level];
    members.clear();
    uint32_t order = 0;
    for (dom::key_value_pair field : object) {
      members.push_back({Head(field.key), field.key, field.value, order++});
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      if (a.head != b.head) return a.head < b.head;
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
  }

  // Shortest round-trip digits, laid out positionally for 1e-6 <= |m| < 1e21 and with an exponent
  // otherwise.
  static void Number(double m, std::string& out) {
    if (m == 0) {
      out += std::signbit(m) ? "-0" : "0";
      return;
    }
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific).ptr;
    const char* p = buf;
    if (*p == '-') {
      out += '-';
      ++p;
    }
    char digits[20];
    size_t count = 0;
    for (; *p != 'e'; ++p) {
      if (*p != '.') digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const double magnitude = std::fabs(m);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
      if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, count);
      } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        out.append(digits, std::min(count, whole));
        if (count < whole) out.append(whole - count, '0');
        if (count > whole) {
          out += '.';
          out.append(digits + whole, count - whole);
        }
      }
      return;
    }
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, count - 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  }

  // The bytes that may need an escape: quotation mark, backslash, <, >, &, the controls, and the
  // first byte of U+2028 and U+2029.
  static constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (int c = 0; c < 0x20; ++c) special[c] = true;
    for (unsigned char c : {'"', '\\', '<', '>', '&'}) special[c] = true;
    special[0xE2] = true;
    return special;
  }();

  static void String(std::string_view s, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (!kSpecial[c]) continue;
      std::string_view escape;
      char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      size_t skip = 1;
      switch (c) {
        case '"':
          escape = "\\\"";
          break;
        case '\\':
          escape = "\\\\";
          break;
        case '<':
          escape = "\\u003c";
          break;
        case '>':
          escape = "\\u003e";
          break;
        case '&':
          escape = "\\u0026";
          break;
        case '\b':
          escape = "\\b";
          break;
        case '\t':
          escape = "\\t";
          break;
        case '\n':
          escape = "\\n";
          break;
        case '\f':
          escape = "\\f";
          break;
        case '\r':
          escape = "\\r";
          break;
        case 0xE2:
          if (i + 2 >= s.size() || s[i + 1] != '\x80' ||
              (s[i + 2] != '\xA8' && s[i + 2] != '\xA9')) {
            continue;
          }
          escape = s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          skip = 3;
          break;
        default:
          escape = std::string_view(unicode, sizeof unicode);
      }
      out.append(s.data() + run, i - run);
      out += escape;
      i += skip - 1;
      run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
  }

  dom::parser parser_;
  bool ready_;
  std::vector<Open> stack_;
  // A deque, so that growing it for a deeper level leaves the lists of the levels above in place.
  std::deque<std::vector<Member>> members_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s QUEUE_FILE\n", argv[0]);
    return 2;
  }
  bench::FrameScanner scanner;
  if (std::string err = scanner.Open(argv[1]); !err.empty()) {
    std::fprintf(stderr, "simdjson_pretty: %s\n", err.c_str());
    return 1;
  }
  Renderer renderer;
  if (!renderer.ready()) {
    std::fprintf(stderr, "simdjson_pretty: cannot set up the parser\n");
    return 1;
  }
  std::string line;
  std::string pretty;
  bench::Frame frame;
  while (scanner.Next(frame)) {
    line.clear();
    bench::AppendFrameLine(frame, line);
    bench::WriteAll(1, line);
    if (renderer.Render(frame.payload, frame.size, pretty)) {
      pretty += '\n';
      bench::WriteAll(1, pretty);
      continue;
    }
    bench::WritePayloadLine(1, frame);
  }
  return 0;
}
