#include "spq/cmd/spq-check/group_report.h"

#include <cstdint>
#include <string_view>

#include "platform/base/str_cat.h"
#include "platform/json/line_writer.h"
#include "spq/cmd/spq-check/text_report.h"
#include "spq/io.h"

namespace spq_check {
namespace {

// A count and its noun, singular for one: "1 segment", "3 segments".
std::string Counted(int64_t n, std::string_view noun) {
  return platform::StrCat(n, " ", noun, n == 1 ? "" : "s");
}

}  // namespace

SegmentFigures FiguresOf(const FileReport& report) {
  SegmentFigures figures;
  figures.ok = report.ok();
  figures.damaged = report.damaged();
  if (report.frames) {
    figures.frames = report.frames->count;
    figures.payload_bytes = report.frames->payload_bytes;
    figures.frame_bytes = spq::FramesBytes(report.frames->count, report.frames->payload_bytes);
  }
  if (report.pos && report.pos->placed) {
    figures.frames_after_pos = report.pos->placed->frames_after;
    figures.bytes_after_pos = report.pos->placed->bytes_after;
  }
  return figures;
}

GroupReport StartGroupReport(const spq::SegmentGroup& group, bool with_pos) {
  GroupReport report;
  report.folder = group.folder;
  report.dest = group.dest;
  report.method = group.method;
  if (!group.segments.empty()) {
    report.first_sequence = group.segments.front().queue.Sequence();
    report.last_sequence = group.segments.back().queue.Sequence();
  }
  report.gaps = spq::FindSequenceGaps(group);
  report.with_pos = with_pos;
  return report;
}

void AddSegment(GroupReport& group, const SegmentFigures& figures) {
  const bool first = group.segments == 0;
  ++group.segments;
  group.frames += figures.frames;
  group.payload_bytes += figures.payload_bytes;
  if (figures.damaged) ++group.damaged_files;
  if (!figures.ok) ++group.files_with_findings;
  if (first) {
    if (group.with_pos && figures.frames_after_pos) {
      const int64_t frames = *figures.frames_after_pos;
      group.backlog = Backlog{frames, figures.bytes_after_pos.value_or(0), frames > 0 ? 1 : 0};
    }
  } else if (group.backlog) {
    group.backlog->frames += figures.frames;
    group.backlog->bytes += figures.frame_bytes;
    if (figures.frames > 0) ++group.backlog->segments;
  }
}

std::string DescribeGap(const spq::SequenceGap& gap) {
  return platform::StrCat(Counted(static_cast<int64_t>(gap.missing), "segment"),
                          " missing between ", gap.after, " and ", gap.before);
}

std::string GroupPattern(const GroupReport& group) {
  return platform::StrCat(group.folder, group.folder.ends_with('/') ? "" : "/", "*.", group.dest,
                          ".", group.method, ".*.log");
}

std::string GroupTextReport(const GroupReport& group) {
  std::string out = "group: ";
  AppendTextValue(GroupPattern(group), out);
  out += ": ";
  platform::StrAppend(out, Counted(group.segments, "segment"), ", sequence ");
  AppendTextValue(group.first_sequence, out);
  if (group.last_sequence != group.first_sequence) {
    out += " to ";
    AppendTextValue(group.last_sequence, out);
  }
  platform::StrAppend(out, ", ", Counted(group.frames, "frame"), ", ",
                      Counted(group.payload_bytes, "payload byte"), ", ",
                      Counted(group.damaged_files, "damaged file"));
  if (group.backlog) {
    platform::StrAppend(out, ", backlog ", Counted(group.backlog->frames, "frame"), " (",
                        Counted(group.backlog->bytes, "byte"), ") in ",
                        Counted(group.backlog->segments, "segment"));
  }
  out += "\n";
  for (const spq::SequenceGap& gap : group.gaps) {
    out += "finding: sequence: ";
    AppendTextValue(DescribeGap(gap), out);
    out += "\n";
  }
  return out;
}

std::string GroupJsonReport(const GroupReport& group) {
  std::string out;
  platform::json::LineWriter w(out);
  w.BeginObject();
  w.String("type", "group");
  w.String("folder", group.folder);
  w.String("dest", group.dest);
  w.String("method", group.method);
  w.Int("segments", group.segments);
  w.String("first_sequence", group.first_sequence);
  w.String("last_sequence", group.last_sequence);
  w.Int("frames", group.frames);
  w.Int("payload_bytes", group.payload_bytes);
  w.Int("damaged_files", group.damaged_files);
  w.BeginArray("gaps");
  for (const spq::SequenceGap& gap : group.gaps) {
    w.BeginObject();
    w.String("after", gap.after);
    w.String("before", gap.before);
    w.Int("missing", static_cast<int64_t>(gap.missing));
    w.End();
  }
  w.End();
  if (group.backlog) {
    w.BeginObject("backlog");
    w.Int("frames", group.backlog->frames);
    w.Int("bytes", group.backlog->bytes);
    w.Int("segments", group.backlog->segments);
    w.End();
  } else {
    w.Null("backlog");
  }
  w.BeginArray("findings");
  for (const spq::SequenceGap& gap : group.gaps) {
    w.BeginObject();
    w.String("kind", "sequence");
    w.String("message", DescribeGap(gap));
    w.End();
  }
  w.End();
  w.Bool("ok", group.ok());
  w.End();
  return out;
}

}  // namespace spq_check
