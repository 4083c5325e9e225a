#include "spq/pos_file.h"

#include "platform/base/big_endian.h"
#include "platform/base/read_exact.h"

namespace spq {

PosFile readPosFile(platform::FileSystem& fs, const std::string& path, PosOpen open) {
  auto opened = open == PosOpen::kWait ? fs.Open(path) : fs.OpenNoWait(path);
  if (opened.err()) return {0, 0, opened.err()};
  platform::File& file = *opened.value();

  auto info = file.Stat();
  if (info.err()) return {0, 0, platform::Error::Wrap("failed to stat pos file: ", info.err())};
  // Only a regular file's size is its content: a pipe or a device says 0 and is read like any
  // other, so that `-pos <(...)` and `-pos /dev/stdin` work.
  if (info.value().regular && info.value().size == 0) return {};

  char offset[8];
  if (auto r = platform::ReadExact(file, offset); r.err) {
    return {0, 0, platform::Error::Wrap("failed to read current offset: ", r.err)};
  }
  char count[4];
  if (auto r = platform::ReadExact(file, count); r.err) {
    return {0, 0, platform::Error::Wrap("failed to read processed events count: ", r.err)};
  }
  return {static_cast<int64_t>(platform::DecodeBigEndian({offset, sizeof offset})),
          static_cast<uint32_t>(platform::DecodeBigEndian({count, sizeof count})),
          platform::Error()};
}

}  // namespace spq
