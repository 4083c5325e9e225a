// A libFuzzer target; see fuzz/CMakeLists.txt for how it is built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "spq/cmd/spq-dump/pretty.h"

// Renders the input, then checks what every rendering must satisfy: the text is empty exactly on
// failure, never ends in a line feed, and reads back to the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const spq_dump::PrettyResult rendered = spq_dump::prettyJSON(payload);
  if (!rendered.ok) {
    if (!rendered.text.empty()) __builtin_trap();
    return 0;
  }
  const std::string& text = rendered.text;
  if (text.empty() || text.back() == '\n') __builtin_trap();
  const spq_dump::PrettyResult again = spq_dump::prettyJSON(text);
  if (!again.ok || again.text != text) __builtin_trap();
  return 0;
}
