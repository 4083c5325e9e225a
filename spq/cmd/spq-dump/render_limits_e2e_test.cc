// End-to-end tests of what bounds the cost of rendering: payloads whose rendering would pass the
// cap are shown raw without being rendered, and memory that cannot be had makes a payload raw or
// ends the listing with a read error, never the process.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "testing/dump_fixture.h"
#include "testing/heavy_payloads.h"

namespace {

using spq_testing::DumpTest;
using spq_testing::ExpectRun;
using spq_testing::Frame;
using spq_testing::RunOptions;

// Where the first frame of a file written by DumpTest::Queue starts: after the header block.
size_t FirstOffset() {
  return spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10}))
      .size();
}

// The frame line of a frame at `offset` with a payload of `size` bytes.
std::string FrameLine(size_t number, size_t offset, size_t size) {
  return "#" + std::to_string(number) + " offset=" + std::to_string(offset) +
         " length=" + std::to_string(6 + size) + "\n";
}

// The listing of `payloads` as written when every one is shown raw, and the total.
std::string RawListing(const std::vector<std::string>& payloads) {
  std::string out;
  size_t offset = FirstOffset();
  for (size_t i = 0; i < payloads.size(); ++i) {
    out += FrameLine(i + 1, offset, payloads[i].size()) + payloads[i] + "\n";
    offset += 6 + payloads[i].size();
  }
  return out + "Total messages: " + std::to_string(payloads.size()) + "\n";
}

std::string Frames(const std::vector<std::string>& payloads) {
  std::string body;
  for (const std::string& p : payloads) body += Frame(p);
  return body;
}

// Each case renders to more than 1 GiB from at most 10 MiB, nearly all of it indentation.
TEST_F(DumpTest, PayloadsRenderingBeyondTheCapArePrintedRaw) {
  struct Case {
    std::string name;
    std::vector<std::string> payloads;
  };
  const Case cases[] = {
      // Five frames of 120 KB: 50,000 zeros 10,000 levels deep.
      {"nested zeros", std::vector<std::string>(5, spq_testing::NestedZeros(10000, 50000))},
      // Six chains 9,999 levels deep in one array: their brackets' lines alone pass the cap.
      {"nested chains", {spq_testing::NestedChains(6, 9999)}},
      // A frame of 10 MiB nested 10,000 levels deep.
      {"10 MiB nested", {spq_testing::NestedZeros(10000, (10485760 - 20000) / 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Queue("q.d.m.000001.log", Frames(c.payloads));
    ExpectRun(Dump({"-header=false", "-file", path}), 0, RawListing(c.payloads), "");
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SPQ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SPQ_ADDRESS_SANITIZER 1
#endif

class MemoryLimitTest : public DumpTest {
 protected:
  void SetUp() override {
#if defined(SPQ_ADDRESS_SANITIZER)
    GTEST_SKIP()
        << "AddressSanitizer's shadow memory cannot be mapped under an address space limit";
#endif
    DumpTest::SetUp();
  }

  static RunOptions Limited(const std::string& path, std::optional<size_t> limit) {
    RunOptions o;
    o.argv = {"spq-dump", "-header=false", "-file", path};
    o.env = {{"TZ", "UTC"}};
    o.address_space_limit = limit;
    return o;
  }

  spq_testing::RunResult DumpLimited(const std::string& path, size_t limit) {
    return spq_testing::RunBinary(spq_testing::DumpBinary(), Limited(path, limit));
  }
};

// Within 64 MiB a payload of 10 MiB fits, but not the tree of its five million values: it is
// shown raw, and the payloads around it are rendered.
TEST_F(MemoryLimitTest, APayloadWhoseTreeCannotBeHeldIsPrintedRaw) {
  const std::string zeros = spq_testing::ZerosArray(10485759);
  const std::string path = Queue("q.d.m.000001.log", Frames({"{\"a\":1}", zeros, "{\"b\":2}"}));
  const size_t first = FirstOffset();
  const std::string out = FrameLine(1, first, 7) + "{\n  \"a\": 1\n}\n" +
                          FrameLine(2, first + 13, zeros.size()) + zeros + "\n" +
                          FrameLine(3, first + 13 + 6 + zeros.size(), 7) +
                          "{\n  \"b\": 2\n}\nTotal messages: 3\n";
  ExpectRun(DumpLimited(path, size_t{64} << 20), 0, out, "");
}

// Within 14 MiB the program runs, but a payload buffer of 10 MiB cannot be had: a read error at
// that frame, then the total.
TEST_F(MemoryLimitTest, APayloadBufferThatCannotBeHadIsAReadError) {
  const std::string path =
      Queue("q.d.m.000001.log", Frames({"{\"a\":1}", spq_testing::ZerosArray(10485759)}));
  const size_t first = FirstOffset();
  ExpectRun(DumpLimited(path, size_t{14} << 20), 0,
            FrameLine(1, first, 7) + "{\n  \"a\": 1\n}\nTotal messages: 1\n",
            "read error at offset " + std::to_string(first + 13) + ": cannot allocate memory\n");
}

// On a terminal a payload's shown form is written piece by piece, never held whole, so memory
// that suffices for a pipe suffices there too: a payload of ESC bytes, shown four times as long,
// and a payload whose tree cannot be had, shown raw.
TEST_F(MemoryLimitTest, ATerminalShowsPayloadsInTheMemoryAPipeNeeds) {
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  struct Case {
    std::string name;
    std::string payload;
    std::string shown;
    size_t limit;
  };
  std::string escapes;
  for (int i = 0; i < 10485760; ++i) escapes += "\\x1b";
  const std::string zeros = spq_testing::ZerosArray(10485759);
  const Case cases[] = {
      {"10 MiB of ESC within 64 MiB", std::string(10485760, '\x1b'), escapes, size_t{64} << 20},
      {"a 10 MiB array within 32 MiB", zeros, zeros, size_t{32} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Queue("q.d.m.000001.log", Frame(c.payload));
    RunOptions o = Limited(path, c.limit);
    o.stdout_terminal = true;
    ExpectRun(spq_testing::RunBinary(spq_testing::DumpBinary(), o), 0,
              FrameLine(1, FirstOffset(), c.payload.size()) + c.shown + "\nTotal messages: 1\n",
              "");
  }
}

// Five chains 9,999 deep in one array render to 1.0 GB, inside the cap: on a terminal it is
// written from the rendering itself, in the memory it takes into a pipe and within an address
// space that could not hold it twice.
TEST_F(MemoryLimitTest, AHugeRenderingOnATerminalTakesTheMemoryOfAPipe) {
  if (!spq_testing::TerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const std::string path = Queue("q.d.m.000001.log", Frame(spq_testing::NestedChains(5, 9999)));
  const std::string tail = "\n]\nTotal messages: 1\n";
  RunOptions o = Limited(path, std::nullopt);
  o.keep_out_tail = tail.size();
  o.timeout = std::chrono::minutes(5);
  const spq_testing::RunResult pipe = spq_testing::RunBinary(spq_testing::DumpBinary(), o);
  ExpectRun(pipe, 0, tail, "");
  ASSERT_GT(pipe.out_size, size_t{1000000000});

  o.stdout_terminal = true;
  o.address_space_limit = size_t{1500000} << 10;
  const spq_testing::RunResult terminal = spq_testing::RunBinary(spq_testing::DumpBinary(), o);
  ExpectRun(terminal, 0, tail, "");
  EXPECT_EQ(terminal.out_size, pipe.out_size);
  EXPECT_LE(terminal.peak_rss_kib, pipe.peak_rss_kib * 11 / 10)
      << "into a pipe " << pipe.peak_rss_kib << " KiB";
}

}  // namespace
