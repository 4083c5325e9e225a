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
  TrimStorage(payload.size());
  const std::string_view text = platform::json::SkipPayloadFront(payload);
  // Only objects and arrays qualify, so anything else is turned away before parsing; and one that
  // does not end as it began cannot be JSON, which turns away a payload cut short unread.
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return std::nullopt;
  if (LastNonSpace(text) != (text[0] == '{' ? '}' : ']')) return std::nullopt;
  if (doc_.Parse(text, max_rendered_) || !ReserveText(doc_.WrittenSize() + suffix.size())) {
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

// The buffer grows by doubling up to kKeptCapacity and beyond that to the size needed and half as
// much again: pages never written cost nothing, and a following payload a little larger then
// reuses the buffer. An old buffer is let go before a new one is made, since nothing of it is
// kept.
bool PrettyPrinter::ReserveText(size_t size) {
  const size_t need = size + platform::json::kWriteSlack;
  if (need <= text_.size()) return true;
  const size_t capacity =
      need > kKeptCapacity
          ? need + need / 2
          : std::min(std::max({need, 2 * text_.size(), kFirstCapacity}), kKeptCapacity);
  return text_.Allocate(capacity);
}

// Storage kept from small payloads serves the next small ones. A large payload's text buffer
// serves the next payload when that is about as large, which then need not fault in and clear
// those pages anew; before any other payload it is let go, so that it neither stays allocated
// behind small payloads nor adds to what a different large one needs. (The tree's storage, which
// grows with the count of values rather than the bytes, is let go once its text is written.)
void PrettyPrinter::TrimStorage(size_t payload_size) {
  const bool large = payload_size > kLargePayload;
  const bool reused = large && last_large_ && payload_size >= last_size_ / 4 * 3;
  if (!reused) {
    if (last_large_ || text_.size() > kKeptCapacity) text_.Release();
    if (last_large_) doc_.ReleaseStorage();
  }
  last_large_ = large;
  last_size_ = payload_size;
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
