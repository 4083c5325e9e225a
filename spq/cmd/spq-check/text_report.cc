/*
 * Turns a finished FileReport into text for a reader or a line-based tool. TextReport runs one
 * helper per section in a fixed order, and all of them append to the same string, so the order of
 * the calls is the order of the lines. A fact that is absent is an empty optional, and its lines
 * are skipped. Strings that may hold outside bytes pass through AppendTextValue, while numbers,
 * booleans and times are appended directly. SummaryLine builds its single line separately from the
 * report's findings.
 */
#include "spq/cmd/spq-check/text_report.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/str_cat.h"
#include "platform/text/quote.h"
#include "spq/cmd/spq-check/position_note.h"

namespace spq_check {
namespace {

using platform::StrAppend;

std::string_view Bool(bool value) { return value ? "true" : "false"; }

// A "key: value" line whose value comes from outside.
void TextLine(std::string& out, std::string_view key, std::string_view value) {
  StrAppend(out, key, ": ");
  AppendTextValue(value, out);
  out += '\n';
}

// Writes the moment twice, in `zone` and as plain seconds, so that the number stays the same
// whatever the zone: 1700000000 in UTC gives "2023-11-14T22:13:20Z (1700000000)".
void Time(std::string& out, std::string_view key, int64_t t, const platform::Zone& zone) {
  StrAppend(out, key, ": ", platform::FormatRfc3339(t, zone), " (", t, ")\n");
}

void Name(std::string& out, const FileReport& report) {
  StrAppend(out, "name_ok: ", Bool(report.name.has_value()), "\n");
  if (report.name) {
    TextLine(out, "dest", report.name->dest);
    TextLine(out, "method", report.name->method);
  }
  if (report.name_error) TextLine(out, "name_error", *report.name_error);
}

void Header(std::string& out, const HeaderFacts& header, const platform::Zone& zone) {
  if (header.length) StrAppend(out, "header.length: ", *header.length, "\n");
  // The length can be known while the fields are not; its line then stands alone.
  if (!header.fields) return;
  StrAppend(out, "header.version: ", header.fields->Version, "\n");
  StrAppend(out, "header.max_count: ", header.fields->MaxCount, "\n");
  Time(out, "header.created", header.fields->CreatedTime, zone);
  Time(out, "header.outdated", header.fields->OutdateTime, zone);
}

void Frames(std::string& out, const FrameStats& frames) {
  StrAppend(out, "frames.count: ", frames.count, "\n");
  StrAppend(out, "frames.payload_bytes: ", frames.payload_bytes, "\n");
  // Without extremes the count and the payload total are still written, and only the four lines
  // below are left out.
  if (!frames.extremes) return;
  StrAppend(out, "frames.min_payload: ", frames.extremes->min_payload, "\n");
  StrAppend(out, "frames.max_payload: ", frames.extremes->max_payload, "\n");
  StrAppend(out, "frames.first_offset: ", frames.extremes->first_offset, "\n");
  StrAppend(out, "frames.last_offset: ", frames.extremes->last_offset, "\n");
}

void Sizes(std::string& out, const FileReport& report) {
  if (report.bytes_read) StrAppend(out, "bytes_read: ", *report.bytes_read, "\n");
  if (report.file_size) StrAppend(out, "file_size: ", *report.file_size, "\n");
  // file_size_at_end is dereferenced with no test of its own, so changed() must be true only when
  // it is set.
  if (report.changed()) StrAppend(out, "file_size_at_end: ", *report.file_size_at_end, "\n");
}

// The caller must have checked report.pos, which is dereferenced at once. The lines go as far as
// the facts do: path, then record, then placement. Each early return drops what follows, the note
// included.
void Pos(std::string& out, const FileReport& report) {
  const PosFacts& pos = *report.pos;
  TextLine(out, "pos.path", pos.path);
  if (pos.error) TextLine(out, "pos.error", *pos.error);
  if (!pos.record) return;
  StrAppend(out, "pos.offset: ", pos.record->offset, "\n");
  StrAppend(out, "pos.processed_events: ", pos.record->processed_events, "\n");
  if (!pos.placed) return;
  StrAppend(out, "pos.on_boundary: ", Bool(pos.placed->on_boundary), "\n");
  StrAppend(out, "pos.frames_after: ", pos.placed->frames_after, "\n");
  StrAppend(out, "pos.bytes_after: ", pos.placed->bytes_after, "\n");
  if (std::optional<std::string> note = PositionNote(report)) TextLine(out, "pos.note", *note);
}

}  // namespace

void AppendTextValue(std::string_view text, std::string& out) {
  platform::AppendOutsideValue(text, out);
}

std::string TextReport(const FileReport& report, const platform::Zone& zone) {
  std::string out;
  TextLine(out, "path", report.path);
  Name(out, report);
  if (report.header) Header(out, *report.header, zone);
  if (report.frames) Frames(out, *report.frames);
  Sizes(out, report);
  TextLine(out, "end", DescribeEnd(report.end));
  if (report.damage) {
    for (const DamagedRange& range : *report.damage) {
      TextLine(out, "damage", DescribeDamage(range));
      TextLine(out, "damage.cost", DescribeCost(range));
    }
  }
  if (report.pos) Pos(out, report);
  for (const Finding& finding : report.findings) {
    StrAppend(out, "finding: ", FindingKindName(finding.kind), ": ");
    AppendTextValue(finding.message, out);
    out += '\n';
  }
  StrAppend(out, "ok: ", Bool(report.ok()), "\n");
  return out;
}

std::string SummaryLine(const FileReport& report) {
  if (report.ok()) return {};
  // A report that is not ok must hold at least one finding, since front() of an empty container is
  // undefined.
  const Finding& first = report.findings.front();
  std::string out = "file: ";
  AppendTextValue(report.path, out);
  StrAppend(out, ": ", FindingKindName(first.kind), ": ");
  AppendTextValue(first.message, out);
  // The first finding is already in the line and is taken off the count: two findings give "(and 1
  // more finding)", three give "(and 2 more findings)", and one adds nothing.
  if (const size_t more = report.findings.size() - 1; more > 0) {
    StrAppend(out, " (and ", more, more == 1 ? " more finding)" : " more findings)");
  }
  out += '\n';
  return out;
}

}  // namespace spq_check
