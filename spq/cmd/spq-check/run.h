// The run over everything the command line names: the queue files that the FILE arguments stand
// for (folders are looked into), checked on several threads, their reports written in a fixed
// order, each group of segments summed up after its files. The exit status says what was found.
#ifndef SPQ_CMD_SPQ_CHECK_RUN_H_
#define SPQ_CMD_SPQ_CHECK_RUN_H_

#include <span>
#include <string>

#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/options.h"

namespace spq_check {

// What the run takes from its process.
struct RunEnvironment {
  std::string program;            // argument zero, for the usage text
  const char* pwd_env = nullptr;  // the value of PWD, or null when it is not set
  platform::Zone zone;            // the local zone of the header times
  bool stdout_terminal = false;   // the reports are shown on a terminal
  bool stderr_terminal = false;   // messages and progress are shown on a terminal
};

// Checks the queue files that `files` stand for and writes their reports to standard output:
// each file's report in order (the segments of each group in sequence order, groups in the order
// of their folder, dest and method; then the files whose names fit no pattern, in the order
// given; then the FILEs that could not be looked into), and each group's summary, after its
// files' objects in the JSON form and at the end in the text form. Entries of folders that are
// not queue files are listed once on standard error.
//
// Returns kStatusSound, kStatusFindings, kStatusUsage (-pos over the files of more than one
// queue, with its message and the usage text on standard error) or kStatusOutputFailed (the
// report could not be written whole; said on standard error, and no file is checked after it).
int RunChecks(const Options& options, std::span<const std::string> files,
              const RunEnvironment& env);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_RUN_H_
