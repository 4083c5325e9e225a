// The position step of spq-dump: starting the listing where a position file says.
#ifndef SPQ_CMD_SPQ_DUMP_POSITION_STEP_H_
#define SPQ_CMD_SPQ_DUMP_POSITION_STEP_H_

#include <string>

#include "platform/base/file.h"
#include "platform/base/output.h"

namespace spq_dump {

// The step between the header block and the listing: reads `pos_path` and moves `queue_file` to
// the recorded offset, reporting it on standard output. An unusable position file is a warning on
// standard error and leaves the handle where it is. Returns false when the handle refuses the
// move; the message is written and the run must end with status 1. With `to_terminal` the path
// on standard output has its controls shown as text (platform/text/terminal_safe.h). The lines
// go through `sys`, which a fuzz target replaces.
[[nodiscard]] bool ApplyPosFile(
    platform::FileSystem& fs, const std::string& pos_path, platform::File& queue_file,
    bool to_terminal, const platform::OutputSyscalls& sys = platform::RealOutputSyscalls());

}  // namespace spq_dump

#endif  // SPQ_CMD_SPQ_DUMP_POSITION_STEP_H_
