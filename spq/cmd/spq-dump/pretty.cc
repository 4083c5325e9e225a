#include "spq/cmd/spq-dump/pretty.h"

namespace spq_dump {
namespace {

// Drops leading U+FEFF, line feeds, carriage returns, tabs and spaces, taking the byte-order mark
// only as its whole three-byte sequence.
std::string_view TrimFront(std::string_view s) {
  size_t i = 0;
  for (;;) {
    if (i < s.size() && (s[i] == '\n' || s[i] == '\r' || s[i] == '\t' || s[i] == ' ')) {
      ++i;
    } else if (s.substr(i, 3) == "\xEF\xBB\xBF") {
      i += 3;
    } else {
      return s.substr(i);
    }
  }
}

}  // namespace

std::optional<std::string_view> PrettyPrinter::Render(std::string_view payload,
                                                      std::string_view suffix) {
  if (text_.capacity() > kKeptCapacity) std::string().swap(text_);
  text_.clear();
  const std::string_view text = TrimFront(payload);
  // Only objects and arrays qualify, so anything else is turned away before parsing.
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::nullopt;
  if (doc_.Parse(text)) return std::nullopt;
  if (!doc_.Write(text_, kMaxRenderedSize)) return std::nullopt;
  text_ += suffix;
  return text_;
}

PrettyPrinter::MemoryUse PrettyPrinter::MemoryUsage() const {
  return {text_.capacity(), doc_.MemoryUsage()};
}

PrettyResult prettyJSON(std::string_view payload) {
  PrettyPrinter printer;
  const std::optional<std::string_view> text = printer.Render(payload);
  if (!text) return {std::string(), false};
  return {std::string(*text), true};
}

}  // namespace spq_dump
