/*
 * Moves the queue file to the offset recorded in a position file and reports the result through
 * the given output calls. The position file is read before the handle is touched, so a failed read
 * leaves the listing's start unchanged.
 */
#include "spq/cmd/spq-dump/position_step.h"

#include "platform/base/output.h"
#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "platform/text/terminal_safe.h"
#include "spq/pos_file.h"

namespace spq_dump {

bool ApplyPosFile(platform::FileSystem& fs, const std::string& pos_path, platform::File& queue_file,
                  bool to_terminal, const platform::OutputSyscalls& sys) {
  spq::PosFile pos = spq::readPosFile(fs, pos_path);
  if (pos.err) {
    platform::WriteAll(platform::kStderr,
                       platform::StrCat("warning: failed to read pos file: ",
                                        platform::OutsideValue(pos.err.Message()), "\n"),
                       sys);
    // True means that the run goes on, not that the position was applied.
    return true;
  }
  // The offset is taken as recorded: it is not checked against the header or the frames.
  if (auto moved = queue_file.Seek(pos.offset, platform::Whence::kStart); moved.err()) {
    // Error texts pass through OutsideValue whatever `to_terminal` says; that flag affects only
    // the path on standard output.
    platform::WriteAll(platform::kStderr,
                       platform::StrCat("failed to seek to offset ", pos.offset, ": ",
                                        platform::OutsideValue(moved.err().Message()), "\n"),
                       sys);
    return false;
  }
  // The line is built whole and handed to WriteAll once, after the move has succeeded.
  std::string line = "Using pos file ";
  platform::AppendShown(pos_path, to_terminal, line);
  platform::StrAppend(line, ": offset=", pos.offset, ", processed_events=", pos.processed_events,
                      "\n");
  platform::WriteAll(platform::kStdout, line, sys);
  return true;
}

}  // namespace spq_dump
