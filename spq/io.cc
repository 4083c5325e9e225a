#include "spq/io.h"

#include <new>
#include <utility>

#include "platform/base/big_endian.h"
#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"

namespace spq {

constinit const platform::FixedError errInvalidMessageSize("invalid message size");

FqueuePrefix RefuseFqueuePrefix(std::span<const char, FqueuePrefixSize> prefix) {
  if (prefix[0] != kFrameMarker || prefix[5] != kFrameMarker) {
    return {0, platform::errUnexpectedEOF};
  }
  const auto size =
      static_cast<uint32_t>(platform::DecodeBigEndian(std::string_view(prefix.data() + 1, 4)));
  return {size, platform::Error::Wrap(
                    platform::StrCat("size ", size, " exceeds the limit ", kMaxMessageSize, ": "),
                    errInvalidMessageSize)};
}

ReadFqueueDataResult ReadFqueueData(platform::Reader& reader, std::span<char> prefix,
                                    std::string data) {
  constexpr int64_t kPrefix = static_cast<int64_t>(FqueuePrefixSize);
  // A larger buffer would swallow payload bytes and a smaller one cannot hold the markers.
  if (prefix.size() != FqueuePrefixSize) {
    return {{},
            0,
            platform::Error::New(platform::StrCat("invalid prefix buffer size ", prefix.size()))};
  }
  platform::ReadResult got = platform::ReadExact(reader, prefix);
  if (got.err) return {{}, 0, got.err};
  FqueuePrefix parsed = ParseFqueuePrefix(prefix.first<FqueuePrefixSize>());
  if (parsed.err) return {{}, kPrefix, std::move(parsed.err)};
  const uint32_t size = parsed.size;
  const size_t old_size = data.size();
  // One byte of room beyond the payload lets a caller end it with a line feed in place. Storage
  // that cannot be had is this frame's failure, like a read error, not the process's.
  try {
    if (data.capacity() < old_size + size + 1) data.reserve(old_size + size + 1);
    data.resize(old_size + size);
  } catch (const std::bad_alloc&) {
    return {{}, kPrefix, platform::errOutOfMemory};
  }
  got = platform::ReadExact(reader, std::span<char>(data).subspan(old_size));
  if (got.err) return {{}, kPrefix + static_cast<int64_t>(got.n), got.err};
  return {std::move(data), kPrefix + static_cast<int64_t>(size), platform::Error()};
}

}  // namespace spq
