// spq-cat: the messages of queues, for scripts and for live queues.
//
// The run, step by step: options and PATHs; the PATHs' queue files, grouped into queues and put
// in order; where to start (-offset, -from-pos, -tail); every message written as a JSON line or
// raw; then, under -follow, the wait for more. It only ever reads.
#include <cstdlib>
#include <span>

#include "platform/base/buffered_output.h"
#include "platform/base/os_file.h"
#include "platform/base/output.h"
#include "platform/base/std_streams.h"
#include "platform/base/str_cat.h"
#include "spq/cmd/spq-cat/cat_run.h"
#include "spq/cmd/spq-cat/options.h"

namespace {

int Run(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<size_t>(argc));
  const spq_cat::CommandLine command_line = spq_cat::ParseCommandLine(args);
  if (command_line.exit_status) return *command_line.exit_status;

  platform::OsFileSystem fs;
  spq_cat::RunSettings settings;
  settings.pwd_env = std::getenv("PWD");
  settings.stdout_terminal = platform::IsTerminal(platform::kStdout);
  settings.stderr_terminal = platform::IsTerminal(platform::kStderr);
  settings.usage = spq_cat::Usage(argc > 0 ? argv[0] : "");
  platform::BufferedOutput out(platform::kStdout);
  return spq_cat::RunCat(fs, command_line.options, command_line.paths, settings, out);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would hand its number to the next file.
  // Output written to a closed standard output is lost, and the run says so.
  if (platform::Error err =
          platform::OpenClosedStandardStreams(platform::ClosedStdout::kFailsWrites);
      err) {
    platform::WriteAll(platform::kStderr, platform::StrCat(err.Message(), "\n"));
    return spq_cat::kStatusProblems;
  }
  return Run(argc, argv);
}
