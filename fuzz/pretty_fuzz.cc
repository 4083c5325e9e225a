// clang-format off
// Build: clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. fuzz/pretty_fuzz.cc spq/cmd/spq-dump/pretty.cc platform/json.cc platform/error.cc -o pretty_fuzz
// clang-format on
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json.h"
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
