// Fuzz target: spq-cat's JSON lines. The input is one payload, written into a line whole and in
// pieces (the two must agree); the line must read as JSON, and the payload must come back from
// it: the text or base64 field decodes to it, and the json field is the payload without its
// leading byte-order marks and the whitespace outside its strings, which it holds exactly when
// the indenting reader takes the payload, it is well-formed UTF-8, and common consumers read it
// (no lone surrogate escape, no deeper nesting than theirs).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/buffered_output.h"
#include "platform/json/compact.h"
#include "platform/json/json.h"
#include "platform/text/utf8.h"
#include "spq/cmd/spq-cat/base64.h"
#include "spq/cmd/spq-cat/envelope.h"
#include "testing/json_reference.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string written;
ssize_t Collect(int, const void* buf, size_t count) {
  written.append(static_cast<const char*>(buf), count);
  return static_cast<ssize_t>(count);
}

std::string Line(std::string_view payload, size_t large_payload, spq_cat::PayloadField& field) {
  written.clear();
  const platform::OutputSyscalls sys{Collect};
  platform::BufferedOutput out(platform::kStdout, 4096, sys);
  spq_cat::EnvelopeWriter writer(false, large_payload);
  writer.StartFile("/q/a.d.m.1.log", "d", "m");
  std::string copy(payload);
  field = writer.Write({1, 8, static_cast<int64_t>(6 + copy.size())}, copy, out);
  Check(!out.Flush());
  return written;
}

bool ReaderAccepts(std::string_view payload) {
  const std::string_view text = spq_testing::ReferenceTrimFront(payload);
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return false;
  platform::json::Document doc;
  return !doc.Parse(text) && platform::IsWellFormedUtf8(payload) &&
         spq_testing::ReferenceConsumersRead(text, platform::json::kCompactMaxDepth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  spq_cat::PayloadField field;
  spq_cat::PayloadField pieces_field;
  const std::string line = Line(payload, SIZE_MAX, field);
  Check(Line(payload, 0, pieces_field) == line && pieces_field == field);
  Check(!line.empty() && line.back() == '\n');
  Check((field == spq_cat::PayloadField::kJson) == ReaderAccepts(payload));

  const std::string head =
      "{\"file\":\"/q/"
      "a.d.m.1.log\",\"dest\":\"d\",\"method\":\"m\",\"n\":1,\"offset\":8,\"length\":" +
      std::to_string(6 + size) + ",\"" + std::string(spq_cat::PayloadFieldName(field)) + "\":";
  Check(line.compare(0, head.size(), head) == 0);
  const std::string_view value =
      std::string_view(line).substr(head.size(), line.size() - head.size() - 2);
  platform::json::Document doc;
  const platform::Error err = doc.Parse(std::string_view(line).substr(0, line.size() - 1));
  if (field == spq_cat::PayloadField::kJson) {
    Check(!err);
    Check(value == spq_testing::ReferenceWithoutWhitespace(payload));
    return 0;
  }
  Check(!err);
  std::optional<std::string> rebuilt;
  const platform::json::Value root = doc.root();
  for (size_t i = 0; i < root.size(); ++i) {
    if (root.KeyAt(i) == spq_cat::PayloadFieldName(field)) rebuilt = root.At(i).string();
  }
  Check(rebuilt.has_value());
  if (field == spq_cat::PayloadField::kBase64) rebuilt = spq_cat::DecodeBase64(*rebuilt);
  Check(rebuilt == std::string(payload));
  return 0;
}
