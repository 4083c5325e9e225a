// The check of one queue file: its name, its header and its frames, and a position file's offset
// among them, read front to back into a FileReport. It only ever reads.
#ifndef SPQ_CMD_SPQ_CHECK_CHECK_H_
#define SPQ_CMD_SPQ_CHECK_CHECK_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/file.h"
#include "spq/cmd/spq-check/frame_scan.h"
#include "spq/cmd/spq-check/report.h"

namespace spq_check {

// Starts a progress indicator for the file at `path` of `size` bytes, or returns null for none.
using ProgressStarter =
    std::function<std::unique_ptr<ScanProgress>(const std::string& path, int64_t size)>;

struct CheckSettings {
  const char* pwd_env = nullptr;              // the value of PWD, or null when it is not set
  std::string pos_path;                       // -pos, as typed; empty for none
  std::chrono::system_clock::time_point now;  // the instant the ttl rule is judged at
  ProgressStarter start_progress;             // may be empty
  // A frame cut short at the very end of this file is a write in progress (end kind
  // in_progress), not a finding: for the newest segment of a queue that a writer appends to.
  // So is a regular file that is empty or ends inside its header block: a new segment whose
  // header is being written.
  bool live_tail = false;
};

// Checks the file at `path` (as typed; made absolute against the current directory) through
// `fs`. Every problem is a finding of the report and the check goes on as far as it can: a bad
// name still has its header and frames read, a refused header still has its frames read; an
// unusable header stops it before the frames, a file that cannot be opened before the header.
// The file is opened without waiting (a FIFO that no writer holds reads as empty), and its size
// is asked again at the end: a file that changed while it was read is judged by what was read.
// The file is closed before it returns.
FileReport CheckFile(platform::FileSystem& fs, const std::string& path,
                     const CheckSettings& settings);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_CHECK_H_
