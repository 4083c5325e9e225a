// The run after the command line: the PATHs' queue files in stream order, where to start, the
// messages written, and, under -follow, the wait for more.
#ifndef SPQ_CMD_SPQ_CAT_CAT_RUN_H_
#define SPQ_CMD_SPQ_CAT_CAT_RUN_H_

#include <string>
#include <vector>

#include "platform/base/buffered_output.h"
#include "platform/base/file.h"
#include "platform/watch/watcher.h"
#include "spq/cmd/spq-cat/options.h"

namespace spq_cat {

struct RunSettings {
  const char* pwd_env = nullptr;  // the value of PWD, or null
  bool stdout_terminal = false;
  bool stderr_terminal = false;
  std::string usage;  // the usage text, for the usage errors only the PATHs reveal
  // What -follow waits on; null for the system's (platform::ChangeWatch on the queue's folder).
  platform::Watcher* watcher = nullptr;
  int stderr_fd = 2;  // where the lines about the files go
};

// Writes the messages of the queues that `paths` stand for to `out` and returns the exit status:
// kStatusOk when all was read, kStatusProblems after damage, an unreadable or refused file or a
// start off the frame boundaries, kStatusUsage when -offset, -from-pos or -follow meet PATHs that
// stand for more than one queue, kStatusWriteFailed when the output could not be written (with a
// line on standard error).
int RunCat(platform::FileSystem& fs, const Options& options, const std::vector<std::string>& paths,
           const RunSettings& settings, platform::BufferedOutput& out);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_CAT_RUN_H_
