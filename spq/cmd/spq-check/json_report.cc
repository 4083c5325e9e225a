#include "spq/cmd/spq-check/json_report.h"

#include <cstdint>
#include <string_view>

#include "platform/json/line_writer.h"

namespace spq_check {
namespace {

using platform::json::LineWriter;

void StringOrNull(LineWriter& w, std::string_view key, bool known, std::string_view value) {
  if (known) {
    w.String(key, value);
  } else {
    w.Null(key);
  }
}

void IntOrNull(LineWriter& w, std::string_view key, bool known, int64_t value) {
  if (known) {
    w.Int(key, value);
  } else {
    w.Null(key);
  }
}

void Header(LineWriter& w, const FileReport& report, const platform::Zone& zone) {
  if (!report.opened) return w.Null("header");
  const HeaderFacts& h = report.header;
  w.BeginObject("header");
  IntOrNull(w, "length", h.length.has_value(), h.length.value_or(0));
  w.Bool("decoded", h.decoded);
  IntOrNull(w, "version", h.decoded, h.header.Version);
  IntOrNull(w, "max_count", h.decoded, h.header.MaxCount);
  IntOrNull(w, "created_time", h.decoded, h.header.CreatedTime);
  StringOrNull(w, "created", h.decoded, platform::FormatRfc3339(h.header.CreatedTime, zone));
  IntOrNull(w, "outdate_time", h.decoded, h.header.OutdateTime);
  StringOrNull(w, "outdated", h.decoded, platform::FormatRfc3339(h.header.OutdateTime, zone));
  w.End();
}

void Frames(LineWriter& w, const FileReport& report) {
  if (report.end.kind == EndKind::kNotRead) return w.Null("frames");
  const FrameStats& f = report.frames;
  const bool any = f.count > 0;
  w.BeginObject("frames");
  w.Int("count", f.count);
  w.Int("payload_bytes", f.payload_bytes);
  IntOrNull(w, "min_payload", any, f.min_payload);
  IntOrNull(w, "max_payload", any, f.max_payload);
  IntOrNull(w, "first_offset", any, f.first_offset);
  IntOrNull(w, "last_offset", any, f.last_offset);
  w.End();
}

void End(LineWriter& w, const DataEnd& end) {
  const bool cut = end.kind == EndKind::kCutShort;
  const bool marker = end.kind == EndKind::kBadMarker;
  const bool error = end.kind == EndKind::kTooLarge || end.kind == EndKind::kReadError;
  w.BeginObject("end");
  w.String("kind", EndKindName(end.kind));
  IntOrNull(w, "offset", end.kind != EndKind::kNotRead, end.offset);
  StringOrNull(w, "part", cut, FramePartName(end.part));
  IntOrNull(w, "declared", cut || end.kind == EndKind::kTooLarge, end.declared);
  IntOrNull(w, "present", cut, end.present);
  StringOrNull(w, "marker", marker, MarkerName(end.marker));
  IntOrNull(w, "found", marker, end.found);
  StringOrNull(w, "error", error, end.error);
  w.String("description", DescribeEnd(end));
  w.End();
}

void Pos(LineWriter& w, const std::optional<PosFacts>& pos) {
  if (!pos) return w.Null("pos");
  w.BeginObject("pos");
  w.String("path", pos->path);
  w.Bool("read", pos->read);
  StringOrNull(w, "error", !pos->read, pos->error);
  IntOrNull(w, "offset", pos->read, pos->offset);
  IntOrNull(w, "processed_events", pos->read, pos->processed_events);
  if (pos->on_boundary) {
    w.Bool("on_boundary", *pos->on_boundary);
  } else {
    w.Null("on_boundary");
  }
  const bool placed = pos->on_boundary.has_value();
  IntOrNull(w, "frames_after", placed, pos->frames_after);
  IntOrNull(w, "bytes_after", placed, pos->bytes_after);
  w.End();
}

}  // namespace

std::string JsonReport(const FileReport& report, const platform::Zone& zone) {
  std::string out;
  LineWriter w(out);
  w.BeginObject();
  w.String("path", report.path);
  w.Bool("name_ok", report.name_ok);
  StringOrNull(w, "dest", report.name_ok, report.dest);
  StringOrNull(w, "method", report.name_ok, report.method);
  StringOrNull(w, "name_error", !report.name_error.empty(), report.name_error);
  Header(w, report, zone);
  Frames(w, report);
  IntOrNull(w, "bytes_read", report.opened, report.bytes_read);
  IntOrNull(w, "file_size", report.file_size.has_value(), report.file_size.value_or(0));
  End(w, report.end);
  Pos(w, report.pos);
  w.BeginArray("findings");
  for (const Finding& finding : report.findings) {
    w.BeginObject();
    w.String("kind", FindingKindName(finding.kind));
    w.String("message", finding.message);
    w.End();
  }
  w.End();
  w.Bool("ok", report.ok());
  w.End();
  return out;
}

}  // namespace spq_check
