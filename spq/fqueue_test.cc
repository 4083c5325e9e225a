/*
 * Checks the parsing of queue file paths, the opening of a queue file and the two steps beneath
 * it, header reading and header checking, against files held in memory. Path parsing and the
 * header checks are tested on plain values. The open tests share a fixture that puts chosen bytes,
 * and if wanted read faults, under one path, opens it at a fixed instant and compares error text,
 * header, file position and the count of open handles. ReadHeader is called directly as well,
 * since it reports the length field and leaves its caller's file open, which an OpenRead result
 * does not show.
 */
#include "spq/fqueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testing/memory_fs.h"
#include "testing/queue_file.h"

namespace spq {
namespace {

using spq_testing::EncodeHeader;
using spq_testing::Faults;
using spq_testing::Frame;
using spq_testing::HeaderFields;
using spq_testing::LengthPrefixed;
using spq_testing::MemoryFileSystem;

constexpr const char* kPath = "/q/x.d.m.y.log";
constexpr int64_t kNowSeconds = 1'700'000'000;
// Half a second past the whole second, so the limit cases below also show that the fraction adds
// nothing: the last accepted OutdateTime stays kNowSeconds + 3600.
const std::chrono::system_clock::time_point kNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(kNowSeconds)) +
    std::chrono::milliseconds(500);

// Accepted rows may have empty parts: "x....log" splits at its four dots into "x", three empty
// parts and "log". "....log" is refused because its first dot is a leading one, which leaves three
// separators. The suffix test looks at the characters "log" and not at a whole last part, so
// "catalog" passes, while a trailing slash fails. The "//sub/.." row shows that Basedir holds the
// cleaned directory.
TEST(OpenFQueueTest, NamePattern) {
  struct Case {
    const char* path;
    // When false, the fields below keep their empty defaults and are not compared.
    bool ok;
    const char* basedir = "";
    const char* name = "";
    const char* dest = "";
    const char* method = "";
  } cases[] = {
      {"/q/x.d.m.y.log", true, "/q", "x.d.m.y.log", "d", "m"},
      {"/q/.x.d.m.y.log", true, "/q", ".x.d.m.y.log", "d", "m"},
      {"/q/x..m.y.log", true, "/q", "x..m.y.log", "", "m"},
      {"/q/x....log", true, "/q", "x....log", "", ""},
      {"/x.d.m.y.log", true, "/", "x.d.m.y.log", "d", "m"},
      {"/var/q/a.b.c.d.log", true, "/var/q", "a.b.c.d.log", "b", "c"},
      {"/q/a.b.c.d.catalog", true, "/q", "a.b.c.d.catalog", "b", "c"},
      {"/q//sub/../x.dest.meth.y.log", true, "/q", "x.dest.meth.y.log", "dest", "meth"},
      {"/q/x.d.m.log", false},
      {"/q/x.d.m.y.z.log", false},
      {"/q/x.d.m.y.z.w.log", false},
      {"/q/x.d.m.y.txt", false},
      {"q/x.d.m.y.log", false},
      {"/q/x.d.m.y.log/", false},
      {"/q/....log", false},
      {"", false},
      {"/", false},
      {"/log", false},
      {"log", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::Result<FQueue> got = OpenFQueue(c.path);
    if (!c.ok) {
      EXPECT_EQ(got.err(), errInvalidFQueue);
      EXPECT_EQ(got.err().Message(), "src, dst, method should not be empty or contain '.'");
      continue;
    }
    ASSERT_FALSE(got.err());
    EXPECT_EQ(got.value().Basedir(), c.basedir);
    EXPECT_EQ(got.value().Name(), c.name);
    EXPECT_EQ(got.value().Dest(), c.dest);
    EXPECT_EQ(got.value().Method(), c.method);
  }
  EXPECT_EQ(OpenFQueue(kPath).value().String(), "/q/x.d.m.y.log (dest d, method m)");
}

class OpenReadTest : public ::testing::Test {
 protected:
  // Adds the file under the same path on each call, so a test that loops over cases relies on the
  // newer content and faults taking the place of the older ones.
  OpenReadResult Open(const std::string& content, Faults faults = {}) {
    fs_.AddFile(kPath, content, faults);
    return OpenFQueue(kPath).value().OpenRead(fs_, kNow);
  }

  // Checks that the open failed with `want` and left nothing behind.
  void ExpectFailure(const OpenReadResult& got, const std::string& want) {
    EXPECT_EQ(got.err.Message(), want);
    // A failed open must have closed its handle itself, as the caller gets no file to close. The
    // handle count covers the whole file system, so a file still held from an earlier open would
    // fail this check too.
    EXPECT_EQ(got.file, nullptr);
    EXPECT_EQ(got.header.Version, 0);
    EXPECT_EQ(fs_.open_handles(), 0);
  }

  // GoogleTest builds a new fixture for each test, so files and handle counts do not carry over
  // between tests.
  MemoryFileSystem fs_;
};

// The values sit on the accepted side of the checks: MaxCount exactly at its limit and an
// OutdateTime a day in the past, which is no error. A negative CreatedTime has to survive decoding
// and is not judged.
TEST_F(OpenReadTest, ValidHeaderLeavesFileAtFirstFrame) {
  const std::string header = EncodeHeader(
      {.version = 3, .max_count = 1000, .created_time = -5, .outdate_time = kNowSeconds - 86400});
  OpenReadResult got = Open(LengthPrefixed(header) + Frame("{}"));
  ASSERT_FALSE(got.err) << got.err.Message();
  ASSERT_NE(got.file, nullptr);
  EXPECT_EQ(got.file->Name(), kPath);
  EXPECT_EQ(got.header.Version, 3);
  EXPECT_EQ(got.header.MaxCount, 1000u);
  EXPECT_EQ(got.header.CreatedTime, -5);
  EXPECT_EQ(got.header.OutdateTime, kNowSeconds - 86400);
  EXPECT_EQ(got.file->Seek(0, platform::Whence::kCurrent).value(),
            4 + static_cast<int64_t>(header.size()));
  // The one handle is the one owned by got.file.
  EXPECT_EQ(fs_.open_handles(), 1);
}

// The largest header length allowed. EncodeHeader({}) gives 2 bytes, the tag 0x12 and the length
// 0x1c (28) two more, and the filler 28, so 2 + 2 + 28 = 32 and the first frame starts at 4 + 32 =
// 36.
TEST_F(OpenReadTest, ThirtyTwoByteHeaderEndsAtOffset36) {
  // A version field padded out with an unknown bytes field to exactly 32 bytes.
  std::string header = EncodeHeader({}) + "\x12\x1c" + std::string(28, 'p');
  ASSERT_EQ(header.size(), 32u);
  OpenReadResult got = Open(LengthPrefixed(header) + Frame("x"));
  ASSERT_FALSE(got.err) << got.err.Message();
  EXPECT_EQ(got.header.Version, 1);
  // The unknown field is kept with its tag and length bytes, hence everything after the 2 version
  // bytes.
  EXPECT_EQ(got.header.unknown_fields, header.substr(2));
  EXPECT_EQ(got.file->Seek(0, platform::Whence::kCurrent).value(), 36);
  char next = 0;
  EXPECT_EQ(got.file->Read({&next, 1}).n, 1u);
  // '~' is the first byte of a frame, so the read began neither early nor late.
  EXPECT_EQ(next, '~');
}

// The length field is written as given, whatever the body's size. The body's 40 bytes are more
// than 33, so that row fails for its range and not for missing data. The negative rows need the
// field to be read as signed.
TEST_F(OpenReadTest, HeaderSizeOutOfRange) {
  struct Case {
    int32_t length;
    const char* want;
  } cases[] = {
      {0, "invalid header size 0"},
      {33, "invalid header size 33"},
      {-1, "invalid header size -1"},
      {std::numeric_limits<int32_t>::min(), "invalid header size -2147483648"},
      {std::numeric_limits<int32_t>::max(), "invalid header size 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ExpectFailure(Open(LengthPrefixed(c.length, std::string(40, '\x08'))), c.want);
  }
}

// Data that ends before the first byte of a part gives EOF, and data that ends within it gives
// unexpected EOF. In the last row reads return one byte at a time and fail at offset 6: 4 length
// bytes and 2 header bytes have arrived by then, hence "2/5".
TEST_F(OpenReadTest, ReadFailures) {
  const std::string prefix = std::string("failed to read header size from file '") + kPath + "': ";
  const std::string header = std::string("failed to read header (");
  const std::string file = std::string(") from file '") + kPath + "': ";
  struct Case {
    std::string content;
    Faults faults;
    std::string want;
    // Null where the cause is an input/output error, which is checked by its text alone.
    const platform::FixedError* cause;
  } cases[] = {
      {"", {}, prefix + "EOF", &platform::errEOF},
      {std::string(3, '\0'), {}, prefix + "unexpected EOF", &platform::errUnexpectedEOF},
      {std::string(8, '\0'),
       {.fail_read_at = 2},
       prefix + "read /q/x.d.m.y.log: input/output error",
       nullptr},
      {LengthPrefixed(19, "\x08\x01\x50"),
       {},
       header + "3/19" + file + "unexpected EOF",
       &platform::errUnexpectedEOF},
      {LengthPrefixed(5, ""), {}, header + "0/5" + file + "EOF", &platform::errEOF},
      {LengthPrefixed(5, "\x08\x01\x50\x01\x00"),
       {.max_read = 1, .fail_read_at = 6},
       header + "2/5" + file + "read /q/x.d.m.y.log: input/output error",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    OpenReadResult got = Open(c.content, c.faults);
    ExpectFailure(got, c.want);
    if (c.cause != nullptr) {
      EXPECT_TRUE(got.err.Is(*c.cause));
    }
  }
}

TEST_F(OpenReadTest, OpenFailureIsReturnedUnchanged) {
  OpenReadResult got = OpenFQueue(kPath).value().OpenRead(fs_, kNow);
  ExpectFailure(got, "open /q/x.d.m.y.log: no such file or directory");
  // An open that fails is not counted, in contrast to the directory below, which opens and then
  // fails to read.
  EXPECT_EQ(fs_.opens(), 0);
}

TEST_F(OpenReadTest, DirectoryFailsAtTheFirstRead) {
  fs_.AddDirectory("/q/x.d.m.y.log");
  OpenReadResult got = OpenFQueue(kPath).value().OpenRead(fs_, kNow);
  ExpectFailure(got,
                "failed to read header size from file '/q/x.d.m.y.log': read /q/x.d.m.y.log: is a "
                "directory");
  EXPECT_EQ(fs_.opens(), 1);
}

// The three headers are a tag with no value, a valid version followed by a zero tag (field number
// 0 is not allowed), and a varint whose last byte announces another. The second needs its length
// of 3 spelled out, since building a string from the bare literal would stop at the zero byte.
TEST_F(OpenReadTest, UndecodableHeader) {
  for (const std::string& bytes :
       {std::string("\x08"), std::string("\x08\x01\x00", 3), std::string("\x08\x80")}) {
    SCOPED_TRACE(bytes.size());
    OpenReadResult got = Open(LengthPrefixed(bytes));
    // "\xC2\xA0" is a no-break space in UTF-8. The literal must be split after it, because the "c"
    // of "cannot" is a hex digit and would be taken into the escape.
    ExpectFailure(got,
                  "failed to unmarshal header from file '/q/x.d.m.y.log': proto:\xC2\xA0"
                  "cannot parse invalid wire-format data");
    EXPECT_TRUE(got.err.Is(errInvalidWireFormat));
  }
}

// The maximum uint32_t must not pass as a negative number, and kMin must be accepted although
// subtracting the current time from it would overflow. When both rules are broken the TTL error
// wins, being the last verdict.
TEST_F(OpenReadTest, MaxCountAndTTLChecks) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    uint32_t max_count;
    int64_t outdate;
    const platform::FixedError* want;  // nullptr: accepted
  } cases[] = {
      {0, 0, nullptr},
      {1000, 0, nullptr},
      {1001, 0, &errInvalidMaxCount},
      {0xffffffff, 0, &errInvalidMaxCount},
      {0, kNowSeconds + 3600, nullptr},
      {0, kNowSeconds + 3601, &errInvalidTTL},
      {0, kMax, &errInvalidTTL},
      {0, kMin, nullptr},
      {5000, kMax, &errInvalidTTL},
      {5000, kNowSeconds, &errInvalidMaxCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_count) + " " + std::to_string(c.outdate));
    OpenReadResult got =
        Open(LengthPrefixed(EncodeHeader({.max_count = c.max_count, .outdate_time = c.outdate})));
    if (c.want == nullptr) {
      EXPECT_FALSE(got.err) << got.err.Message();
      EXPECT_NE(got.file, nullptr);
      got.file.reset();
      EXPECT_EQ(fs_.open_handles(), 0);
      continue;
    }
    // These errors come back as they are, without the file name that ReadHeader's failures carry.
    EXPECT_EQ(got.err, *c.want);
    ExpectFailure(got, std::string(c.want->message()));
  }
  EXPECT_EQ(errInvalidMaxCount.message(), "invalid maxCount");
  EXPECT_EQ(errInvalidTTL.message(), "invalid ttl");
}

// A reader of messages opens a segment whose header breaks only these rules, and hears which.
TEST_F(OpenReadTest, RulesBrokenAreReportedInsteadOfRefused) {
  std::vector<platform::Error> broken = {errInvalidWireFormat};  // cleared by the open
  fs_.AddFile(
      kPath, LengthPrefixed(EncodeHeader({.max_count = 5000, .outdate_time = kNowSeconds + 7200})) +
                 Frame("x"));
  OpenReadResult got = OpenFQueue(kPath).value().OpenRead(fs_, kNow, broken);
  ASSERT_FALSE(got.err) << got.err.Message();
  ASSERT_NE(got.file, nullptr);
  EXPECT_EQ(got.header.MaxCount, 5000u);
  // Both verdicts are listed, MaxCount first, where the plain open would return just the TTL
  // error.
  EXPECT_EQ(broken, (std::vector<platform::Error>{errInvalidMaxCount, errInvalidTTL}));

  // A header that cannot be decoded is refused as before.
  fs_.AddFile("/q/a.d.m.2.log", LengthPrefixed("\xff"));
  got = OpenFQueue("/q/a.d.m.2.log").value().OpenRead(fs_, kNow, broken);
  EXPECT_TRUE(got.err.Is(errInvalidWireFormat)) << got.err.Message();
  EXPECT_EQ(got.file, nullptr);
}

// The instant is rounded down, not towards zero: -10.5 s becomes -11, so the limit is 3589. The
// largest time_point, 9'223'372'036 whole seconds with nanosecond ticks, requires the hour to be
// added in seconds, as adding it to the time_point would overflow.
TEST_F(OpenReadTest, TTLLimitIsTheCurrentWholeSecondPlusAnHour) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  using std::chrono::system_clock;
  const FQueue q = OpenFQueue(kPath).value();
  struct Case {
    system_clock::time_point now;
    int64_t last_accepted;
  } cases[] = {
      {system_clock::time_point(seconds(kNowSeconds)), kNowSeconds + 3600},
      {system_clock::time_point(seconds(kNowSeconds) + milliseconds(999)), kNowSeconds + 3600},
      {system_clock::time_point(seconds(-10) - milliseconds(500)), -11 + 3600},
      {system_clock::time_point::max(), 9'223'372'036 + 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_accepted);
    fs_.AddFile(kPath, LengthPrefixed(EncodeHeader({.outdate_time = c.last_accepted})));
    EXPECT_FALSE(q.OpenRead(fs_, c.now).err);
    // One second more must be refused, which pins the limit from both sides.
    fs_.AddFile(kPath, LengthPrefixed(EncodeHeader({.outdate_time = c.last_accepted + 1})));
    EXPECT_EQ(q.OpenRead(fs_, c.now).err, errInvalidTTL);
  }
}

TEST_F(OpenReadTest, ClockOverloadUsesTheCurrentTime) {
  fs_.AddFile(kPath, LengthPrefixed(EncodeHeader({.max_count = 7})));
  OpenReadResult got = OpenFQueue(kPath).value().OpenRead(fs_);
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.header.MaxCount, 7u);
  // A time thousands of years ahead, so the result does not hang on the day the test runs.
  fs_.AddFile(kPath, LengthPrefixed(EncodeHeader({.outdate_time = kNowSeconds * 100})));
  EXPECT_EQ(OpenFQueue(kPath).value().OpenRead(fs_).err, errInvalidTTL);
}

// The length is reported once its 4 bytes are read, even when it is invalid (-1) or the header
// after it is short or undecodable; with 2 bytes there is none. In the first row the header takes
// 5 bytes, 2 for the version and 3 for MaxCount (a tag and a two-byte varint for 5000), so the
// block ends at 4 + 5 = 9.
TEST(ReadHeaderTest, ReportsTheLengthFieldAndLeavesTheFileOpen) {
  struct Case {
    std::string content;
    std::optional<int32_t> length;
    bool ok;
  } cases[] = {
      {LengthPrefixed(EncodeHeader({.max_count = 5000})) + Frame("x"), 5, true},
      {std::string(2, '\0'), std::nullopt, false},
      {LengthPrefixed(-1, ""), -1, false},
      {LengthPrefixed(19, "\x08\x01"), 19, false},
      {LengthPrefixed("\x08"), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    MemoryFileSystem fs;
    fs.AddFile(kPath, c.content);
    auto file = std::move(fs.Open(kPath).value());
    ReadHeaderResult got = ReadHeader(*file);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(!got.err, c.ok) << got.err.Message();
    // Holds for failures too: closing stays with the owner of the file.
    EXPECT_EQ(fs.open_handles(), 1);
    if (c.ok) {
      // The header is decoded, not judged: the limit is CheckHeader's.
      EXPECT_EQ(got.header.MaxCount, 5000u);
      EXPECT_EQ(file->Seek(0, platform::Whence::kCurrent).value(), 9);
      EXPECT_EQ(got.block, c.content.substr(0, 9));
    }
  }
}

// The first row stands exactly on both limits and breaks neither. The last shows that a broken
// MaxCount does not stop the TTL check, and that the order of the verdicts is fixed, on which
// OpenRead's choice of the last one depends.
TEST(CheckHeaderTest, EachCheckGivesItsOwnVerdict) {
  struct Case {
    uint32_t max_count;
    int64_t outdate;
    std::vector<platform::Error> want;
  } cases[] = {
      {1000, kNowSeconds + 3600, {}},
      {1001, 0, {errInvalidMaxCount}},
      {0, kNowSeconds + 3601, {errInvalidTTL}},
      {5000, kNowSeconds + 3601, {errInvalidMaxCount, errInvalidTTL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_count) + " " + std::to_string(c.outdate));
    FQueueHeader header;
    header.MaxCount = c.max_count;
    header.OutdateTime = c.outdate;
    EXPECT_EQ(CheckHeader(header, kNow), c.want);
  }
}

}  // namespace
}  // namespace spq
