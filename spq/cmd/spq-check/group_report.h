// GroupReport: what the check of a queue's segments (the files of one folder, dest and method)
// adds up to, and its text and JSON forms. The files' own reports come before it; this holds
// what only the group shows: missing sequence numbers, the totals, and a consumer's backlog.
#ifndef SPQ_CMD_SPQ_CHECK_GROUP_REPORT_H_
#define SPQ_CMD_SPQ_CHECK_GROUP_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spq/cmd/spq-check/report.h"
#include "spq/segments.h"

namespace spq_check {

// The frames a consumer at the position of -pos has still to read: those after the position in
// the first segment and all those of the later segments, and how many segments hold any of them.
struct Backlog {
  int64_t frames = 0;
  int64_t bytes = 0;  // prefixes included
  int64_t segments = 0;
  bool position_elsewhere = false;  // the first segment's position has a PositionNote
};

// What a group sums from one of its files' reports, small enough to pass between threads.
struct SegmentFigures {
  bool ok = false;
  bool damaged = false;
  std::string damaged_path;  // the file's path, when it is damaged
  int64_t frames = 0;        // the complete frames up to the end of the data
  int64_t frame_bytes = 0;   // their bytes, prefixes included
  int64_t payload_bytes = 0;
  std::optional<int64_t> min_payload;  // when there are frames
  std::optional<int64_t> max_payload;
  // With a position, where it was read and placed among the frames: the frames after it.
  std::optional<int64_t> frames_after_pos;
  std::optional<int64_t> bytes_after_pos;
  bool position_elsewhere = false;  // PositionNote has a note on the position
};

SegmentFigures FiguresOf(const FileReport& report);

struct GroupReport {
  std::string folder;
  std::string dest;
  std::string method;
  int64_t segments = 0;
  std::string first_sequence;  // as written in the names
  std::string last_sequence;
  int64_t frames = 0;
  int64_t payload_bytes = 0;
  std::optional<int64_t> min_payload;  // over all its segments, when there are frames
  std::optional<int64_t> max_payload;
  int64_t damaged_files = 0;
  std::vector<std::string> damaged_paths;  // in sequence order
  int64_t files_with_findings = 0;
  std::vector<spq::SequenceGap> gaps;  // each is a finding
  bool with_pos = false;
  // With -pos, when the position could be placed in the first segment.
  std::optional<Backlog> backlog;

  // Sound: no gap, and no finding in any of its files.
  bool ok() const { return gaps.empty() && files_with_findings == 0; }
};

// A group's report before its files are added: its names, sequence range and gaps.
GroupReport StartGroupReport(const spq::SegmentGroup& group, bool with_pos);

// Adds the figures of the group's next segment (in sequence order; the first holds the position).
void AddSegment(GroupReport& group, const SegmentFigures& figures);

// The finding's sentence for a gap: "1 segment missing between 000002 and 000004".
std::string DescribeGap(const spq::SequenceGap& gap);

// How the group is named in the text form: the pattern its files fit, FOLDER/*.DEST.METHOD.*.log.
std::string GroupPattern(const GroupReport& group);

// The damaged files a group line names before it counts the rest ("and N more").
inline constexpr size_t kDamagedNamed = 3;

// Where the text form puts the gaps: one "finding: sequence: ..." line each after the group's
// line (beside the files' full reports, whose findings are lines of their own), or at the end of
// the group's one line (in a summary, one line per queue).
enum class GapsIn { kFindingLines, kGroupLine };

// The text form: one line,
//   group: PATTERN: N segments, sequence FIRST to LAST (or FIRST alone when they are the same),
//   N frames, N payload bytes,
//   N damaged files[ (NAME, NAME, NAME and N more)][, GAP...][, backlog N frames (N bytes) in N
//   segments[ (the position may belong to another segment)]]
// where the damaged files are named by their base names, and each GAP is DescribeGap's sentence
// when the gaps are in the group line; otherwise one "finding: sequence: GAP" line per gap
// follows. The pattern and names are written as the file reports write outside texts, so they
// hold no line feed.
std::string GroupTextReport(const GroupReport& group, GapsIn gaps = GapsIn::kFindingLines);

// The JSON form, one object without a line feed:
//   type ("group"), folder, dest, method, segments, first_sequence, last_sequence,
//   frames: the file objects' shape (WriteFramesObject), the offsets null,
//   damaged_files, damaged_paths: [path...], gaps: [{after, before, missing}...],
//   backlog: null (no -pos, or no position placed) or {frames, bytes, segments, note (null, or
//            "the position may belong to another segment")},
//   findings: [{kind ("sequence"), message, detail: {after, before, missing}}...], ok.
// A field that file objects have too has the same type here.
std::string GroupJsonReport(const GroupReport& group);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_GROUP_REPORT_H_
