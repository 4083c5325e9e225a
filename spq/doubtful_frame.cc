/*
 * Judges whether the last frame before damage was itself partly overwritten, by comparing the
 * bytes on both sides of the damage's start. The bytes ahead supply a fill value, and the
 * payload's end is then scanned backwards for an unbroken run of it. Both reads move the file's
 * position, which is not restored.
 */
#include "spq/doubtful_frame.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"
#include "platform/text/hex.h"

namespace spq {
namespace {

// The `count` bytes at `offset`, or nothing when they cannot all be read.
std::optional<std::vector<char>> BytesAt(platform::File& file, int64_t offset, int64_t count) {
  if (file.Seek(offset, platform::Whence::kStart).err()) return std::nullopt;
  std::vector<char> bytes(static_cast<size_t>(count));
  const platform::ReadResult got = platform::ReadExact(file, bytes);
  bytes.resize(got.n);
  // A read that fails after giving some bytes still returns those, so callers check the size;
  // damage 5 bytes before the file's end can still be examined.
  if (got.err && got.n == 0) return std::nullopt;
  return bytes;
}

}  // namespace

std::string DescribeSuspectTail(const SuspectTail& tail) {
  const char hex[] = {'0', 'x', platform::kHexDigits[tail.byte >> 4],
                      platform::kHexDigits[tail.byte & 0xf]};
  return platform::StrCat(tail.run, tail.run == 1 ? " byte of " : " bytes of ",
                          std::string_view(hex, sizeof hex));
}

std::optional<SuspectTail> FindSuspectTail(platform::File& file, int64_t damage_start,
                                           int64_t size) {
  const int64_t back = std::min<int64_t>(size, kSuspectLookBack);
  if (back == 0) return std::nullopt;
  const std::optional<std::vector<char>> ahead = BytesAt(file, damage_start, kSuspectLookAhead);
  if (!ahead || ahead->size() < 2 || (*ahead)[1] != (*ahead)[0]) return std::nullopt;
  const char fill = (*ahead)[0];
  const std::optional<std::vector<char>> tail = BytesAt(file, damage_start - back, back);
  // A short read would not end at damage_start, so a run counted from its end would mean nothing.
  if (!tail || static_cast<int64_t>(tail->size()) != back) return std::nullopt;
  const auto last_other =
      std::find_if(tail->rbegin(), tail->rend(), [fill](char c) { return c != fill; });
  // A payload ending in 'a', 0, 0, 0 before zeros gives 3. If no other byte turns up, the run is
  // `back`, at most 65536.
  const int64_t run = last_other - tail->rbegin();
  if (run == 0) return std::nullopt;
  return SuspectTail{static_cast<uint8_t>(fill), run};
}

}  // namespace spq
