/*
 * Reads a recorded offset and count from a position file and moves an open queue file to that
 * offset. ApplyPosFile calls readPosFile first and touches the queue handle only when that
 * succeeds. A failed read is therefore harmless to the listing, while a failed move ends the run.
 */
#include "spq/cmd/spq-dump/pos_file.h"

#include "platform/base/big_endian.h"
#include "platform/base/output.h"
#include "platform/base/read_exact.h"
#include "platform/base/str_cat.h"

namespace spq_dump {

// Each failure returns zeros with an error; all but the open error get a prefix naming the step
// that failed.
PosFile readPosFile(platform::FileSystem& fs, const std::string& path) {
  auto opened = fs.Open(path);
  if (opened.err()) return {0, 0, opened.err()};
  platform::File& file = *opened.value();

  auto size = file.Size();
  if (size.err()) return {0, 0, platform::Error::Wrap("failed to stat pos file: ", size.err())};
  if (size.value() == 0) return {};

  char offset[8];
  if (auto r = platform::ReadExact(file, offset); r.err) {
    return {0, 0, platform::Error::Wrap("failed to read current offset: ", r.err)};
  }
  char count[4];
  // This read goes on where the first one stopped, so a file of exactly eight bytes gets past the
  // offset and fails here.
  if (auto r = platform::ReadExact(file, count); r.err) {
    return {0, 0, platform::Error::Wrap("failed to read processed events count: ", r.err)};
  }
  // The cast to a signed type is what makes negative offsets possible: eight bytes ending in 0x11
  // after zeros give 17, and seven 0xff bytes followed by 0xfb give -5.
  return {static_cast<int64_t>(platform::DecodeBigEndian({offset, sizeof offset})),
          static_cast<uint32_t>(platform::DecodeBigEndian({count, sizeof count})),
          platform::Error()};
}

bool ApplyPosFile(platform::FileSystem& fs, const std::string& pos_path,
                  platform::File& queue_file) {
  PosFile pos = readPosFile(fs, pos_path);
  if (pos.err) {
    platform::WriteAll(
        platform::kStderr,
        platform::StrCat("warning: failed to read pos file: ", pos.err.Message(), "\n"));
    return true;
  }
  // The offset is taken as recorded: it is not checked against the header or the frames.
  if (auto moved = queue_file.Seek(pos.offset, platform::Whence::kStart); moved.err()) {
    platform::WriteAll(platform::kStderr, platform::StrCat("failed to seek to offset ", pos.offset,
                                                           ": ", moved.err().Message(), "\n"));
    return false;
  }
  // Written only after the move has succeeded, so the offset reported is the one in effect.
  platform::WriteAll(platform::kStdout,
                     platform::StrCat("Using pos file ", pos_path, ": offset=", pos.offset,
                                      ", processed_events=", pos.processed_events, "\n"));
  return true;
}

}  // namespace spq_dump
