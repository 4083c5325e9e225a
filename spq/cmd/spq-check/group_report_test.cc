/*
 * Checks how segment figures add up to one group and how that group reads as text and as JSON.
 * Each test starts a report from a list of sequence numbers, adds figures one segment at a time
 * and compares the outcome with values worked out by hand. The sequences give the range and the
 * gaps, the figures give frames, damage and backlog, so a test sets up the two separately.
 */
#include "spq/cmd/spq-check/group_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "spq/fqueue.h"

namespace spq_check {
namespace {

// Sequences are strings, so a test can name one as large as 18446744073709551615. The file names
// carry the same dest and method as the group.
spq::SegmentGroup Group(const std::vector<std::string>& sequences) {
  spq::SegmentGroup group{.folder = "/q", .dest = "d", .method = "m"};
  for (const std::string& seq : sequences) {
    const std::string path = "/q/s.d.m." + seq + ".log";
    group.segments.push_back({path, spq::OpenFQueue(path).value()});
  }
  return group;
}

// Frame bytes are the payload plus 6 for each frame: Segment(3, 30, true) has 48, Segment(2, 7)
// has 19. The figures after a position stay unset, and a damaged segment names sequence 3 unless
// the test replaces its path.
SegmentFigures Segment(int64_t frames, int64_t payload_bytes, bool damaged = false) {
  return {.ok = !damaged,
          .damaged = damaged,
          .damaged_path = damaged ? "/q/s.d.m.3.log" : "",
          .frames = frames,
          .frame_bytes = payload_bytes + 6 * frames,
          .payload_bytes = payload_bytes};
}

TEST(GroupReportTest, SumsItsSegmentsAndTheBacklogAfterThePosition) {
  GroupReport group = StartGroupReport(Group({"1", "2", "3", "5"}), true);
  SegmentFigures first = Segment(10, 100);
  // The position lies in this segment, with 4 of its 10 frames after it. The later segments leave
  // these fields unset and count whole in the backlog.
  first.frames_after_pos = 4;
  first.bytes_after_pos = 64;
  first.min_payload = 4;
  first.max_payload = 16;
  SegmentFigures last = Segment(2, 7);
  last.min_payload = 3;
  last.max_payload = 4;
  AddSegment(group, first);
  // An empty segment counts in the group but not in the backlog, which is why 4 segments give a
  // backlog of 3.
  AddSegment(group, Segment(0, 0));
  AddSegment(group, Segment(3, 30, true));
  AddSegment(group, last);
  EXPECT_EQ(group.segments, 4);
  EXPECT_EQ(group.frames, 15);
  EXPECT_EQ(group.payload_bytes, 137);
  EXPECT_EQ(group.damaged_files, 1);
  ASSERT_TRUE(group.backlog);
  EXPECT_EQ(group.backlog->frames, 4 + 3 + 2);
  EXPECT_EQ(group.backlog->bytes, 64 + 48 + 19);
  EXPECT_EQ(group.backlog->segments, 3);
  EXPECT_FALSE(group.ok());
  EXPECT_EQ(GroupTextReport(group),
            "group: /q/*.d.m.*.log: 4 segments, sequence 1 to 5, 15 frames, 137 payload bytes, 1 "
            "damaged file (s.d.m.3.log), backlog 9 frames (131 bytes) in 3 segments\n"
            "finding: sequence: 1 segment missing between 3 and 5\n");
  // A summary's one line per queue holds the gaps.
  EXPECT_EQ(GroupTextReport(group, GapsIn::kGroupLine),
            "group: /q/*.d.m.*.log: 4 segments, sequence 1 to 5, 15 frames, 137 payload bytes, 1 "
            "damaged file (s.d.m.3.log), 1 segment missing between 3 and 5, backlog 9 frames (131 "
            "bytes) in 3 segments\n");

  const std::string json = GroupJsonReport(group);
  platform::json::Document doc;
  EXPECT_FALSE(doc.Parse(json)) << json;
  // The smallest payload, 3, comes from the last segment and the largest, 16, from the first; the
  // damaged one sets neither and must not pull the minimum down to 0.
  EXPECT_EQ(json,
            "{\"type\":\"group\",\"folder\":\"/q\",\"dest\":\"d\",\"method\":\"m\",\"segments\":4,"
            "\"first_sequence\":\"1\",\"last_sequence\":\"5\",\"frames\":{\"count\":15,"
            "\"payload_bytes\":137,\"min_payload\":3,\"max_payload\":16,\"first_offset\":null,"
            "\"last_offset\":null},"
            "\"damaged_files\":1,\"damaged_paths\":[\"/q/"
            "s.d.m.3.log\"],\"gaps\":[{\"after\":\"3\",\"before\":\"5\",\"missing\":1}],"
            "\"backlog\":{\"frames\":9,\"bytes\":131,\"segments\":3,\"note\":null},\"findings\":[{"
            "\"kind\":"
            "\"sequence\",\"message\":\"1 segment missing between 3 and 5\",\"detail\":{"
            "\"after\":\"3\",\"before\":\"5\",\"missing\":1}}],\"ok\":false}");
}

TEST(GroupReportTest, NoBacklogWithoutAPlacedPosition) {
  for (bool with_pos : {false, true}) {
    GroupReport group = StartGroupReport(Group({"7"}), with_pos);
    // No figure after a position is set, so the backlog stays unset even when with_pos is true,
    // rather than counting this one frame.
    AddSegment(group, Segment(1, 1));  // the position file was unreadable, or none was given
    EXPECT_FALSE(group.backlog);
    EXPECT_TRUE(group.ok());
    EXPECT_EQ(GroupTextReport(group),
              "group: /q/*.d.m.*.log: 1 segment, sequence 7, 1 frame, 1 payload byte, 0 damaged "
              "files\n");
  }
}

TEST(GroupReportTest, NamesAFewDamagedFilesAndCountsTheRest) {
  const struct {
    int damaged;
    std::string names;
  } cases[] = {
      {1, " (s.d.m.1.log)"},
      {2, " (s.d.m.1.log and s.d.m.2.log)"},
      {3, " (s.d.m.1.log, s.d.m.2.log and s.d.m.3.log)"},
      {5, " (s.d.m.1.log, s.d.m.2.log, s.d.m.3.log and 2 more)"},
  };
  for (const auto& c : cases) {
    GroupReport group = StartGroupReport(Group({"1"}), false);
    for (int i = 1; i <= c.damaged; ++i) {
      SegmentFigures figures = Segment(0, 0, true);
      figures.damaged_path = "/q/s.d.m." + std::to_string(i) + ".log";
      AddSegment(group, figures);
    }
    const std::string text = GroupTextReport(group);
    EXPECT_TRUE(text.ends_with(" damaged files" + c.names + "\n") ||
                text.ends_with(" damaged file" + c.names + "\n"))
        << text;
    // Only the text is shortened: of 5 damaged files it names 3, yet all 5 paths stay in the
    // report.
    EXPECT_EQ(group.damaged_paths.size(), static_cast<size_t>(c.damaged));
  }
}

// The gap is 18446744073709551615 - 0 - 1 = 18446744073709551614, beyond a signed 64-bit integer,
// so a signed count on the way to text or JSON would fail here.
TEST(GroupReportTest, GapCountsAreUnsignedToTheLargestSequence) {
  GroupReport group = StartGroupReport(Group({"0", "18446744073709551615"}), false);
  AddSegment(group, Segment(0, 0));
  AddSegment(group, Segment(0, 0));
  const std::string sentence =
      "18446744073709551614 segments missing between 0 and 18446744073709551615";
  EXPECT_NE(GroupTextReport(group).find("finding: sequence: " + sentence + "\n"), std::string::npos)
      << GroupTextReport(group);
  const std::string json = GroupJsonReport(group);
  EXPECT_NE(json.find("\"gaps\":[{\"after\":\"0\",\"before\":\"18446744073709551615\","
                      "\"missing\":18446744073709551614}]"),
            std::string::npos)
      << json;
}

TEST(GroupReportTest, OutsideBytesCannotEndTheLine) {
  GroupReport group = StartGroupReport(Group({"1"}), false);
  group.folder = "/q\nok: true";
  SegmentFigures damaged = Segment(0, 0, true);
  damaged.damaged_path = "/q/s.d.m.\nok: true.log";
  AddSegment(group, damaged);
  const std::string text = GroupTextReport(group);
  // The first line feed is also the last character, so the whole report is one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_TRUE(text.starts_with("group: \"/q\\nok: true/*.d.m.*.log\": ")) << text;
  EXPECT_TRUE(text.ends_with(" (\"s.d.m.\\nok: true.log\")\n")) << text;
}

}  // namespace
}  // namespace spq_check
