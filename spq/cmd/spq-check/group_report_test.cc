#include "spq/cmd/spq-check/group_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "spq/fqueue.h"

namespace spq_check {
namespace {

spq::SegmentGroup Group(const std::vector<std::string>& sequences) {
  spq::SegmentGroup group{.folder = "/q", .dest = "d", .method = "m"};
  for (const std::string& seq : sequences) {
    const std::string path = "/q/s.d.m." + seq + ".log";
    group.segments.push_back({path, spq::OpenFQueue(path).value()});
  }
  return group;
}

SegmentFigures Segment(int64_t frames, int64_t payload_bytes, bool damaged = false) {
  return {.ok = !damaged,
          .damaged = damaged,
          .frames = frames,
          .frame_bytes = payload_bytes + 6 * frames,
          .payload_bytes = payload_bytes};
}

TEST(GroupReportTest, SumsItsSegmentsAndTheBacklogAfterThePosition) {
  GroupReport group = StartGroupReport(Group({"1", "2", "3", "5"}), true);
  SegmentFigures first = Segment(10, 100);
  first.frames_after_pos = 4;
  first.bytes_after_pos = 64;
  AddSegment(group, first);
  AddSegment(group, Segment(0, 0));
  AddSegment(group, Segment(3, 30, true));
  AddSegment(group, Segment(2, 7));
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
            "damaged file, backlog 9 frames (131 bytes) in 3 segments\n"
            "finding: sequence: 1 segment missing between 3 and 5\n");

  const std::string json = GroupJsonReport(group);
  platform::json::Document doc;
  EXPECT_FALSE(doc.Parse(json)) << json;
  EXPECT_EQ(json,
            "{\"type\":\"group\",\"folder\":\"/q\",\"dest\":\"d\",\"method\":\"m\",\"segments\":4,"
            "\"first_sequence\":\"1\",\"last_sequence\":\"5\",\"frames\":15,\"payload_bytes\":137,"
            "\"damaged_files\":1,\"gaps\":[{\"after\":\"3\",\"before\":\"5\",\"missing\":1}],"
            "\"backlog\":{\"frames\":9,\"bytes\":131,\"segments\":3},\"findings\":[{\"kind\":"
            "\"sequence\",\"message\":\"1 segment missing between 3 and 5\"}],\"ok\":false}");
}

TEST(GroupReportTest, NoBacklogWithoutAPlacedPosition) {
  for (bool with_pos : {false, true}) {
    GroupReport group = StartGroupReport(Group({"7"}), with_pos);
    AddSegment(group, Segment(1, 1));  // the position file was unreadable, or none was given
    EXPECT_FALSE(group.backlog);
    EXPECT_TRUE(group.ok());
    EXPECT_EQ(GroupTextReport(group),
              "group: /q/*.d.m.*.log: 1 segment, sequence 7, 1 frame, 1 payload byte, 0 damaged "
              "files\n");
  }
}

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
  AddSegment(group, Segment(0, 0));
  const std::string text = GroupTextReport(group);
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_TRUE(text.starts_with("group: \"/q\\nok: true/*.d.m.*.log\": ")) << text;
}

}  // namespace
}  // namespace spq_check
