// spq-check: says whether queue files are sound, and where and why their data ends.
//
// The run, step by step: options and files; the local zone; then each file in turn, checked
// front to back and summarised on standard output, as a text block or a JSON line. The exit
// status says whether any file had a finding. It only ever reads.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/base/os_file.h"
#include "platform/base/output.h"
#include "platform/base/path.h"
#include "platform/base/std_streams.h"
#include "platform/base/str_cat.h"
#include "platform/text/terminal_safe.h"
#include "platform/time/local_time.h"
#include "spq/cmd/spq-check/check.h"
#include "spq/cmd/spq-check/json_report.h"
#include "spq/cmd/spq-check/options.h"
#include "spq/cmd/spq-check/progress.h"
#include "spq/cmd/spq-check/text_report.h"

namespace {

// A progress line for large files, only when a person is watching standard error.
spq_check::ProgressStarter ProgressOnTerminal() {
  if (!platform::IsTerminal(platform::kStderr)) return {};
  return [](const std::string& path, int64_t size) -> std::unique_ptr<spq_check::ScanProgress> {
    if (size <= spq_check::kProgressMinSize) return nullptr;
    // The line only ever goes to a terminal, so the name is always shown safely.
    std::string name;
    platform::AppendTerminalSafe(platform::path::Base(path), name);
    return std::make_unique<spq_check::ProgressLine>(platform::kStderr, name, size);
  };
}

// The summary as it goes out: paths, names and error texts come from outside, so on a terminal
// their control characters are shown as text instead of being sent.
std::string Shown(std::string_view summary, bool to_terminal) {
  std::string shown;
  platform::AppendShown(summary, to_terminal, shown);
  return shown;
}

int Run(int argc, char** argv) {
  spq_check::CommandLine command_line =
      spq_check::ParseCommandLine(std::span<char* const>(argv, static_cast<size_t>(argc)));
  if (command_line.exit_status) return *command_line.exit_status;
  const spq_check::Options& options = command_line.options;

  platform::OsFileSystem fs;
  // The zone is settled once, before the first time stamp.
  const platform::Zone zone = platform::LoadLocalZone(std::getenv("TZ"), fs);
  spq_check::CheckSettings settings;
  settings.pwd_env = std::getenv("PWD");
  settings.pos_path = options.pos;
  settings.start_progress = ProgressOnTerminal();

  const bool to_terminal = platform::IsTerminal(platform::kStdout);
  bool all_sound = true;
  for (size_t i = 0; i < command_line.files.size(); ++i) {
    settings.now = std::chrono::system_clock::now();
    spq_check::FileReport report = spq_check::CheckFile(fs, command_line.files[i], settings);
    all_sound = all_sound && report.ok();
    if (options.json) {
      std::string line = spq_check::JsonReport(report, zone) + "\n";
      if (to_terminal) {
        std::string shown;
        platform::AppendTerminalSafeJson(line, shown);
        line.swap(shown);
      }
      platform::WriteAll(platform::kStdout, line);
      continue;
    }
    if (i > 0) platform::WriteAll(platform::kStdout, "\n");
    platform::WriteLines(platform::kStdout,
                         Shown(spq_check::TextReport(report, zone), to_terminal));
  }
  return all_sound ? spq_check::kStatusSound : spq_check::kStatusFindings;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would hand its number to the next file.
  if (platform::Error err = platform::OpenClosedStandardStreams(); err) {
    platform::WriteAll(platform::kStderr, platform::StrCat(err.Message(), "\n"));
    return spq_check::kStatusFindings;
  }
  return Run(argc, argv);
}
