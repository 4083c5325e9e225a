// spq-check: says whether queue files are sound, and where and why their data ends.
//
// The run, step by step: options and files; the local zone; then the queue files the FILEs stand
// for, checked on several threads and summarised on standard output in a fixed order, as text
// blocks or JSON lines, each queue's segments summed up after them. The exit status says whether
// anything had a finding, or the report could not be written. It only ever reads.
#include <cstdlib>
#include <span>
#include <string>

#include "platform/base/os_file.h"
#include "platform/base/output.h"
#include "platform/base/std_streams.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/options.h"
#include "spq/cmd/spq-check/run.h"

namespace {

int Run(int argc, char** argv) {
  const std::span<char* const> args(argv, static_cast<size_t>(argc));
  spq_check::CommandLine command_line = spq_check::ParseCommandLine(args);
  if (command_line.exit_status) return *command_line.exit_status;

  spq_check::RunEnvironment env;
  env.program = platform::ProgramName(args);
  env.pwd_env = std::getenv("PWD");
  platform::OsFileSystem fs;
  // The zone is settled once, before the first time stamp.
  env.zone = platform::LoadLocalZone(std::getenv("TZ"), fs);
  env.stdout_terminal = platform::IsTerminal(platform::kStdout);
  env.stderr_terminal = platform::IsTerminal(platform::kStderr);
  return spq_check::RunChecks(command_line.options, command_line.files, env);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would hand its number to the next file.
  // Output written to a closed standard output is lost, and the run says so.
  if (platform::Error err =
          platform::OpenClosedStandardStreams(platform::ClosedStdout::kFailsWrites);
      err) {
    platform::WriteAll(platform::kStderr, platform::StrCat(err.Message(), "\n"));
    return spq_check::kStatusFindings;
  }
  return Run(argc, argv);
}
