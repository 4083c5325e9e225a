/*
 * Adds up the check results of one segment group and renders the total as text or as a JSON
 * object. StartGroupReport sets the names, sequence range and gaps from the group itself, before
 * any file's result is known. FiguresOf then reduces a file's report to the numbers that
 * AddSegment sums into the GroupReport. Those calls must follow sequence order, because only the
 * first one can open the backlog that later ones extend. Both renderers read the finished report
 * without changing it.
 */
#include "spq/cmd/spq-check/group_report.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/base/path.h"
#include "platform/base/str_cat.h"
#include "platform/json/line_writer.h"
#include "spq/cmd/spq-check/json_report.h"
#include "spq/cmd/spq-check/position_note.h"
#include "spq/cmd/spq-check/text_report.h"
#include "spq/io.h"

namespace spq_check {
namespace {

// A count and its noun, singular for one: "1 segment", "3 segments".
std::string Counted(std::integral auto n, std::string_view noun) {
  // Only exactly 1 drops the "s", so zero reads "0 segments". The noun must be one that takes a
  // plain "s".
  return platform::StrCat(n, " ", noun, n == 1 ? "" : "s");
}

// " (a.o.c.1.log, a.o.c.2.log, a.o.c.3.log and 2 more)": the first few damaged files by base
// name, the folder being the group's.
void AppendDamagedNames(const std::vector<std::string>& paths, std::string& out) {
  if (paths.empty()) return;
  out += " (";
  const size_t named = std::min(paths.size(), kDamagedNamed);
  for (size_t i = 0; i < named; ++i) {
    // " and " joins the last name only when no count follows: three paths give "a, b and c", while
    // four give "a, b, c and 1 more".
    if (i > 0) out += i + 1 == named && named == paths.size() ? " and " : ", ";
    AppendTextValue(platform::path::Base(paths[i]), out);
  }
  if (named < paths.size()) platform::StrAppend(out, " and ", paths.size() - named, " more");
  out += ")";
}

void GapFields(platform::json::LineWriter& w, const spq::SequenceGap& gap) {
  w.String("after", gap.after);
  w.String("before", gap.before);
  w.Uint("missing", gap.missing);
}

}  // namespace

SegmentFigures FiguresOf(const FileReport& report) {
  SegmentFigures figures;
  figures.ok = report.ok();
  figures.damaged = report.damaged();
  // Stays empty for an undamaged file; AddSegment reads it only when damaged is set.
  if (figures.damaged) figures.damaged_path = report.path;
  if (report.frames) {
    figures.frames = report.frames->count;
    figures.payload_bytes = report.frames->payload_bytes;
    figures.frame_bytes = spq::FramesBytes(report.frames->count, report.frames->payload_bytes);
    // Both extremes are set together or not at all. AddSegment relies on this: it tests
    // min_payload alone before it dereferences max_payload too.
    if (report.frames->extremes) {
      figures.min_payload = report.frames->extremes->min_payload;
      figures.max_payload = report.frames->extremes->max_payload;
    }
  }
  // A position that was not placed leaves these fields empty, which keeps AddSegment from opening
  // a backlog.
  if (report.pos && report.pos->placed) {
    figures.frames_after_pos = report.pos->placed->frames_after;
    figures.bytes_after_pos = report.pos->placed->bytes_after;
    figures.position_elsewhere = PositionNote(report).has_value();
  }
  return figures;
}

GroupReport StartGroupReport(const spq::SegmentGroup& group, bool with_pos) {
  GroupReport report;
  report.folder = group.folder;
  report.dest = group.dest;
  report.method = group.method;
  // front() and back() need at least one segment; an empty group keeps both sequences as empty
  // strings.
  if (!group.segments.empty()) {
    report.first_sequence = group.segments.front().queue.Sequence();
    report.last_sequence = group.segments.back().queue.Sequence();
  }
  report.gaps = spq::FindSequenceGaps(group);
  // The segment count is left at 0 here, since AddSegment recognises the first file by it.
  report.with_pos = with_pos;
  return report;
}

void AddSegment(GroupReport& group, const SegmentFigures& figures) {
  // Must be read before the increment below.
  const bool first = group.segments == 0;
  ++group.segments;
  group.frames += figures.frames;
  group.payload_bytes += figures.payload_bytes;
  if (figures.min_payload) {
    // value_or lets the first file with frames be its own starting value, so no sentinel enters
    // the result: minima of 40, none and 12 give 12.
    group.min_payload =
        std::min(group.min_payload.value_or(*figures.min_payload), *figures.min_payload);
    group.max_payload =
        std::max(group.max_payload.value_or(*figures.max_payload), *figures.max_payload);
  }
  if (figures.damaged) {
    ++group.damaged_files;
    group.damaged_paths.push_back(figures.damaged_path);
  }
  // Counted apart from damage, because GroupReport::ok() looks at this count and the gaps, not at
  // damaged_files.
  if (!figures.ok) ++group.files_with_findings;
  if (first) {
    // If the first segment opens no backlog, it stays empty whatever the later segments hold.
    if (group.with_pos && figures.frames_after_pos) {
      const int64_t frames = *figures.frames_after_pos;
      // A first segment with nothing left to read counts as 0 segments. With 4 frames left here,
      // then files of 0 and 10 frames, the backlog is 14 frames in 2 segments.
      group.backlog = Backlog{frames, figures.bytes_after_pos.value_or(0), frames > 0 ? 1 : 0,
                              figures.position_elsewhere};
    }
  } else if (group.backlog) {
    group.backlog->frames += figures.frames;
    // Takes frame_bytes, not payload_bytes, because the backlog's bytes include the prefixes.
    group.backlog->bytes += figures.frame_bytes;
    if (figures.frames > 0) ++group.backlog->segments;
  }
}

std::string DescribeGap(const spq::SequenceGap& gap) {
  return platform::StrCat(Counted(gap.missing, "segment"), " missing between ", gap.after, " and ",
                          gap.before);
}

std::string GroupPattern(const GroupReport& group) {
  return platform::StrCat(group.folder, group.folder.ends_with('/') ? "" : "/", "*.", group.dest,
                          ".", group.method, ".*.log");
}

std::string GroupTextReport(const GroupReport& group, GapsIn gaps_in) {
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
  AppendDamagedNames(group.damaged_paths, out);
  if (gaps_in == GapsIn::kGroupLine) {
    for (const spq::SequenceGap& gap : group.gaps) {
      out += ", ";
      AppendTextValue(DescribeGap(gap), out);
    }
  }
  // A consumer that has read everything still gets "backlog 0 frames (0 bytes) in 0 segments"; the
  // part is left out only when there is no backlog value.
  if (group.backlog) {
    platform::StrAppend(out, ", backlog ", Counted(group.backlog->frames, "frame"), " (",
                        Counted(group.backlog->bytes, "byte"), ") in ",
                        Counted(group.backlog->segments, "segment"));
    if (group.backlog->position_elsewhere) platform::StrAppend(out, " (", kPositionElsewhere, ")");
  }
  out += "\n";
  if (gaps_in == GapsIn::kGroupLine) return out;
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
  WriteFramesObject(w, {.count = group.frames,
                        .payload_bytes = group.payload_bytes,
                        .min_payload = group.min_payload,
                        .max_payload = group.max_payload});
  w.Int("damaged_files", group.damaged_files);
  // Lists every damaged path in full, without the text form's limit of kDamagedNamed.
  w.BeginArray("damaged_paths");
  for (const std::string& path : group.damaged_paths) w.String(path);
  w.End();
  w.BeginArray("gaps");
  for (const spq::SequenceGap& gap : group.gaps) {
    w.BeginObject();
    GapFields(w, gap);
    w.End();
  }
  w.End();
  if (group.backlog) {
    w.BeginObject("backlog");
    w.Int("frames", group.backlog->frames);
    w.Int("bytes", group.backlog->bytes);
    w.Int("segments", group.backlog->segments);
    if (group.backlog->position_elsewhere) {
      w.String("note", kPositionElsewhere);
    } else {
      // The key is written even without a note, so the backlog object has the same keys either
      // way.
      w.Null("note");
    }
    w.End();
  } else {
    w.Null("backlog");
  }
  // Holds only the gaps, in the same sentence as the text form. A finding in a file makes "ok"
  // false below while this array can be empty.
  w.BeginArray("findings");
  for (const spq::SequenceGap& gap : group.gaps) {
    w.BeginObject();
    w.String("kind", "sequence");
    w.String("message", DescribeGap(gap));
    // A file finding's detail is an object of its kind's values too.
    w.BeginObject("detail");
    GapFields(w, gap);
    w.End();
    w.End();
  }
  w.End();
  w.Bool("ok", group.ok());
  w.End();
  return out;
}

}  // namespace spq_check
