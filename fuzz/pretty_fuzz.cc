// Fuzz target: the pretty-printer. See fuzz/CMakeLists.txt for how it is built.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_allocator.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"
#include "spq/cmd/spq-dump/pretty.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The length of the run of spaces that starts `s`, compared a block at a time: indentation is
// nearly all of a deeply nested rendering, and a byte-wise loop under the fuzzer's
// instrumentation would cost seconds.
size_t SpaceRun(std::string_view s) {
  static const std::string kSpaces(256, ' ');
  size_t n = 0;
  while (s.size() - n >= kSpaces.size() &&
         std::memcmp(s.data() + n, kSpaces.data(), kSpaces.size()) == 0) {
    n += kSpaces.size();
  }
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// The rendering without its layout: every line feed and the indentation after it. Strings hold
// no raw line feed (it is written \n), so what remains is the same value, compactly.
std::string WithoutLayout(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t feed = std::min(text.find('\n'), text.size());
    out.append(text.substr(0, feed));
    text.remove_prefix(feed);
    if (text.empty()) break;
    text.remove_prefix(1);
    text.remove_prefix(SpaceRun(text));
  }
  return out;
}

}  // namespace

// The largest rendering whose limits are also tried: a printer capped at its size and one byte
// below, and printers whose allocations fail.
constexpr size_t kLimitsTried = size_t{4} << 20;

// A printer capped at the rendering's size gives it, one capped a byte below gives nothing; one
// whose allocations fail from the `after`th on gives the rendering or nothing, never anything
// else.
void CheckLimits(std::string_view payload, std::string_view text, uint64_t after) {
  spq_dump::PrettyPrinter exact(text.size());
  const std::optional<std::string_view> at_cap = exact.Render(payload);
  Check(at_cap && *at_cap == text);
  spq_dump::PrettyPrinter below(text.size() - 1);
  Check(!below.Render(payload));
  spq_dump::PrettyPrinter short_of_memory;
  std::optional<std::string_view> got;
  {
    spq_fuzz::ScopedAllocationFailure fail(after);
    got = short_of_memory.Render(payload);
  }
  Check(!got || *got == text);
}

// Renders the input, then checks what every rendering must satisfy: nothing is given exactly
// when the input does not qualify; otherwise the text is well-formed UTF-8, starts an object or
// array, never ends in a line feed, reads back to the same text (when it is too long for the
// reader, its compact form does), and a printer reused from earlier inputs gives the same text,
// also right after a rendering whose allocations failed. At most two renderings are held at once
// (three when they are small): deep nesting can make one of them hundreds of MiB.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  spq_dump::PrettyPrinter fresh;
  const std::optional<std::string_view> rendered = fresh.Render(payload);
  static spq_dump::PrettyPrinter reused;
  if (!rendered || rendered->size() <= kLimitsTried) {
    spq_fuzz::ScopedAllocationFailure fail(size % 5);
    (void)reused.Render(payload);
  }
  const std::optional<std::string_view> again_reused = reused.Render(payload, "\n");
  Check(rendered.has_value() == again_reused.has_value());
  if (!rendered) return 0;
  const std::string_view text = *rendered;
  Check(!text.empty() && (text.front() == '{' || text.front() == '[') && text.back() != '\n');
  Check(again_reused->size() == text.size() + 1 && again_reused->starts_with(text) &&
        again_reused->back() == '\n');
  (void)reused.Render("");  // lets a huge rendering go, as the listing does between payloads
  if (text.size() <= kLimitsTried) CheckLimits(payload, text, size % 7);

  // The layout is ASCII, so the compact form is well-formed UTF-8 exactly when the rendering is;
  // checking it costs little where deep nesting makes the rendering huge.
  const std::string compact = WithoutLayout(text);
  Check(platform::IsWellFormedUtf8(compact));

  // A rendering can outgrow the reader's limit by its indentation alone (arrays nested some 4,100
  // deep); its compact form, which stands for the same value, is then read instead.
  const std::string_view reread = text.size() <= platform::json::kMaxInputSize ? text : compact;
  if (reread.size() > platform::json::kMaxInputSize) return 0;
  spq_dump::PrettyPrinter second;
  const std::optional<std::string_view> again = second.Render(reread);
  Check(again && *again == text);
  return 0;
}
