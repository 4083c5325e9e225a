// A libFuzzer target; see fuzz/CMakeLists.txt for how it is built.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "spq/cmd/spq-dump/pretty.h"

// Renders the input, then checks what every rendering must satisfy: the text is empty exactly on
// failure, never ends in a line feed, and reads back to the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  std::string out;
  const bool ok = prettyJSON(payload, out);
  if (!ok) {
    if (!out.empty()) __builtin_trap();
    return 0;
  }
  if (out.empty() || out.back() == '\n') __builtin_trap();
  std::string again;
  if (!prettyJSON(out, again) || again != out) __builtin_trap();
  return 0;
}
