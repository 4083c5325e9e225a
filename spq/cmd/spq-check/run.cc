#include "spq/cmd/spq-check/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/os_file.h"
#include "platform/base/output.h"
#include "platform/base/path.h"
#include "platform/base/str_cat.h"
#include "platform/flags/command_line.h"
#include "platform/text/terminal_safe.h"
#include "spq/cmd/spq-check/check.h"
#include "spq/cmd/spq-check/group_report.h"
#include "spq/cmd/spq-check/json_report.h"
#include "spq/cmd/spq-check/ordered_parallel.h"
#include "spq/cmd/spq-check/progress.h"
#include "spq/cmd/spq-check/report.h"
#include "spq/cmd/spq-check/text_report.h"
#include "spq/segments.h"

namespace spq_check {
namespace {

// Reports finished ahead of the one next written, per thread: enough to keep every thread busy
// while one large file holds up the output, few enough that memory stays flat.
constexpr size_t kWindowPerThread = 4;

// The buffer of each file opened: it serves the small reads of the header and the position file;
// the frames are read in chunks far larger, straight into the scan's own. A small one is not
// filled (and cleared) for nothing on every file of a large folder.
constexpr size_t kFileBufferSize = 16 << 10;

// One file to check, in the order of the output.
struct PlannedCheck {
  std::string path;
  bool with_pos = false;
  bool live_tail = false;
  std::optional<size_t> group;  // the index of its group, for a segment
  bool last_of_group = false;
  std::optional<platform::Error> path_error;  // a FILE that could not be looked into
};

struct Plan {
  std::vector<PlannedCheck> checks;
  std::vector<GroupReport> groups;
};

// -pos gives one consumer's position in one queue: the checked files must be the segments of
// one group, or one file. The refusal names what they are instead.
std::optional<std::string> PosRefusal(const spq::QueueFiles& found) {
  const size_t queues = found.groups.size() + found.misnamed.size();
  if (queues <= 1) return std::nullopt;
  std::string message = platform::StrCat(
      "-pos belongs to the segments of one queue, but the files are of ", queues, " queues: ");
  std::vector<std::string> names;
  for (const spq::SegmentGroup& group : found.groups) {
    names.push_back(GroupPattern(StartGroupReport(group, false)));
  }
  names.insert(names.end(), found.misnamed.begin(), found.misnamed.end());
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += ", ";
    AppendTextValue(names[i], message);
  }
  return message;
}

Plan MakePlan(const spq::QueueFiles& found, const Options& options) {
  Plan plan;
  const bool with_pos = !options.pos.empty();
  for (const spq::SegmentGroup& group : found.groups) {
    const size_t index = plan.groups.size();
    plan.groups.push_back(StartGroupReport(group, with_pos));
    for (size_t k = 0; k < group.segments.size(); ++k) {
      const bool last = k + 1 == group.segments.size();
      plan.checks.push_back({.path = group.segments[k].path,
                             // The position is where a consumer stands: in the oldest segment.
                             .with_pos = with_pos && k == 0,
                             // A writer appends only to the newest.
                             .live_tail = options.live && last,
                             .group = index,
                             .last_of_group = last});
    }
  }
  for (const std::string& path : found.misnamed) {
    plan.checks.push_back({.path = path, .with_pos = with_pos});
  }
  for (const spq::PathError& error : found.errors) {
    plan.checks.push_back({.path = error.path, .path_error = error.err});
  }
  return plan;
}

// A FILE that could not be looked into, reported like a file that cannot be opened.
FileReport UnusablePathReport(const PlannedCheck& planned) {
  FileReport report;
  report.path = planned.path;
  report.findings.push_back({FindingKind::kFile, std::string(planned.path_error->Message())});
  return report;
}

// A progress line for large files, only when a person is watching standard error.
ProgressStarter ProgressOnTerminal() {
  return [](const std::string& path, int64_t size) -> std::unique_ptr<ScanProgress> {
    if (size <= kProgressMinSize) return nullptr;
    // The line only ever goes to a terminal, so the name is always shown safely.
    std::string name;
    platform::AppendTerminalSafe(platform::path::Base(path), name);
    return std::make_unique<ProgressLine>(platform::kStderr, name, size);
  };
}

// Every object of the JSON form says what it is about first; the file report is the object of
// the file's own check, which knows nothing of the stream it goes into.
std::string FileJsonObject(const FileReport& report, const platform::Zone& zone) {
  std::string object = JsonReport(report, zone);
  return platform::StrCat("{\"type\":\"file\",", std::string_view(object).substr(1));
}

// A report as it goes out. Paths, names and error texts come from outside, so on a terminal
// their control characters are shown as text instead of being sent.
std::string Shown(std::string text, bool json, bool to_terminal) {
  if (!to_terminal) return text;
  std::string shown;
  if (json) {
    platform::AppendTerminalSafeJson(text, shown);
  } else {
    platform::AppendTerminalSafe(text, shown);
  }
  return shown;
}

// What a worker hands on: the report as written, and what its group adds up.
struct CheckedFile {
  std::string shown;
  SegmentFigures figures;
};

class Run {
 public:
  Run(const Options& options, const RunEnvironment& env, Plan plan, int threads)
      : options_(options), env_(env), plan_(std::move(plan)), threads_(threads) {
    if (env.stderr_terminal && (threads_ == 1 || plan_.checks.size() == 1)) {
      // Lines of several files at once would overwrite each other.
      progress_ = ProgressOnTerminal();
    }
  }

  // Checks and writes everything; false when the output failed (write_error says how).
  bool CheckAll() {
    const size_t window = kWindowPerThread * static_cast<size_t>(threads_);
    slots_.resize(window);
    const bool written = RunInOrder(
        plan_.checks.size(), threads_, window, [&](size_t i) { slots_[i % window] = Check(i); },
        [&](size_t i) { return Deliver(i, slots_[i % window]); });
    return written && WriteGroupLines();
  }

  bool all_sound() const { return all_sound_; }
  const platform::Error& write_error() const { return write_error_; }

 private:
  CheckedFile Check(size_t i) const {
    const PlannedCheck& planned = plan_.checks[i];
    FileReport report;
    if (planned.path_error) {
      report = UnusablePathReport(planned);
    } else {
      CheckSettings settings;
      settings.pwd_env = env_.pwd_env;
      if (planned.with_pos) settings.pos_path = options_.pos;
      settings.now = std::chrono::system_clock::now();
      settings.start_progress = progress_;
      settings.live_tail = planned.live_tail;
      // Each check has a file system of its own: nothing of one file's read is shared.
      platform::OsFileSystem fs(platform::RealSyscalls(), kFileBufferSize);
      report = CheckFile(fs, planned.path, settings);
    }
    CheckedFile checked;
    checked.figures = FiguresOf(report);
    if (options_.summary) {
      // A sound file has nothing to say in a summary.
      if (report.ok()) return checked;
      checked.shown =
          options_.json ? FileJsonObject(report, env_.zone) + "\n" : SummaryLine(report);
      checked.shown = Shown(std::move(checked.shown), options_.json, env_.stdout_terminal);
    } else if (options_.json) {
      checked.shown = Shown(FileJsonObject(report, env_.zone) + "\n", true, env_.stdout_terminal);
    } else {
      // A blank line between blocks.
      checked.shown =
          Shown((i > 0 ? "\n" : "") + TextReport(report, env_.zone), false, env_.stdout_terminal);
    }
    return checked;
  }

  bool Deliver(size_t i, CheckedFile& checked) {
    all_sound_ = all_sound_ && checked.figures.ok;
    if (options_.summary && !options_.json) {
      // The summary's file lines come after the queues' lines.
      file_lines_ += checked.shown;
    } else if (!Write(checked.shown)) {
      return false;
    }
    checked.shown = std::string();  // gives back its memory before the slot waits for reuse
    const PlannedCheck& planned = plan_.checks[i];
    if (!planned.group) return true;
    GroupReport& group = plan_.groups[*planned.group];
    AddSegment(group, checked.figures);
    if (!planned.last_of_group) return true;
    all_sound_ = all_sound_ && group.ok();
    if (options_.json) {
      return Write(Shown(GroupJsonReport(group) + "\n", true, env_.stdout_terminal));
    }
    group_lines_ +=
        GroupTextReport(group, options_.summary ? GapsIn::kGroupLine : GapsIn::kFindingLines);
    return true;
  }

  // The text form ends with the groups' lines, after a blank line; a summary is the groups'
  // lines, then those of the files with findings.
  bool WriteGroupLines() {
    if (options_.summary) {
      return Write(Shown(group_lines_, false, env_.stdout_terminal) + file_lines_);
    }
    if (group_lines_.empty()) return true;
    return Write(
        Shown((plan_.checks.empty() ? "" : "\n") + group_lines_, false, env_.stdout_terminal));
  }

  bool Write(std::string_view bytes) {
    if (bytes.empty()) return true;  // a summary's sound file: no system call for nothing
    write_error_ = platform::WriteOut(platform::kStdout, bytes);
    return !write_error_;
  }

  const Options& options_;
  const RunEnvironment& env_;
  Plan plan_;
  const int threads_;
  ProgressStarter progress_;
  std::vector<CheckedFile> slots_;
  bool all_sound_ = true;
  std::string group_lines_;
  std::string file_lines_;  // a summary's, already shown
  platform::Error write_error_;
};

// Entries of the folders that are not queue files: listed once, and counted, on standard error.
void ReportSkipped(const std::vector<spq::SkippedEntry>& skipped, bool to_terminal) {
  if (skipped.empty()) return;
  std::string text;
  for (const spq::SkippedEntry& entry : skipped) {
    text += "skipped: ";
    AppendTextValue(entry.path, text);
    platform::StrAppend(text, ": ", spq::SkipReasonText(entry.reason), "\n");
  }
  platform::StrAppend(text, skipped.size(), skipped.size() == 1 ? " entry" : " entries",
                      " skipped: not queue files\n");
  platform::WriteAll(platform::kStderr, Shown(std::move(text), false, to_terminal));
}

int Threads(const Options& options) {
  const int64_t asked = options.jobs > 0 ? options.jobs : UsableCores();
  return static_cast<int>(std::min(asked, kMaxJobs));
}

}  // namespace

int RunChecks(const Options& options, std::span<const std::string> files,
              const RunEnvironment& env) {
  platform::OsFileSystem fs;
  const spq::QueueFiles found =
      spq::CollectQueueFiles(fs, files, {.pwd_env = env.pwd_env, .recursive = options.recursive});
  if (!options.pos.empty()) {
    if (std::optional<std::string> refusal = PosRefusal(found)) {
      return platform::ReportUsageError(platform::kStderr, *refusal, Usage(env.program));
    }
  }
  ReportSkipped(found.skipped, env.stderr_terminal);

  Run run(options, env, MakePlan(found, options), Threads(options));
  if (!run.CheckAll()) {
    platform::WriteAll(
        platform::kStderr,
        platform::StrCat("failed to write the report: ", run.write_error().Message(), "\n"));
    return kStatusOutputFailed;
  }
  return run.all_sound() ? kStatusSound : kStatusFindings;
}

}  // namespace spq_check
