// Position files: where a reader of a queue file stopped, and how far it had got.
//
// Layout, big-endian: the current offset (signed 64-bit) and the processed events count
// (unsigned 32-bit). Bytes after the first 12 are ignored; an empty regular file means offset 0,
// count 0. A pipe or device is read whatever size it reports, so one that gives fewer than 12
// bytes fails like a file that holds fewer.
#ifndef SPQ_POS_FILE_H_
#define SPQ_POS_FILE_H_

#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace spq {

struct [[nodiscard]] PosFile {
  int64_t offset = 0;
  uint32_t processed_events = 0;
  platform::Error err;  // on failure both numbers are 0
};

// How a position file is opened: as the system does it (a FIFO waits for a writer), or without
// waiting in the open (a FIFO that no writer holds reads as empty, and so fails).
enum class PosOpen { kWait, kNoWait };

// Reads the position file at `path`, exactly as typed. The file is only read, and closed on every
// way out.
PosFile readPosFile(platform::FileSystem& fs, const std::string& path,
                    PosOpen open = PosOpen::kWait);

}  // namespace spq

#endif  // SPQ_POS_FILE_H_
