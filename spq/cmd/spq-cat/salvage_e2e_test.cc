// End-to-end tests of reading past damage (-resync) and of the queue form (-format queue): the
// built spq-cat on damaged segments, against a slow reference of where frames resume written
// here, and the copies it makes read back by spq-check and spq-cat.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/str_cat.h"
#include "testing/dump_fixture.h"

namespace {

using platform::StrCat;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RawFrame;
using spq_testing::RunOptions;
using spq_testing::RunResult;

// Frames start at 8: the default header of Queue() is 4 bytes long, after its length.
constexpr int64_t kFirstFrame = 8;
constexpr uint32_t kLimit = 10 << 20;

// The reference: what reading a body (the bytes after the header) frame by frame finds, going
// on after each refused prefix at the first later offset from which four whole frames chain (or
// fewer reach the end exactly), found by trying every offset.
struct RefFrame {
  int64_t n;
  int64_t offset;
  std::string bytes;  // prefix and payload
  std::string payload() const { return bytes.substr(6); }
};

struct Reference {
  std::vector<RefFrame> frames;
  std::string stderr_lines;  // the -resync lines for `path`
};

// The payload size of a whole, valid prefix at `at`, if there is one.
std::optional<uint32_t> PrefixAt(const std::string& b, size_t at) {
  if (b.size() < at + 6 || b[at] != '~' || b[at + 5] != '~') return std::nullopt;
  uint32_t size = 0;
  for (size_t i = 1; i <= 4; ++i) size = size << 8 | static_cast<uint8_t>(b[at + i]);
  if (size > kLimit) return std::nullopt;
  return size;
}

bool Chains(const std::string& b, size_t at) {
  for (int k = 1;; ++k) {
    const std::optional<uint32_t> size = PrefixAt(b, at);
    if (!size) return false;
    const size_t end = at + 6 + *size;
    if (end > b.size()) return false;
    if (end == b.size() || k == 4) return true;
    if (b.size() - end < 6) return false;
    at = end;
  }
}

std::string HexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// How the refused prefix at `at` is worded.
std::string Refusal(const std::string& b, size_t at) {
  const int64_t offset = kFirstFrame + static_cast<int64_t>(at);
  if (b[at] != '~') {
    return StrCat("bad marker at offset ", offset, ": the start marker is ",
                  HexByte(static_cast<uint8_t>(b[at])), ", not '~'");
  }
  if (b[at + 5] != '~') {
    return StrCat("bad marker at offset ", offset, ": the end marker is ",
                  HexByte(static_cast<uint8_t>(b[at + 5])), ", not '~'");
  }
  uint32_t size = 0;
  for (size_t i = 1; i <= 4; ++i) size = size << 8 | static_cast<uint8_t>(b[at + i]);
  return StrCat("length over the limit at offset ", offset, ": size ", size, " exceeds the limit ",
                kLimit, ": invalid message size");
}

// The body must end at a frame boundary or in damage (a frame cut short at the end is left to
// the tests that want it).
Reference Resync(const std::string& path, const std::string& b) {
  Reference ref;
  size_t at = 0;
  int64_t n = 1;
  while (at + 6 <= b.size()) {
    const std::optional<uint32_t> size = PrefixAt(b, at);
    if (size && at + 6 + *size <= b.size()) {
      ref.frames.push_back({n++, kFirstFrame + static_cast<int64_t>(at), b.substr(at, 6 + *size)});
      at += 6 + *size;
      continue;
    }
    EXPECT_TRUE(!size) << "a frame cut short at " << at;
    size_t resume = at + 1;
    while (resume + 6 <= b.size() && !Chains(b, resume)) ++resume;
    const bool found = resume + 6 <= b.size();
    const int64_t start = kFirstFrame + static_cast<int64_t>(at);
    const int64_t end = kFirstFrame + static_cast<int64_t>(found ? resume : b.size());
    platform::StrAppend(ref.stderr_lines, "spq-cat: ", path, ": damaged bytes ", start, " to ", end,
                        " (", end - start, " bytes) skipped: ", Refusal(b, at),
                        found ? StrCat("; frames resume at offset ", end)
                              : std::string("; no frames resume before the end of the data"),
                        "\n");
    if (!found) return ref;
    at = resume;
  }
  return ref;
}

std::string Frames(int from, int to, size_t size = 0) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    std::string payload = StrCat("m", i);
    if (payload.size() < size) payload.resize(size, static_cast<char>('a' + i % 26));
    out += Frame(payload);
  }
  return out;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

class SalvageTest : public spq_testing::DumpTest {
 protected:
  RunResult Cat(std::vector<std::string> args, RunOptions o = {}) {
    o.argv = {"spq-cat"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    if (o.env.empty()) o.env = {{"TZ", "UTC"}};
    return spq_testing::RunBinary(spq_testing::CatBinary(), o);
  }

  // The payloads a run writes in the raw form with -0, each followed by a NUL.
  static std::string Nul(const std::vector<RefFrame>& frames) {
    std::string out;
    for (const RefFrame& f : frames) out += f.payload() + '\0';
    return out;
  }
  static std::string HeaderBlock() { return spq_testing::LengthPrefixed(HeaderBytes()); }
  static std::string HeaderBytes() {
    return spq_testing::EncodeHeader({.version = 1, .max_count = 10});
  }

  // A queue form copy of `frames`, as a file in its own folder; checked sound by spq-check and
  // read back by spq-cat with the same payloads.
  void ExpectSoundCopy(const std::string& copy, const std::vector<RefFrame>& frames,
                       const std::string& name) {
    std::string want = HeaderBlock();
    for (const RefFrame& f : frames) want += f.bytes;
    ASSERT_EQ(copy, want);
    const std::string path = File("copies/" + name + "/q.d.m.1.log", copy);
    const RunResult check = Check({"-summary", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    ExpectRun(Cat({"-format=raw", "-0", path}), 0, Nul(frames), "");
  }
};

// Each damaged segment is read three ways: -resync against the reference (the frames that chain
// after each damaged range, numbered on, at their offsets; a line per range; status 1), the
// salvaged copy, and the frames without -resync, which end at the first damage as before.
TEST_F(SalvageTest, ResyncReadsEveryFrameThatChainsAfterDamage) {
  const std::string zeros(4096, '\0');
  struct Case {
    std::string name;
    std::string body;
  } cases[] = {
      {"hole of zeros", Frames(1, 20) + zeros + Frames(21, 40)},
      {"hole inside a frame",
       Frames(1, 5) + Frame(std::string(100, 'x')).substr(0, 50) + zeros + Frames(6, 12)},
      {"random bytes", Frames(1, 10) + RandomBytes(4096, 7) + Frames(11, 30)},
      {"random bytes full of markers",
       Frames(1, 3) + std::string(300, '~') + RandomBytes(1000, 9) + Frames(4, 12)},
      {"flipped start marker", Frames(1, 4) + "A" + Frames(5, 5).substr(1) + Frames(6, 10)},
      {"flipped end marker", Frames(1, 4) + RawFrame('~', 2, 'X', "zz") + Frames(5, 10)},
      {"impossible length", Frames(1, 4) + RawFrame('~', 0xFFFFFFFF, '~', "") + Frames(5, 10)},
      {"length just over the limit",
       Frames(1, 2) + RawFrame('~', kLimit + 1, '~', "") + Frames(3, 9)},
      {"damage at the very start", zeros + Frames(1, 10)},
      {"damage at the very end", Frames(1, 10) + zeros},
      {"nothing but damage", RandomBytes(5000, 3)},
      {"several holes", Frames(1, 5) + zeros + Frames(6, 10) + RandomBytes(777, 1) +
                            Frames(11, 15) + std::string(10, '~') + Frames(16, 20)},
      {"fewer than four frames to the end", Frames(1, 3) + zeros + Frames(4, 5)},
      {"frames larger than a read chunk after a hole",
       Frames(1, 3) + zeros + Frames(4, 6, 3 << 20) + Frames(7, 9)},
      {"chunks of small frames around holes",
       Frames(1, 12000, 100) + zeros + Frames(12001, 30000, 150) + zeros + Frames(30001, 30010)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Queue(StrCat("q", ++index, ".d.m.1.log"), c.body);
    const Reference ref = Resync(path, c.body);
    const int status = ref.stderr_lines.empty() ? 0 : 1;
    EXPECT_NE(status, 0);

    ExpectRun(Cat({"-resync", "-format=raw", "-0", path}), status, Nul(ref.frames),
              ref.stderr_lines);
    // The JSON form says each frame's number and offset.
    const RunResult json = Cat({"-resync", path});
    EXPECT_EQ(json.exit_code, status);
    size_t line = 0;
    for (const RefFrame& f : ref.frames) {
      const std::string head =
          StrCat("{\"file\":\"", path, "\",\"dest\":\"d\",\"method\":\"m\",\"n\":", f.n,
                 ",\"offset\":", f.offset, ",\"length\":", f.bytes.size(), ",");
      ASSERT_EQ(json.out.compare(line, head.size(), head), 0) << json.out.substr(line, 200);
      line = json.out.find('\n', line) + 1;
    }
    EXPECT_EQ(line, json.out.size());

    const RunResult copy = Cat({"-resync", "-format", "queue", path});
    EXPECT_EQ(copy.exit_code, status);
    EXPECT_EQ(copy.err, ref.stderr_lines);
    ExpectSoundCopy(copy.out, ref.frames, StrCat(index));

    // Without -resync the frames end at the first damage, reported as before.
    const RunResult plain = Cat({"-format=raw", "-0", path});
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_TRUE(Nul(ref.frames).starts_with(plain.out));
  }
}

// -tail counts the frames past damage as frames of the stream, and says each damaged range once
// although the count and the write both meet it; -n stops inside a later stretch.
TEST_F(SalvageTest, TailAndLimitCountAcrossDamagedRanges) {
  const std::string zeros(4096, '\0');
  const std::string body = Frames(1, 5) + zeros + Frames(6, 10) + zeros + Frames(11, 15);
  const std::string path = Queue("q.d.m.1.log", body);
  const Reference ref = Resync(path, body);
  ASSERT_EQ(ref.frames.size(), 15u);
  const std::vector<RefFrame> last(ref.frames.end() - 7, ref.frames.end());
  ExpectRun(Cat({"-resync", "-format=raw", "-0", "-tail", "7", path}), 1, Nul(last),
            ref.stderr_lines);
  const std::vector<RefFrame> first(ref.frames.begin(), ref.frames.begin() + 7);
  const std::string first_line = ref.stderr_lines.substr(0, ref.stderr_lines.find('\n') + 1);
  ExpectRun(Cat({"-resync", "-format=raw", "-0", "-n", "7", path}), 1, Nul(first), first_line);
  // A start on the resume point after the first hole, as spq-check reports it.
  const std::vector<RefFrame> rest(ref.frames.begin() + 5, ref.frames.end());
  const RunResult from =
      Cat({"-resync", "-format=raw", "-0", "-offset", std::to_string(rest.front().offset), path});
  EXPECT_EQ(from.exit_code, 1);
  EXPECT_EQ(from.out, Nul(rest));
}

// The newest segment's torn last frame stays a write in progress under -resync, and stays out
// of the copy; in an older segment it is damage.
TEST_F(SalvageTest, ATornLastFrameIsAWriteInProgressInTheNewestSegment) {
  const std::string body =
      Frames(1, 4) + std::string(4096, '\0') + Frames(5, 9) + Frame("torn payload").substr(0, 9);
  const std::string path = Queue("q.d.m.2.log", body);
  const Reference ref = Resync(path, body.substr(0, body.size() - 9));
  const int64_t torn = kFirstFrame + static_cast<int64_t>(body.size()) - 9;
  const std::string note = StrCat("spq-cat: note: ", path, ": a write in progress at offset ", torn,
                                  ", in the payload: 3 of 12 declared bytes are there\n");
  ExpectRun(Cat({"-resync", "-format=raw", "-0", path}), 1, Nul(ref.frames),
            ref.stderr_lines + note);
  const RunResult copy = Cat({"-resync", "-format=queue", path});
  EXPECT_EQ(copy.err, ref.stderr_lines + note);
  ExpectSoundCopy(copy.out, ref.frames, "torn");
}

// The queue form cuts a piece out of a queue: its frames are the source's bytes under the first
// segment's header, and a queue of several segments becomes one file.
TEST_F(SalvageTest, QueueFormCutsAPieceOutOfAQueue) {
  const std::string one = Frames(1, 6);
  const std::string two = Frames(7, 9);
  const std::string first = Queue("src/q.d.m.1.log", one);
  const std::string second = Queue("src/q.d.m.2.log", two);
  const Reference ref = Resync(first, one + two);
  const std::vector<RefFrame>& all = ref.frames;
  auto range = [&all](size_t from, size_t to) {
    return std::vector<RefFrame>(all.begin() + from, all.begin() + to);
  };
  const std::string at_frame_3 = std::to_string(all[2].offset);
  // Frames over several of the reader's chunks, copied in runs: a limit and a start fall inside.
  const std::string many = Frames(1, 25000, 120);
  const std::string big = Queue("big/q.d.m.1.log", many);
  const std::vector<RefFrame> big_frames = Resync(big, many).frames;
  auto big_range = [&big_frames](size_t from, size_t to) {
    return std::vector<RefFrame>(big_frames.begin() + from, big_frames.begin() + to);
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<RefFrame> frames;
  } cases[] = {
      {{"-format=queue", first}, range(0, 6)},
      {{"-format=queue", "-offset", at_frame_3, first}, range(2, 6)},
      {{"-format=queue", "-offset", at_frame_3, "-n", "2", first}, range(2, 4)},
      {{"-format=queue", "-tail", "4", first, second}, range(5, 9)},
      {{"-format=queue", dir_ + "/src"}, range(0, 9)},
      {{"-format=queue", "-n", "0", first}, {}},
      // A filter picks the frames one by one.
      {{"-format=queue", "-grep", "m[37]", dir_ + "/src"}, {all[2], all[6]}},
      // -n and -tail count the frames that pass.
      {{"-format=queue", "-n", "1", "-grep", "m[37]", dir_ + "/src"}, {all[2]}},
      {{"-format=queue", "-tail", "1", "-grep", "m[37]", dir_ + "/src"}, {all[6]}},
      {{"-format=queue", "-n", "17777", big}, big_range(0, 17777)},
      {{"-format=queue", "-offset", std::to_string(big_frames[9000].offset), "-n", "9999", big},
       big_range(9000, 18999)},
      {{"-format=queue", "-tail", "12345", big}, big_range(25000 - 12345, 25000)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const RunResult r = Cat(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    ExpectSoundCopy(r.out, c.frames, StrCat("piece", ++index));
  }
}

TEST_F(SalvageTest, QueueFormRefusesATerminalAndSeveralQueues) {
  const std::string path = Queue("q.d.m.1.log", Frames(1, 2));
  Queue("q.other.m.1.log", Frames(1, 2));
  const RunResult several = Cat({"-format=queue", dir_});
  EXPECT_EQ(several.exit_code, 2);
  EXPECT_EQ(several.out, "");
  EXPECT_TRUE(several.err.starts_with(
      "-format queue writes one queue, but the PATHs stand for 2 (queue files of one folder, dest "
      "and method)\n"))
      << several.err;
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  RunOptions o;
  o.stdout_terminal = true;
  ExpectRun(Cat({"-format=queue", path}, o), 2, "",
            "spq-cat: -format queue writes a queue file, not text: redirect standard output to a "
            "file (spq-cat -format queue PATH... > copy.log)\n");
}

}  // namespace
