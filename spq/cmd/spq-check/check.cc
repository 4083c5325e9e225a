#include "spq/cmd/spq-check/check.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/base/path.h"
#include "platform/base/str_cat.h"
#include "spq/fqueue.h"
#include "spq/pos_file.h"

namespace spq_check {
namespace {

void Add(FileReport& report, FindingKind kind, std::string message) {
  report.findings.push_back({kind, std::move(message)});
}

void CheckName(FileReport& report) {
  platform::Result<spq::FQueue> queue = spq::OpenFQueue(report.path);
  if (queue.err()) {
    report.name_error = std::string(queue.err().Message());
    Add(report, FindingKind::kName, report.name_error);
    return;
  }
  report.name_ok = true;
  report.dest = queue.value().Dest();
  report.method = queue.value().Method();
}

PosFacts ReadPos(platform::FileSystem& fs, const std::string& path) {
  PosFacts facts;
  facts.path = path;
  spq::PosFile pos = spq::readPosFile(fs, path);
  if (pos.err) {
    facts.error = std::string(pos.err.Message());
    return facts;
  }
  facts.read = true;
  facts.offset = pos.offset;
  facts.processed_events = pos.processed_events;
  return facts;
}

// Reads the header; true when the frames can be read after it.
bool CheckHeaderBlock(platform::File& file, const CheckSettings& settings, FileReport& report) {
  spq::ReadHeaderResult read = spq::ReadHeader(file);
  report.header.length = read.length;
  if (read.err) {
    Add(report, FindingKind::kHeader, std::string(read.err.Message()));
    return false;
  }
  report.header.decoded = true;
  report.header.header = std::move(read.header);
  for (const platform::Error& verdict : spq::CheckHeader(report.header.header, settings.now)) {
    const FindingKind kind =
        verdict == spq::errInvalidTTL ? FindingKind::kTTL : FindingKind::kMaxCount;
    Add(report, kind, std::string(verdict.Message()));
  }
  return true;
}

void CheckFrames(platform::File& file, const CheckSettings& settings, FileReport& report) {
  const int64_t first_offset = 4 + *report.header.length;
  std::optional<int64_t> pos_offset;
  if (report.pos && report.pos->read) pos_offset = report.pos->offset;
  std::unique_ptr<ScanProgress> progress;
  if (settings.start_progress && report.file_size) {
    progress = settings.start_progress(report.path, *report.file_size);
  }

  ScanResult scan = ScanFrames(file, first_offset, report.file_size, pos_offset, progress.get());
  progress.reset();  // clears the indicator before anything else is written
  report.frames = scan.frames;
  report.end = std::move(scan.end);
  report.bytes_read = scan.bytes_read;
  if (report.end.kind != EndKind::kClean) Add(report, FindingKind::kEnd, DescribeEnd(report.end));
  if (pos_offset) {
    report.pos->on_boundary = scan.pos.on_boundary;
    report.pos->frames_after = scan.pos.frames_after;
    report.pos->bytes_after = scan.pos.bytes_after;
  }
}

// The findings about the position file, once all is known about the frames.
void CheckPos(FileReport& report) {
  if (!report.pos) return;
  const PosFacts& pos = *report.pos;
  if (!pos.read) {
    Add(report, FindingKind::kPos, platform::StrCat("failed to read pos file: ", pos.error));
  } else if (pos.on_boundary == false) {
    Add(report, FindingKind::kPos,
        platform::StrCat("the position offset ", pos.offset, " lies on no frame boundary"));
  }
}

void CheckOpenFile(platform::FileSystem& fs, const CheckSettings& settings, FileReport& report) {
  platform::Result<std::unique_ptr<platform::File>> opened = fs.Open(report.path);
  if (opened.err()) {
    Add(report, FindingKind::kFile, std::string(opened.err().Message()));
    return;
  }
  platform::File& file = *opened.value();
  platform::Result<platform::FileInfo> info = file.Stat();
  if (info.err()) {
    Add(report, FindingKind::kFile, std::string(info.err().Message()));
    return;
  }
  report.opened = true;
  if (info.value().regular) report.file_size = info.value().size;
  if (CheckHeaderBlock(file, settings, report)) {
    CheckFrames(file, settings, report);
  } else if (platform::Result<int64_t> at = file.Seek(0, platform::Whence::kCurrent); !at.err()) {
    report.bytes_read = at.value();
  }
  // Only read: a failure to close loses nothing.
  (void)file.Close();
}

}  // namespace

FileReport CheckFile(platform::FileSystem& fs, const std::string& path,
                     const CheckSettings& settings) {
  FileReport report;
  // The position file is read first: its offset is placed among the frames as they go by.
  if (!settings.pos_path.empty()) report.pos = ReadPos(fs, settings.pos_path);
  platform::Result<std::string> absolute = platform::path::MakeAbsolute(path, settings.pwd_env);
  if (absolute.err()) {
    report.path = path;
    Add(report, FindingKind::kPath,
        platform::StrCat("failed to resolve path: ", absolute.err().Message()));
  } else {
    report.path = std::move(absolute.value());
    CheckName(report);
    CheckOpenFile(fs, settings, report);
  }
  CheckPos(report);
  return report;
}

}  // namespace spq_check
