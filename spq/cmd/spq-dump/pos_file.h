// Position files: where a reader of a queue file stopped.
//
// Layout, big-endian: the current offset (signed 64-bit) and the processed events count
// (unsigned 32-bit). Bytes after the first 12 are ignored; an empty file means offset 0, count 0.
#ifndef SPQ_CMD_SPQ_DUMP_POS_FILE_H_
#define SPQ_CMD_SPQ_DUMP_POS_FILE_H_

#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace spq_dump {

struct [[nodiscard]] PosFile {
  int64_t offset = 0;
  uint32_t processed_events = 0;
  platform::Error err;  // on failure both numbers are 0
};

// Reads the position file at `path`, exactly as typed. The file is only read, and closed on every
// way out.
PosFile readPosFile(platform::FileSystem& fs, const std::string& path);

// The step between the header block and the listing: reads `pos_path` and moves `queue_file` to
// the recorded offset, reporting it on standard output. An unusable position file is a warning on
// standard error and leaves the handle where it is. Returns false when the handle refuses the
// move; the message is written and the run must end with status 1.
[[nodiscard]] bool ApplyPosFile(platform::FileSystem& fs, const std::string& pos_path,
                                platform::File& queue_file);

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_POS_FILE_H_
