// End-to-end tests: on a terminal, names and payloads cannot drive it; elsewhere every byte passes.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/big_endian.h"
#include "testing/dump_fixture.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunOptions;

// The same command runs twice over the same files, first into a pipe and then on a terminal, and
// only the spelling of control bytes may differ. A frame's length counts 6 bytes beyond its
// payload: the first payload has 20 bytes, so its frame is 26 long and the next one starts at 8 +
// 26 = 34.
TEST_F(DumpTest, ControlsReachATerminalAsTextAndAPipeUnchanged) {
  // Dest and Method come from the name, which may hold any byte but "/" and NUL.
  std::string path =
      Queue("x.d\x1b[31m.m\x1b]2;t\x07.1.log", Frame("\x1b]2;title\x07\x1b[2J\x1b[6n\r\x9b") +
                                                   Frame(R"({"k":"\u009b\u007f"})") +
                                                   Frame("tab\tand \xe2\x80\x94 dash"));
  std::string pos = dir_ + "/p\x1b[2J.pos";
  std::string pos_bytes;
  // Twelve bytes: the offset 8, where the first frame starts, in eight bytes, then a processed
  // count of 0 in four.
  platform::AppendBigEndian(pos_bytes, 8, 8);
  platform::AppendBigEndian(pos_bytes, 0, 4);
  ASSERT_TRUE(spq_testing::WriteFile(pos, pos_bytes));
  const std::string tail =
      "Header.MaxCount: 10\n"
      "Header.CreatedTime: 1970-01-01T00:00:00Z (0)\n"
      "Header.OutdateTime: 1970-01-01T00:00:00Z (0)\n";

  RunOptions o;
  o.argv = {"spq-dump", "-file", path, "-pos", pos};
  o.env = {{"TZ", "UTC"}};
  ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0,
            "File: " + path + "\nDest: d\x1b[31m\nMethod: m\x1b]2;t\x07\n" + tail +
                "Using pos file " + pos +
                ": offset=8, processed_events=0\n"
                "#1 offset=8 length=26\n\x1b]2;title\x07\x1b[2J\x1b[6n\r\x9b\n"
                "#2 offset=34 length=26\n{\n  \"k\": \"\xc2\x9b\x7f\"\n}\n"
                "#3 offset=60 length=22\ntab\tand \xe2\x80\x94 dash\n"
                "Total messages: 3\n",
            "");

  // The skip comes after the pipe run, so that half is still checked where no pseudo-terminal can
  // be had.
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  o.stdout_terminal = true;
  ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0,
            "File: " + dir_ + "/x.d\\x1b[31m.m\\x1b]2;t\\x07.1.log\n" +
                "Dest: d\\x1b[31m\nMethod: m\\x1b]2;t\\x07\n" + tail + "Using pos file " + dir_ +
                "/p\\x1b[2J.pos: offset=8, processed_events=0\n"
                "#1 offset=8 length=26\n\\x1b]2;title\\x07\\x1b[2J\\x1b[6n\\x0d\\x9b\n"
                "#2 offset=34 length=26\n{\n  \"k\": \"\\u009b\\u007f\"\n}\n"
                "#3 offset=60 length=22\ntab\tand \xe2\x80\x94 dash\n"
                "Total messages: 3\n",
            "");
}

}  // namespace
