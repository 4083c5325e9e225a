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

using platform::StrCat;

void Add(FileReport& report, FindingKind kind, std::string message, FindingDetail detail = {}) {
  report.findings.push_back({kind, std::move(message), detail});
}

void CheckName(FileReport& report) {
  platform::Result<spq::FQueue> queue = spq::OpenFQueue(report.path);
  if (queue.err()) {
    report.name_error = std::string(queue.err().Message());
    Add(report, FindingKind::kName,
        StrCat(*report.name_error, ": the name does not fit ", kNamePattern),
        NameDetail{kNamePattern});
    return;
  }
  report.name = QueueName{queue.value().Dest(), queue.value().Method()};
}

PosFacts ReadPos(platform::FileSystem& fs, const std::string& path) {
  PosFacts facts;
  facts.path = path;
  // Like the queue files, the position file is opened without waiting: a stray FIFO is a finding,
  // not a run that hangs.
  spq::PosFile pos = spq::readPosFile(fs, path, spq::PosOpen::kNoWait);
  if (pos.err) {
    facts.error = std::string(pos.err.Message());
  } else {
    facts.record = PosRecord{pos.offset, pos.processed_events};
  }
  return facts;
}

// The finding of a header check's verdict, with the values it judged.
void AddVerdict(FileReport& report, const platform::Error& verdict, const spq::FQueueHeader& header,
                std::chrono::system_clock::time_point now) {
  if (verdict == spq::errInvalidTTL) {
    const int64_t now_seconds =
        std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // The verdict says the outdate time lies beyond this limit, so neither sum overflows.
    const TtlDetail ttl{.outdate_time = header.OutdateTime,
                        .latest_allowed = now_seconds + spq::kMaxTTLAheadSeconds,
                        .beyond = header.OutdateTime - (now_seconds + spq::kMaxTTLAheadSeconds)};
    Add(report, FindingKind::kTTL,
        StrCat(verdict.Message(), ": the outdate time ", ttl.outdate_time, " lies ", ttl.beyond,
               " s beyond ", ttl.latest_allowed, ", an hour after the check"),
        ttl);
    return;
  }
  const MaxCountDetail max_count{.max_count = header.MaxCount, .limit = spq::kMaxMaxCount};
  Add(report, FindingKind::kMaxCount,
      StrCat(verdict.Message(), ": ", max_count.max_count, " is over the limit ", max_count.limit),
      max_count);
}

// Reads the header; where the first frame starts when the frames can be read after it. A live
// segment, a regular file
// that ends inside its header block (or is empty), has its header still being written: that is
// its end, a write in progress like a frame cut short at the end, and no finding.
std::optional<int64_t> CheckHeaderBlock(platform::File& file, const CheckSettings& settings,
                                        bool regular, FileReport& report) {
  spq::ReadHeaderResult read = spq::ReadHeader(file);
  HeaderFacts& facts = report.header.emplace();
  facts.length = read.length;
  if (read.err) {
    report.bytes_read = read.bytes_read;
    if (settings.live_tail && regular && read.ends_inside) {
      report.end = DataEnd::InProgress(0, EndPart::kHeader, read.declared(), read.bytes_read);
    } else {
      Add(report, FindingKind::kHeader, std::string(read.err.Message()));
    }
    return std::nullopt;
  }
  const spq::FQueueHeader& header = facts.fields.emplace(std::move(read.header));
  for (const platform::Error& verdict : spq::CheckHeader(header, settings.now)) {
    AddVerdict(report, verdict, header, settings.now);
  }
  return read.bytes_read;
}

void CheckFrames(platform::File& file, int64_t first_offset, const CheckSettings& settings,
                 FileReport& report) {
  ScanSettings scan_settings{.live_tail = settings.live_tail};
  if (report.pos && report.pos->record) scan_settings.pos_offset = report.pos->record->offset;
  std::unique_ptr<ScanProgress> progress;
  if (settings.start_progress && report.file_size) {
    progress = settings.start_progress(report.path, *report.file_size);
  }
  scan_settings.progress = progress.get();

  ScanResult scan = ScanFrames(file, first_offset, scan_settings);
  progress.reset();  // clears the indicator before anything else is written
  report.frames = scan.frames;
  report.end = std::move(scan.end);
  report.bytes_read = scan.bytes_read;
  report.damage = std::move(scan.damage);
  if (report.pos) report.pos->placed = scan.pos;
}

// A clean end is judged against the file's size once both sizes are known. A file that changed
// while it was read is judged by what was read: its frames ended at a boundary. One whose size
// stayed the same must end there; ending elsewhere, it changed and changed back.
void JudgeCleanEnd(FileReport& report) {
  if (report.end.kind != EndKind::kClean || !report.file_size || report.changed()) return;
  const int64_t at = *report.end.offset;
  if (at == *report.file_size) return;
  report.end = DataEnd::ReadError(
      at, StrCat("the data ended at offset ", at, " but the file was ", *report.file_size,
                 " bytes long: it changed while it was read"));
}

// The findings about the data and the position file, once all is known about the frames.
void AddDataFindings(FileReport& report) {
  if (report.end.kind != EndKind::kNotRead && report.end.IsDamage()) {
    Add(report, FindingKind::kEnd, DescribeEnd(report.end));
  }
  if (!report.pos) return;
  const PosFacts& pos = *report.pos;
  if (pos.error) {
    Add(report, FindingKind::kPos, StrCat("failed to read pos file: ", *pos.error));
  } else if (pos.placed && !pos.placed->on_boundary) {
    Add(report, FindingKind::kPos,
        StrCat("the position offset ", pos.record->offset, " lies on no frame boundary"));
  }
}

void CheckOpenFile(platform::FileSystem& fs, const CheckSettings& settings, FileReport& report) {
  platform::Result<std::unique_ptr<platform::File>> opened = fs.OpenNoWait(report.path);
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
  const bool regular = info.value().regular;
  if (regular) report.file_size = info.value().size;
  if (std::optional<int64_t> first_frame = CheckHeaderBlock(file, settings, regular, report)) {
    CheckFrames(file, *first_frame, settings, report);
  }
  if (regular) {
    if (platform::Result<platform::FileInfo> last = file.Stat(); !last.err()) {
      report.file_size_at_end = last.value().size;
    }
  }
  JudgeCleanEnd(report);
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
    Add(report, FindingKind::kPath, StrCat("failed to resolve path: ", absolute.err().Message()));
  } else {
    report.path = std::move(absolute.value());
    CheckName(report);
    CheckOpenFile(fs, settings, report);
  }
  AddDataFindings(report);
  return report;
}

}  // namespace spq_check
