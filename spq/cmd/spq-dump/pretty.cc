#include "spq/cmd/spq-dump/pretty.h"

#include <algorithm>
#include <cstring>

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

// The smallest text buffer made, so that a listing of small payloads settles on one buffer.
constexpr size_t kFirstCapacity = size_t{64} << 10;

}  // namespace

std::optional<std::string_view> PrettyPrinter::Render(std::string_view payload,
                                                      std::string_view suffix) {
  TrimStorage(payload.size());
  const std::string_view text = TrimFront(payload);
  // Only objects and arrays qualify, so anything else is turned away before parsing.
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::nullopt;
  if (doc_.Parse(text, kMaxRenderedSize) || !ReserveText(doc_.WrittenSize() + suffix.size())) {
    TrimStorage(payload.size());
    return std::nullopt;
  }
  // Where the writer ended, not the size it was given room for: the checking builds hold the two
  // equal, and without the checks the text still holds no byte the writer did not write.
  char* const end = doc_.WriteTo(text_.data());
  if (!suffix.empty()) std::memcpy(end, suffix.data(), suffix.size());
  // The text no longer needs the tree.
  if (last_large_) doc_.ReleaseStorage();
  return std::string_view(text_.data(), static_cast<size_t>(end - text_.data()) + suffix.size());
}

// The buffer grows by doubling up to kKeptCapacity and to the exact size beyond; an old buffer is
// let go before a new one is made, since nothing of it is kept.
bool PrettyPrinter::ReserveText(size_t size) {
  const size_t need = size + platform::json::kWriteSlack;
  if (need <= text_.size()) return true;
  const size_t capacity =
      need > kKeptCapacity
          ? need
          : std::min(std::max({need, 2 * text_.size(), kFirstCapacity}), kKeptCapacity);
  return text_.Allocate(capacity);
}

// Storage kept from small payloads serves the next small ones; a large payload needs storage of
// its own size anyway, so what is kept is let go first rather than held beside it.
void PrettyPrinter::TrimStorage(size_t payload_size) {
  const bool large = payload_size > kLargePayload;
  if (text_.size() > kKeptCapacity || large) text_.Release();
  // The tree's storage only grows large for a large text.
  if (large || last_large_) doc_.ReleaseStorage();
  last_large_ = large;
}

PrettyPrinter::MemoryUse PrettyPrinter::MemoryUsage() const {
  return {text_.size(), doc_.MemoryUsage()};
}

PrettyResult prettyJSON(std::string_view payload) {
  PrettyPrinter printer;
  const std::optional<std::string_view> text = printer.Render(payload);
  if (!text) return {std::string(), false};
  return {std::string(*text), true};
}

}  // namespace spq_dump
