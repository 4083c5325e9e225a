// End-to-end tests: the built spq-dump binary on real files, comparing stdout, stderr and the exit
// status byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "spq/cmd/spq-dump/options.h"
#include "testing/dump_fixture.h"
#include "testing/zone_file.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Each case ends before a queue file is listed, so standard output stays empty. Options are taken
// from left to right: -h before -x is help with status 0, -x before -h is an error with status 2.
// A boolean takes its value only after "=", so in "-pretty false" the word false is the first
// positional argument, and the -file behind it is not seen.
TEST_F(DumpTest, OptionRules) {
  // The -limit cases mark the edges of its number syntax: 08 is refused because a leading zero
  // means octal, 1__0 for its doubled underscore, and 9223372036854775808 is one above the largest
  // signed 64-bit value. The last case gives two valid limits, hexadecimal and negative, and so
  // fails only for want of -file.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "-file is required\n"},
      {{"-file="}, 2, "-file is required\n"},
      {{"-pretty", "false", "-file", "q.log"}, 2, "-file is required\n"},
      {{"--", "-file", "q.log"}, 2, "-file is required\n"},
      {{"-", "-file", "q.log"}, 2, "-file is required\n"},
      {{"-header="},
       2,
       "invalid boolean value \"\" for -header: parse error\n" + spq_dump::Usage("spq-dump")},
      {{"-pretty=yes"},
       2,
       "invalid boolean value \"yes\" for -pretty: parse error\n" + spq_dump::Usage("spq-dump")},
      {{"-h", "-x"}, 0, spq_dump::Usage("spq-dump")},
      {{"--help=false"}, 0, spq_dump::Usage("spq-dump")},
      {{"-x", "-h"}, 2, "flag provided but not defined: -x\n" + spq_dump::Usage("spq-dump")},
      {{"-H"}, 2, "flag provided but not defined: -H\n" + spq_dump::Usage("spq-dump")},
      {{"-File=q.log"}, 2, "flag provided but not defined: -File\n" + spq_dump::Usage("spq-dump")},
      {{"-fil=q.log"}, 2, "flag provided but not defined: -fil\n" + spq_dump::Usage("spq-dump")},
      {{"---file=q.log"}, 2, "bad flag syntax: ---file=q.log\n" + spq_dump::Usage("spq-dump")},
      {{"-=x"}, 2, "bad flag syntax: -=x\n" + spq_dump::Usage("spq-dump")},
      {{"-limit"}, 2, "flag needs an argument: -limit\n" + spq_dump::Usage("spq-dump")},
      {{"-limit=08"},
       2,
       "invalid value \"08\" for flag -limit: parse error\n" + spq_dump::Usage("spq-dump")},
      {{"-limit=1__0"},
       2,
       "invalid value \"1__0\" for flag -limit: parse error\n" + spq_dump::Usage("spq-dump")},
      {{"-limit", "9223372036854775808"},
       2,
       "invalid value \"9223372036854775808\" for flag -limit: value out of range\n" +
           spq_dump::Usage("spq-dump")},
      {{"-limit=\xff\t\"\xe2\x80\xa8"},
       2,
       "invalid value \"\\xff\\t\\\"\\u2028\" for flag -limit: parse error\n" +
           spq_dump::Usage("spq-dump")},
      {{"-limit=0x10", "-limit", "-1"}, 2, "-file is required\n"},
  };
  for (const Case& c : cases) {
    std::string trace;
    // The brackets show where one argument ends and the next begins, which a plain join would
    // hide.
    for (const auto& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    ExpectRun(Dump(c.args), c.status, "", c.err);
  }
}

// The binary that runs is the built one, yet the usage text must name the command by the argument
// zero given here.
TEST_F(DumpTest, UsageHeadingShowsArgumentZeroAsReceived) {
  RunOptions o;
  o.argv = {"./tools/dump", "-help"};
  ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0, "",
            spq_dump::Usage("./tools/dump"));
}

// A frame takes six bytes besides its payload, and the listed length covers both. The offsets
// therefore run 8, 8 + 9 = 17 and 17 + 6 = 23. An empty payload still counts as a message and
// prints an empty line, and a line feed inside a payload is printed as it is.
TEST_F(DumpTest, ListsEveryMessage) {
  std::string path = Queue("x.orders.create.1.log", Frame("one") + Frame("") + Frame("two\nlines"));
  ExpectRun(Dump({"-file", path}), 0,
            HeaderBlock(path, "orders", "create") +
                "#1 offset=8 length=9\none\n"
                "#2 offset=17 length=6\n\n"
                "#3 offset=23 length=15\ntwo\nlines\n"
                "Total messages: 3\n",
            "");
}

// The total counts the messages listed, not those in the file: with limit 2 it says 2 although
// five are there.
TEST_F(DumpTest, Limit) {
  std::string body;
  for (int i = 1; i <= 5; ++i) body += Frame("m" + std::to_string(i));
  std::string path = Queue("x.d.m.y.log", body);
  std::string first_two = "#1 offset=8 length=8\nm1\n#2 offset=16 length=8\nm2\n";
  std::string all_five = first_two +
                         "#3 offset=24 length=8\nm3\n#4 offset=32 length=8\nm4\n"
                         "#5 offset=40 length=8\nm5\n";
  // Zero and negative limits, down to the smallest 64-bit value, list everything. 0b101 is 5,
  // exactly the number of messages, and 9 is more than there are.
  struct Case {
    std::string limit;
    std::string listing;
  } cases[] = {
      {"2", first_two + "Total messages: 2\n"},
      {"0", all_five + "Total messages: 5\n"},
      {"-3", all_five + "Total messages: 5\n"},
      {"-9223372036854775808", all_five + "Total messages: 5\n"},
      {"0b101", all_five + "Total messages: 5\n"},
      {"9", all_five + "Total messages: 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ExpectRun(Dump({"-header=false", "-file", path, "-limit", c.limit}), 0, c.listing, "");
  }
}

// A bad tail after a good frame ends the listing quietly: status 0, nothing on standard error, and
// a total that counts the good frame only.
TEST_F(DumpTest, ListingEndsAtCutShortOrDamagedFrames) {
  std::string good = Frame("ok");
  // This frame is 7 + 6 = 13 bytes long, so each of the cuts at 3, 6 and 9 bytes leaves it
  // incomplete.
  std::string full = Frame("payload");
  struct Case {
    std::string name;
    std::string tail;
  } cases[] = {
      {"nothing", ""},
      {"cut in prefix", full.substr(0, 3)},
      {"cut after prefix", full.substr(0, 6)},
      {"cut in payload", full.substr(0, 9)},
      {"bad start marker", spq_testing::RawFrame('x', 2, '~', "ok")},
      {"bad end marker", spq_testing::RawFrame('~', 2, '!', "ok")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Queue("x.d.m.y.log", good + c.tail);
    ExpectRun(Dump({"-header=false", "-file", path}), 0,
              "#1 offset=8 length=8\nok\nTotal messages: 1\n", "");
  }
}

// The size is one above the limit of 10485760. Unlike a frame cut short, it is reported on
// standard error, but the total is still printed and the status stays 0. The good frame behind it
// must not be listed, since reading stops at the bad size.
TEST_F(DumpTest, OversizedFrameIsAReadErrorButNotFatal) {
  std::string path = Queue(
      "x.d.m.y.log", Frame("ok") + spq_testing::RawFrame('~', 10485761, '~', "") + Frame("never"));
  ExpectRun(
      Dump({"-header=false", "-file", path}), 0, "#1 offset=8 length=8\nok\nTotal messages: 1\n",
      "read error at offset 16: size 10485761 exceeds the limit 10485760: invalid message size\n");
}

// With both streams in one file, the order of the writes becomes visible. Listing text still held
// in a buffer when the error is written would land after the message and fail the comparison.
TEST_F(DumpTest, LinesKeepTheirOrderWhenBothStreamsShareAFile) {
  std::string path =
      Queue("x.d.m.y.log", Frame("ok") + spq_testing::RawFrame('~', 10485761, '~', ""));
  RunOptions o;
  o.argv = {"spq-dump", "-header=false", "-file", path};
  o.env = {{"TZ", "UTC"}};
  o.merge_stderr = true;
  RunResult r = spq_testing::RunBinary(spq_testing::DumpBinary(), o);
  EXPECT_EQ(
      r.out,
      "#1 offset=8 length=8\nok\n"
      "read error at offset 16: size 10485761 exceeds the limit 10485760: invalid message size\n"
      "Total messages: 1\n");
}

// A file with a header and no frames is valid and lists a total of 0.
TEST_F(DumpTest, HeaderOnlyAndLongHeader) {
  std::string empty = Queue("x.d.m.y.log", "");
  ExpectRun(Dump({"-file", empty}), 0, HeaderBlock(empty, "d", "m") + "Total messages: 0\n", "");

  // A 19-byte header puts the first frame at offset 23.
  spq_testing::HeaderFields fields{
      .version = 1, .max_count = 1000, .created_time = 1700000000, .outdate_time = 1700000001};
  std::string header = spq_testing::EncodeHeader(fields);
  // The offset expected below rests on this size: 4 bytes of length prefix and 19 of header make
  // 23. A change in the encoding shows up here first.
  ASSERT_EQ(header.size(), 19u);
  std::string path = dir_ + "/a.b.c.d.log";
  ASSERT_TRUE(spq_testing::WriteFile(path, spq_testing::LengthPrefixed(header) + Frame("x")));
  ExpectRun(Dump({"-file", path}), 0,
            "File: " + path +
                "\nDest: b\nMethod: c\nHeader.MaxCount: 1000\n"
                "Header.CreatedTime: 2023-11-14T22:13:20Z (1700000000)\n"
                "Header.OutdateTime: 2023-11-14T22:13:21Z (1700000001)\n"
                "#1 offset=23 length=7\nx\nTotal messages: 1\n",
            "");
}

// The "File:" line shows an absolute, cleaned path. PWD decides its spelling only when it names
// the working directory, so a directory entered through a symbolic link keeps the link's name.
TEST_F(DumpTest, RelativePathsFollowPwdAndLoseTrailingSlash) {
  std::filesystem::create_directories(dir_ + "/real/sub");
  std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/link");
  std::string path = Queue("real/sub/a.b.c.d.log", Frame("x"));
  std::string listing = "#1 offset=8 length=7\nx\nTotal messages: 1\n";
  std::string via_link = dir_ + "/link/sub/a.b.c.d.log";

  // PWD and the working directory are the same directory here, both reached through the link, so
  // the heading says link/sub and the "./" is gone.
  ExpectRun(Dump({"-file", "sub/./a.b.c.d.log"}, {{"TZ", "UTC"}, {"PWD", dir_ + "/link"}},
                 dir_ + "/link"),
            0, HeaderBlock(via_link, "b", "c") + listing, "");
  // A PWD that names another directory is not used.
  ExpectRun(Dump({"-file", "sub//a.b.c.d.log"}, {{"TZ", "UTC"}, {"PWD", "/"}}, dir_ + "/real"), 0,
            HeaderBlock(path, "b", "c") + listing, "");
  // With no PWD at all, the ".." is resolved against the real directory and the slash after the
  // file name is dropped.
  ExpectRun(Dump({"-file", "../real/sub/a.b.c.d.log/"}, {{"TZ", "UTC"}}, dir_ + "/real"), 0,
            HeaderBlock(path, "b", "c") + listing, "");
}

// Each of these ends the run with status 1 before anything is printed to standard output, so not
// even a total line appears.
TEST_F(DumpTest, FatalErrors) {
  // The same words as this total line are put into a file name below, between line feeds. The
  // message must come out quoted and escaped on a single line, so that a name cannot pass for
  // output of the command.
  std::string no_frames = "Total messages: 0\n";
  // Both the time and the count are out of range in this file; the expected "invalid ttl" fixes
  // which of the two is reported.
  std::string ttl = Queue("ttl.d.m.y.log", "", {.max_count = 5000, .outdate_time = INT64_MAX});
  // One above the count of 1000 that HeaderOnlyAndLongHeader reads without error.
  std::string max = Queue("max.d.m.y.log", "", {.max_count = 1001});
  std::string small = dir_ + "/small.d.m.y.log";
  // The prefix announces 0x13 = 19 bytes and only three follow, hence "3/19" in the message. The
  // explicit length 7 is needed because the literal begins with zero bytes, where a C string would
  // end.
  ASSERT_TRUE(spq_testing::WriteFile(small, std::string("\0\0\0\x13\x08\x01\x50", 7)));
  std::string empty = dir_ + "/empty.d.m.y.log";
  ASSERT_TRUE(spq_testing::WriteFile(empty, ""));
  std::string bad_size = dir_ + "/size.d.m.y.log";
  // Four 0xff bytes read as a signed 32-bit number are -1, which must be refused as a size before
  // anything is read by it.
  ASSERT_TRUE(spq_testing::WriteFile(bad_size, "\xff\xff\xff\xff"));
  std::string garbage = dir_ + "/proto.d.m.y.log";
  // The byte 0x08 is a protobuf tag that announces a varint, and the header ends before its value.
  // The expected text has a no-break space after "proto:", and its literal is split there because
  // the letters "ca" would otherwise be taken into the hex escape.
  ASSERT_TRUE(spq_testing::WriteFile(garbage, spq_testing::LengthPrefixed("\x08")));
  std::filesystem::create_directory(dir_ + "/dir.d.m.y.log");

  struct Case {
    std::string file;
    std::string err;
  } cases[] = {
      {dir_ + "/x.d.m.log",
       "invalid spq file: src, dst, method should not be empty or contain '.'\n"},
      {dir_ + "/x.d.m.y.txt",
       "invalid spq file: src, dst, method should not be empty or contain '.'\n"},
      {dir_ + "/none.d.m.y.log",
       "failed to open file: open " + dir_ + "/none.d.m.y.log: no such file or directory\n"},
      {dir_ + "/none.d.m.y\nTotal messages: 0\n.log",
       "failed to open file: \"open " + dir_ +
           "/none.d.m.y\\nTotal messages: 0\\n.log: no such file or directory\"\n"},
      {ttl, "failed to open file: invalid ttl\n"},
      {max, "failed to open file: invalid maxCount\n"},
      {empty, "failed to open file: failed to read header size from file '" + empty + "': EOF\n"},
      {bad_size, "failed to open file: invalid header size -1\n"},
      {small, "failed to open file: failed to read header (3/19) from file '" + small +
                  "': unexpected EOF\n"},
      {garbage, "failed to open file: failed to unmarshal header from file '" + garbage +
                    "': proto:\xc2\xa0"
                    "cannot parse invalid wire-format data\n"},
      {dir_ + "/dir.d.m.y.log", "failed to open file: failed to read header size from file '" +
                                    dir_ + "/dir.d.m.y.log': read " + dir_ +
                                    "/dir.d.m.y.log: is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectRun(Dump({"-file", c.file}), 1, "", c.err);
  }
}

// The command must die by the signal itself, not exit with a status, when the reader of either
// stream is gone.
TEST_F(DumpTest, ClosedPipeEndsTheRunBySigpipe) {
  std::string body;
  // The payloads alone come to 20000 * 43 = 860000 bytes, far beyond the usual 64 KiB of a Linux
  // pipe, so the command is still writing when its reader goes away.
  for (int i = 0; i < 20000; ++i) body += Frame("a message that is long enough to fill pipes");
  std::string path = Queue("x.d.m.y.log", body);
  std::string read_error =
      Queue("e.d.m.y.log", Frame("ok") + spq_testing::RawFrame('~', 10485761, '~', ""));
  // Ignored and blocked signals are inherited through exec. All four combinations must end alike,
  // so the outcome may not depend on what the parent process had set.
  for (bool ignore : {false, true}) {
    for (bool block : {false, true}) {
      SCOPED_TRACE(std::to_string(ignore) + std::to_string(block));
      RunOptions o;
      o.argv = {"spq-dump", "-file", path};
      o.env = {{"TZ", "UTC"}};
      o.close_stdout_after = 1;
      o.ignore_sigpipe = ignore;
      o.block_sigpipe = block;
      RunResult r = spq_testing::RunBinary(spq_testing::DumpBinary(), o);
      EXPECT_EQ(r.term_signal, SIGPIPE);
      EXPECT_EQ(r.err, "");

      // The same for standard error: a usage error, and a read error that ends the run before
      // its total.
      o.close_stdout_after.reset();
      o.broken_stderr = true;
      o.argv = {"spq-dump", "-x"};
      EXPECT_EQ(spq_testing::RunBinary(spq_testing::DumpBinary(), o).term_signal, SIGPIPE);
      o.argv = {"spq-dump", "-header=false", "-file", read_error};
      r = spq_testing::RunBinary(spq_testing::DumpBinary(), o);
      EXPECT_EQ(r.term_signal, SIGPIPE);
      // The message listed before the error has already reached standard output, while the total,
      // which would follow the error, is missing.
      EXPECT_EQ(r.out, "#1 offset=8 length=8\nok\n");
    }
  }
}

// Only a broken pipe ends the run. With standard output closed, or full as /dev/full makes it, the
// command reads on to the end, still writes its warning and read error, and exits with 0.
TEST_F(DumpTest, OtherWriteFailuresAreIgnored) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += Frame("m");
  // The 1000 frames take 7 bytes each, so the oversized one starts at 8 + 7000 = 7008. Seeing that
  // offset in the error proves that the file was read through despite the failed writes.
  std::string path = Queue("x.d.m.y.log", body + spq_testing::RawFrame('~', 10485761, '~', ""));
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "stdout closed" : "stdout on /dev/full");
    if (!closed && access("/dev/full", W_OK) != 0) GTEST_SKIP();
    RunOptions o;
    o.argv = {"spq-dump", "-file", path, "-pos", dir_ + "/none.pos"};
    o.env = {{"TZ", "UTC"}};
    o.close_stdout = closed;
    o.stdout_path = closed ? "" : "/dev/full";
    ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0, "",
              "warning: failed to read pos file: open " + dir_ +
                  "/none.pos: no such file or directory\n"
                  "read error at offset 7008: size 10485761 exceeds the limit 10485760: invalid "
                  "message size\n");
  }
}

// With argv left empty there is not even an argument zero; the command must cope and report the
// missing -file as usual.
TEST_F(DumpTest, EmptyArgumentVector) {
  RunOptions o;
  o.env = {{"TZ", "UTC"}};
  ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 2, "", "-file is required\n");
}

// Were they still parsed, -h would print the usage text and -x would be an error.
TEST_F(DumpTest, ArgumentsAfterTheFirstPositionalAreIgnored) {
  std::string path = Queue("x.d.m.y.log", Frame("one"));
  ExpectRun(Dump({"-header=false", "-file", path, "extra", "-h", "-x"}), 0,
            "#1 offset=8 length=9\none\nTotal messages: 1\n", "");
}

}  // namespace

namespace {

// Runs the command under a chosen TZ and compares only the two header time lines, so that the
// tests need not repeat the path and the other header fields.
class LocalTimeTest : public DumpTest {
 protected:
  // The two time lines of a file whose created and outdate times are both `t`.
  std::string TimeLines(const std::string& env_tz, bool set, int64_t t = 0) {
    std::string path =
        Queue("t.d.m.y.log", "", {.version = 1, .created_time = t, .outdate_time = t});
    // The map holds TZ only when `set` is true, because an unset TZ and an empty one mean
    // different things: the local zone and UTC.
    std::map<std::string, std::string> env;
    if (set) env["TZ"] = env_tz;
    spq_testing::RunResult r = Dump({"-file", path}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t from = r.out.find("Header.CreatedTime");
    size_t to = r.out.find("Total messages");
    // Without the time lines the whole output is returned, so that a failed comparison shows what
    // was printed instead.
    return from == std::string::npos ? r.out : r.out.substr(from, to - from);
  }
};

// A TZ value may be a zone name or the path of a zone file, with or without a leading colon.
// Whatever cannot be loaded falls back to UTC without an error, and that includes a POSIX rule
// such as XYZ-5:30.
TEST_F(LocalTimeTest, ZoneComesFromTz) {
  std::string kolkata = dir_ + "/kolkata";
  // 19800 seconds are 5.5 hours, hence the +05:30 in the expected lines.
  ASSERT_TRUE(spq_testing::WriteFile(kolkata, spq_testing::FixedOffsetZoneFile(19800, "IST")));
  std::string broken = dir_ + "/broken";
  // Starts with the "TZif" magic of a zone file but has no valid content after it, so the check
  // must go beyond the first bytes.
  ASSERT_TRUE(spq_testing::WriteFile(broken, "TZif4 not really"));
  std::string utc_lines =
      "Header.CreatedTime: 1970-01-01T00:00:00Z (0)\nHeader.OutdateTime: 1970-01-01T00:00:00Z "
      "(0)\n";
  std::string ist_lines =
      "Header.CreatedTime: 1970-01-01T05:30:00+05:30 (0)\n"
      "Header.OutdateTime: 1970-01-01T05:30:00+05:30 (0)\n";
  struct Case {
    std::string tz;
    std::string want;
  } cases[] = {
      {"", utc_lines},     {"UTC", utc_lines},          {":UTC", utc_lines},
      {":", utc_lines},    {"No/Such_Zone", utc_lines}, {"XYZ-5:30", utc_lines},
      {broken, utc_lines}, {kolkata, ist_lines},        {":" + kolkata, ist_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TZ=" + c.tz);
    EXPECT_EQ(TimeLines(c.tz, true), c.want);
  }
}

// Compares two runs instead of a fixed text, so that the test holds in whatever zone the machine
// is set to.
TEST_F(LocalTimeTest, UnsetTzFollowsEtcLocaltime) {
  EXPECT_EQ(TimeLines("", false, 1700000000), TimeLines("/etc/localtime", true, 1700000000));
}

// One second before the epoch is 23:59:59 UTC on the last day of 1969, and five hours less give
// 18:59:59. It also shows that a negative time is formatted, not refused.
TEST_F(LocalTimeTest, NamedZoneIsLookedUpInTheZoneDirectory) {
  if (access("/usr/share/zoneinfo/America/New_York", R_OK) != 0) GTEST_SKIP();
  EXPECT_EQ(TimeLines("America/New_York", true, -1),
            "Header.CreatedTime: 1969-12-31T18:59:59-05:00 (-1)\n"
            "Header.OutdateTime: 1969-12-31T18:59:59-05:00 (-1)\n");
}

TEST_F(DumpTest, PrettyPrintsJsonPayloadsOnly) {
  std::string path = Queue("p.d.m.y.log", Frame(R"({"b":[1,2.50,{}],"a":"x<y","c":[]})") +
                                              Frame("not json") + Frame(" [1e400]") +
                                              Frame("\xef\xbb\xbf\n[true]") + Frame("\"str\""));
  std::string pretty =
      "#1 offset=8 length=40\n"
      "{\n  \"a\": \"x\\u003cy\",\n  \"b\": [\n    1,\n    2.5,\n    {}\n  ],\n  \"c\": []\n}\n"
      "#2 offset=48 length=14\nnot json\n"
      "#3 offset=62 length=14\n [1e400]\n"
      "#4 offset=76 length=16\n[\n  true\n]\n"
      "#5 offset=92 length=11\n\"str\"\n"
      "Total messages: 5\n";
  ExpectRun(Dump({"-header=false", "-file", path}), 0, pretty, "");

  std::string raw =
      "#1 offset=8 length=40\n{\"b\":[1,2.50,{}],\"a\":\"x<y\",\"c\":[]}\n"
      "#2 offset=48 length=14\nnot json\n"
      "#3 offset=62 length=14\n [1e400]\n"
      "#4 offset=76 length=16\n\xef\xbb\xbf\n[true]\n"
      "#5 offset=92 length=11\n\"str\"\n"
      "Total messages: 5\n";
  // With -pretty=false the payload bytes pass through untouched, the byte order mark included.
  ExpectRun(Dump({"-header=false", "-pretty=false", "-file", path}), 0, raw, "");
}

}  // namespace

namespace {

// Cutting a valid file anywhere never crashes the tool, and the listing only ever shrinks.
TEST_F(DumpTest, EveryTruncationListsAPrefix) {
  std::string body = Frame(R"({"k":[1,2,3]})") + Frame("raw") + Frame("") + Frame("[\"end\"]");
  std::string full_path = Queue("full.d.m.y.log", body);
  // Built in memory so that it can be cut at any length; the header and its prefix take the first
  // 8 bytes.
  std::string file =
      spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10})) +
      body;
  spq_testing::RunResult full = Dump({"-header=false", "-file", full_path});
  ASSERT_EQ(full.exit_code, 0);
  std::string full_listing = full.out;
  // The total line is cut off, since its count differs from one cut to the next and would break
  // the prefix comparison.
  std::string full_messages = full_listing.substr(0, full_listing.rfind("Total messages"));
  std::string cut_path = dir_ + "/cut.d.m.y.log";
  // The upper bound is included, so the last round reads the uncut file.
  for (size_t len = 0; len <= file.size(); ++len) {
    SCOPED_TRACE(len);
    ASSERT_TRUE(spq_testing::WriteFile(cut_path, file.substr(0, len)));
    spq_testing::RunResult r = Dump({"-header=false", "-file", cut_path});
    EXPECT_EQ(r.term_signal, 0);
    // A cut inside the first 8 bytes leaves no whole header, so the file cannot be opened and
    // nothing may be listed.
    if (r.exit_code == 1) {
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.starts_with("failed to open file: ")) << r.err;
      continue;
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::string messages = r.out.substr(0, r.out.rfind("Total messages"));
    // Messages may be missing from the end only; a partial or altered one would break the prefix.
    EXPECT_TRUE(full_messages.starts_with(messages)) << r.out;
  }
}

}  // namespace
