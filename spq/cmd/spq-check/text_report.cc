#include "spq/cmd/spq-check/text_report.h"

#include <cstdint>
#include <string_view>

#include "platform/base/str_cat.h"

namespace spq_check {
namespace {

using platform::StrAppend;

std::string_view Bool(bool value) { return value ? "true" : "false"; }

void Time(std::string& out, std::string_view key, int64_t t, const platform::Zone& zone) {
  StrAppend(out, key, ": ", platform::FormatRfc3339(t, zone), " (", t, ")\n");
}

void Header(std::string& out, const HeaderFacts& header, const platform::Zone& zone) {
  if (header.length) StrAppend(out, "header.length: ", *header.length, "\n");
  if (!header.decoded) return;
  StrAppend(out, "header.version: ", header.header.Version, "\n");
  StrAppend(out, "header.max_count: ", header.header.MaxCount, "\n");
  Time(out, "header.created", header.header.CreatedTime, zone);
  Time(out, "header.outdated", header.header.OutdateTime, zone);
}

void Frames(std::string& out, const FrameStats& frames) {
  StrAppend(out, "frames.count: ", frames.count, "\n");
  StrAppend(out, "frames.payload_bytes: ", frames.payload_bytes, "\n");
  if (frames.count == 0) return;
  StrAppend(out, "frames.min_payload: ", frames.min_payload, "\n");
  StrAppend(out, "frames.max_payload: ", frames.max_payload, "\n");
  StrAppend(out, "frames.first_offset: ", frames.first_offset, "\n");
  StrAppend(out, "frames.last_offset: ", frames.last_offset, "\n");
}

void Pos(std::string& out, const PosFacts& pos) {
  StrAppend(out, "pos.path: ", pos.path, "\n");
  if (!pos.read) {
    StrAppend(out, "pos.error: ", pos.error, "\n");
    return;
  }
  StrAppend(out, "pos.offset: ", pos.offset, "\n");
  StrAppend(out, "pos.processed_events: ", pos.processed_events, "\n");
  if (!pos.on_boundary) return;
  StrAppend(out, "pos.on_boundary: ", Bool(*pos.on_boundary), "\n");
  StrAppend(out, "pos.frames_after: ", pos.frames_after, "\n");
  StrAppend(out, "pos.bytes_after: ", pos.bytes_after, "\n");
}

}  // namespace

std::string TextReport(const FileReport& report, const platform::Zone& zone) {
  std::string out;
  StrAppend(out, "path: ", report.path, "\n");
  StrAppend(out, "name_ok: ", Bool(report.name_ok), "\n");
  if (report.name_ok) {
    StrAppend(out, "dest: ", report.dest, "\n");
    StrAppend(out, "method: ", report.method, "\n");
  } else if (!report.name_error.empty()) {
    StrAppend(out, "name_error: ", report.name_error, "\n");
  }
  Header(out, report.header, zone);
  if (report.end.kind != EndKind::kNotRead) Frames(out, report.frames);
  if (report.opened) {
    StrAppend(out, "bytes_read: ", report.bytes_read, "\n");
    if (report.file_size) StrAppend(out, "file_size: ", *report.file_size, "\n");
  }
  StrAppend(out, "end: ", DescribeEnd(report.end), "\n");
  if (report.pos) Pos(out, *report.pos);
  for (const Finding& finding : report.findings) {
    StrAppend(out, "finding: ", FindingKindName(finding.kind), ": ", finding.message, "\n");
  }
  StrAppend(out, "ok: ", Bool(report.ok()), "\n");
  return out;
}

}  // namespace spq_check
