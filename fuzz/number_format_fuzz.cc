// Fuzz target: the written form of a JSON number. The input's leading bytes that ScanNumber takes
// as a number are copied into a block of exactly their size, so that a read past the number is a
// sanitizer finding; FormatNumber's written form must then be what FormatDouble writes for the
// double that the C library's strtod (correctly rounded) reads from the same text, a form said to
// be the text (verbatim) or to start it (in_text) must be so, an infinite double must be refused,
// and NumberIsFinite must agree.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/number_format.h"
#include "platform/json/number_read.h"

namespace {

namespace json = platform::json;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Longer numbers take the general way, which the reference shares; the fast ways end well before.
constexpr size_t kLongestText = 400;

// The double strtod reads from `text`, with its overflow to infinity and underflow to a zero of
// the number's sign.
double ReferenceValue(std::string_view text) {
  const std::string terminated(text);
  errno = 0;
  return std::strtod(terminated.c_str(), nullptr);
}

void CheckNumber(std::string_view text) {
  const auto block = std::make_unique<char[]>(text.size());
  std::memcpy(block.get(), text.data(), text.size());
  const char* const start = block.get();
  const json::NumberParts n = json::ScanNumber(start, start + text.size());
  Check(n.end == start + text.size());

  const double value = ReferenceValue(text);
  char want[json::kNumberRoom];
  const bool finite = !std::isinf(value);
  const std::string_view expected =
      finite ? std::string_view(want, static_cast<size_t>(json::FormatDouble(value, want) - want))
             : std::string_view();

  char written[json::kNumberRoom];
  const json::NumberForm form = json::FormatNumber(start, n, written);
  Check(json::NumberIsFinite(start, n) == finite);
  if (!finite) {
    Check(form.end == nullptr && !form.verbatim);
    return;
  }
  if (form.verbatim) {
    Check(form.end == nullptr && text == expected);
    return;
  }
  Check(form.end != nullptr);
  const std::string_view got(written, static_cast<size_t>(form.end - written));
  Check(got == expected);
  if (form.in_text) Check(text.substr(0, got.size()) == got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), std::min(size, kLongestText));
  if (input.empty()) return 0;
  const json::NumberParts n = json::ScanNumber(input.data(), input.data() + input.size());
  if (n.end == nullptr) return 0;
  CheckNumber(input.substr(0, static_cast<size_t>(n.end - input.data())));
  return 0;
}
