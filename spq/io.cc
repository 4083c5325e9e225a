#include "spq/io.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/base/big_endian.h"
#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"

namespace spq {

constinit const platform::FixedError errInvalidMessageSize("invalid message size");

platform::Error PrefixError(const PrefixCheck& check) {
  if (check.verdict == PrefixVerdict::kTooLarge) {
    return platform::Error::Wrap(
        platform::StrCat("size ", check.size, " exceeds the limit ", kMaxMessageSize, ": "),
        errInvalidMessageSize);
  }
  return platform::errUnexpectedEOF;
}

namespace {

constexpr int64_t kPrefix = static_cast<int64_t>(FqueuePrefixSize);

// The prefix of the next frame, read and checked: the payload size, or the failure with the bytes
// it consumed.
struct PrefixRead {
  uint32_t size;
  int64_t n;
  platform::Error err;
};

PrefixRead ReadPrefix(platform::Reader& reader, std::span<char> prefix) {
  // A larger buffer would swallow payload bytes and a smaller one cannot hold the markers.
  if (prefix.size() != FqueuePrefixSize) {
    return {0, 0,
            platform::Error::New(platform::StrCat("invalid prefix buffer size ", prefix.size()))};
  }
  platform::ReadResult got = platform::ReadExact(reader, prefix);
  if (got.err) return {0, 0, got.err};
  FqueuePrefix parsed = ParseFqueuePrefix(prefix.first<FqueuePrefixSize>());
  if (parsed.err) return {0, kPrefix, std::move(parsed.err)};
  return {parsed.size, kPrefix, platform::Error()};
}

}  // namespace

ReadFqueueDataResult ReadFqueueData(platform::Reader& reader, std::span<char> prefix,
                                    std::string data) {
  PrefixRead read = ReadPrefix(reader, prefix);
  if (read.err) return {{}, read.n, std::move(read.err)};
  const uint32_t size = read.size;
  const size_t old_size = data.size();
  // One byte of room beyond the payload lets a caller end it with a line feed in place. Storage
  // that cannot be had is this frame's failure, like a read error, not the process's.
  try {
    if (data.capacity() < old_size + size + 1) data.reserve(old_size + size + 1);
    data.resize(old_size + size);
  } catch (const std::bad_alloc&) {
    return {{}, kPrefix, platform::errOutOfMemory};
  }
  platform::ReadResult got = platform::ReadExact(reader, std::span<char>(data).subspan(old_size));
  if (got.err) return {{}, kPrefix + static_cast<int64_t>(got.n), got.err};
  return {std::move(data), kPrefix + static_cast<int64_t>(size), platform::Error()};
}

// Small payloads all fit the smallest buffer, made once. A large buffer serves a payload that
// needs at least three quarters of it, so that a run of large payloads of about one size reuses
// one buffer and its pages, and is let go before a much smaller payload, which would leave the
// rest of its pages held for nothing.
bool PayloadBuffer::Resize(size_t size) {
  constexpr size_t kSmallest = size_t{64} << 10;
  const size_t need = size + 1;
  const bool fits = need <= capacity_ && (capacity_ <= kSmallest || need >= capacity_ / 4 * 3);
  if (!fits) {
    Release();
    const size_t capacity = std::max(need, kSmallest);
    if (capacity > kSmallest) {
      if (!pages_.Allocate(capacity)) return false;
      bytes_ = pages_.data();
    } else {
      try {
        heap_ = std::make_unique_for_overwrite<char[]>(capacity);
      } catch (const std::bad_alloc&) {
        return false;
      }
      bytes_ = heap_.get();
    }
    capacity_ = capacity;
  }
  size_ = size;
  return true;
}

void PayloadBuffer::Release() {
  heap_.reset();
  pages_.Release();
  bytes_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

ReadFqueueFrameResult ReadFqueueFrame(platform::Reader& reader, std::span<char> prefix,
                                      PayloadBuffer& payload) {
  payload.Clear();
  PrefixRead read = ReadPrefix(reader, prefix);
  if (read.err) return {read.n, std::move(read.err)};
  // Storage that cannot be had is this frame's failure, like a read error, not the process's.
  if (!payload.Resize(read.size)) return {kPrefix, platform::errOutOfMemory};
  platform::ReadResult got =
      platform::ReadExact(reader, std::span<char>(payload.data(), payload.size()));
  if (got.err) {
    payload.Clear();
    return {kPrefix + static_cast<int64_t>(got.n), got.err};
  }
  return {kPrefix + static_cast<int64_t>(read.size), platform::Error()};
}

}  // namespace spq
