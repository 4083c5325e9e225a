#include "spq/cmd/spq-dump/pretty.h"

#include <algorithm>
#include <cstring>

#include "platform/json/payload_front.h"

namespace spq_dump {
namespace {

// The last byte of `s` before trailing whitespace (line feeds, carriage returns, tabs, spaces),
// or 0 when there is none.
char LastNonSpace(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == '\t' || s[n - 1] == ' '))
    --n;
  return n == 0 ? '\0' : s[n - 1];
}

// The smallest text buffer made, so that a listing of small payloads settles on one buffer.
constexpr size_t kFirstCapacity = size_t{64} << 10;

}  // namespace

std::optional<std::string_view> PrettyPrinter::Render(std::string_view payload,
                                                      std::string_view suffix) {
  TrimStorage();
  last_large_ = payload.size() > (size_t{1} << 20);
  const std::string_view text = platform::json::SkipPayloadFront(payload);
  // Only objects and arrays qualify, so anything else is turned away before parsing; and one that
  // does not end as it began cannot be JSON, which turns away a payload cut short unread.
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::nullopt;
  if (LastNonSpace(text) != (text[0] == '{' ? '}' : ']')) return std::nullopt;
  if (doc_.Parse(text, max_rendered_) || !ReserveText(doc_.WrittenSize() + suffix.size())) {
    TrimStorage();
    return std::nullopt;
  }
  // Where the writer ended, not the size it was given room for: the checking builds hold the two
  // equal, and without the checks the text still holds no byte the writer did not write.
  char* const end = doc_.WriteTo(text_.data());
  // The suffix is mostly a line feed, for which a call to memcpy costs many times the byte.
  if (suffix.size() == 1) {
    *end = suffix[0];
  } else if (!suffix.empty()) {
    std::memcpy(end, suffix.data(), suffix.size());
  }
  return std::string_view(text_.data(), static_cast<size_t>(end - text_.data()) + suffix.size());
}

// The buffer grows by doubling up to kKeptCapacity; beyond that it is not kept, and takes the size
// needed. An old buffer is let go before a new one is made, since nothing of it is kept; and
// before a buffer beyond kKeptCapacity the memory of the tree storage kept from earlier payloads
// that this one does not use is given back, so that the huge rendering's peak is its own.
bool PrettyPrinter::ReserveText(size_t size) {
  const size_t need = size + platform::json::kWriteSlack;
  if (need <= text_.size()) return true;
  if (need > kKeptCapacity) {
    text_.Release();
    doc_.DiscardUnusedStorage();
    return text_.Allocate(need);
  }
  return text_.Allocate(
      std::min(std::max({need, 2 * text_.size(), kFirstCapacity}), kKeptCapacity));
}

// Storage is kept from one payload to the next, large ones too, so that a run of large payloads
// faults its pages in about once; only what passes the caps is let go, before the next payload.
void PrettyPrinter::TrimStorage() {
  if (text_.size() > kKeptCapacity) text_.Release();
  if (last_large_ && doc_.MemoryUsage() > kKeptTree) doc_.ReleaseStorage();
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
