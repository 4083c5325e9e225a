// End-to-end tests of the check of one file: damage extent, a FIFO without a writer, names that
// carry line feeds. The built spq-check on real files; stdout, stderr and the status compared
// byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "testing/dump_fixture.h"

namespace {

using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// `n` frames of 20-byte payloads (26 bytes each).
std::string Frames(int n) {
  std::string out;
  // The letter changes with each frame and starts again after 26.
  for (int i = 0; i < n; ++i) out += Frame(std::string(20, static_cast<char>('a' + i % 26)));
  return out;
}

using FileCheckTest = spq_testing::DumpTest;

// Each frame takes 6 + 20 = 26 bytes, so the first ten end at 8 + 260 = 268 and the tenth starts
// at 242. The frame totals cover only these ten, while the damage lines carry the numbering on
// through both holes to 113. The 274 bytes read are the 268 sound ones and the six of the frame
// start that failed.
TEST_F(FileCheckTest, HolesOfZerosAreMeasuredAndTheFramesAfterThemCounted) {
  // 10 frames from 8 to 268, 4 KiB of zeros, 100 frames from 4364 to 6964, 100 bytes of zeros,
  // 3 frames to 7142.
  const std::string path = Queue("x.d.m.y.log", Frames(10) + std::string(4096, '\0') + Frames(100) +
                                                    std::string(100, '\0') + Frames(3));
  const std::string end = "bad marker at offset 268: the start marker is 0x00, not '~'";
  ExpectRun(
      Check({path}), 1,
      "path: " + path + "\nname_ok: true\ndest: d\nmethod: m\n" + kCheckHeaderLines +
          "frames.count: 10\nframes.payload_bytes: 200\nframes.min_payload: 20\n"
          "frames.max_payload: 20\nframes.first_offset: 8\nframes.last_offset: 242\n"
          "bytes_read: 274\nfile_size: 7142\nend: " +
          end +
          "\n"
          "damage: bytes 268 to 4364 (4096 bytes) are damaged; 100 frames (2600 bytes) "
          "follow from offset 4364\n"
          "damage.cost: frames 1 to 10 are whole before it, the last (frame 10 at offset 242) "
          "ending where the damage starts; frames 11 to 110 follow it\n"
          "damage: bytes 6964 to 7064 (100 bytes) are damaged; 3 frames (78 bytes) follow "
          "from offset 7064\n"
          "damage.cost: frames 11 to 110 are whole before it, the last (frame 110 at offset "
          "6938) ending where the damage starts; frames 111 to 113 follow it\n"
          "finding: end: " +
          end + "\nok: false\n\ngroup: " + dir_ +
          "/*.d.m.*.log: 1 segment, sequence y, 10 frames, 200 payload bytes, 1 damaged "
          "file (x.d.m.y.log)\n",
      "");

  RunResult json = Check({"-json", path});
  EXPECT_EQ(json.exit_code, 1);
  // Only the first line is parsed, as it holds the whole report of the one file.
  const std::string line = json.out.substr(0, json.out.find('\n'));
  platform::json::Document doc;
  ASSERT_FALSE(doc.Parse(line)) << line;
  EXPECT_NE(
      line.find(
          ",\"damage\":[{\"start\":268,\"end\":4364,\"bytes\":4096,\"frames_after\":100,"
          "\"bytes_after\":2600,\"read_error\":null,\"description\":\"bytes 268 to 4364 (4096 "
          "bytes) are "
          "damaged; 100 frames (2600 bytes) follow from offset 4364\",\"frames_before\":10,"
          "\"last_before\":{\"n\":10,\"offset\":242,\"end\":268},\"first_after\":11,"
          "\"suspect\":null,\"cost\":\"frames 1 to 10 are whole before it, the last (frame 10 at "
          "offset 242) ending where the damage starts; frames 11 to 110 follow it\"},"
          "{\"start\":6964,"
          "\"end\":7064,\"bytes\":100,\"frames_after\":3,\"bytes_after\":78,\"read_error\":null,"),
      std::string::npos)
      << line;
}

// Opening a FIFO to read normally blocks until a writer comes, so a check that waited would hang
// here. The time limit turns that into a failure.
TEST_F(FileCheckTest, AFifoWithoutAWriterIsAFindingAtOnce) {
  const std::string fifo = dir_ + "/x.d.m.y.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sound = Queue("a.d.m.y.log", Frame("x"));
  RunOptions quick;
  quick.timeout = std::chrono::seconds(10);
  // The FIFO is given first so that the order of the output shows the sorting and not the order of
  // the arguments.
  RunResult r = Check({fifo, sound}, quick);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  // The segments of a group go by name when their sequences are equal: the FIFO comes second.
  EXPECT_TRUE(r.out.starts_with("path: " + sound + "\n")) << r.out;
  // With no header there are no header or frame lines, and a FIFO has no file_size line either.
  EXPECT_NE(r.out.find("\n\npath: " + fifo +
                       "\nname_ok: true\ndest: d\nmethod: m\nbytes_read: 0\nend: not "
                       "read\nfinding: header: failed to read header size from file '" +
                       fifo + "': EOF\nok: false\n\n"),
            std::string::npos)
      << r.out;
}

// The queue itself is sound, so the status of 1 comes from the position file alone.
TEST_F(FileCheckTest, APositionFifoWithoutAWriterIsAFindingAtOnce) {
  const std::string pos = dir_ + "/q.pos";
  ASSERT_EQ(mkfifo(pos.c_str(), 0600), 0);
  const std::string queue = Queue("x.d.m.y.log", Frame("x"));
  RunOptions quick;
  quick.timeout = std::chrono::seconds(10);
  RunResult r = Check({"-pos", pos, queue}, quick);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "");
  // The same error appears twice: bare under pos.error, and with the failed step named in front in
  // the finding.
  EXPECT_NE(r.out.find("pos.path: " + pos +
                       "\npos.error: failed to read current offset: EOF\n"
                       "finding: pos: failed to read pos file: failed to read current offset: "
                       "EOF\nok: false\n"),
            std::string::npos)
      << r.out;
}

// The name is a valid one even with its line feeds, so the check passes with status 0 and the text
// must hold a single line "ok: true", the real one. The destination and the group pattern carry
// the same line feeds and are quoted too, while the method stays bare.
TEST_F(FileCheckTest, ALineFeedInANameCannotForgeALine) {
  const std::string path = Queue("x.d\nok: true\n.m.y.log", Frame("x"));
  std::string shown = path;
  // Each call replaces the first real line feed left with a backslash and an n, so two calls are
  // needed for the two in the name.
  shown.replace(shown.find('\n'), 1, "\\n");
  shown.replace(shown.find('\n'), 1, "\\n");
  // One frame of 6 + 1 bytes after the eight at the front ends at 15, which is why three of the
  // lines show that number.
  ExpectRun(Check({path}), 0,
            "path: \"" + shown + "\"\nname_ok: true\ndest: \"d\\nok: true\\n\"\nmethod: m\n" +
                kCheckHeaderLines +
                "frames.count: 1\nframes.payload_bytes: 1\nframes.min_payload: 1\n"
                "frames.max_payload: 1\nframes.first_offset: 8\nframes.last_offset: 8\n"
                "bytes_read: 15\nfile_size: 15\nend: clean at offset 15\nok: true\n\ngroup: \"" +
                dir_ +
                "/*.d\\nok: true\\n.m.*.log\": 1 segment, sequence y, 1 frame, 1 payload byte, 0 "
                "damaged files\n",
            "");
}

}  // namespace
