/*
 * Checks the order of sequence parts, the collecting of paths into groups, and the gaps found in a
 * group. Apart from the plain comparisons, the tests build a tree in an in-memory file system,
 * pass paths to CollectQueueFiles and look at what lands in groups, misnamed, skipped and errors.
 * Most of the files are empty, because names and kinds alone decide where an entry goes.
 */
#include "spq/segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_fs.h"

namespace spq {
namespace {

using spq_testing::MemoryFileSystem;

TEST(SegmentsTest, CompareSequences) {
  // The rows cover equal values of different length, numbers too large for 64 bits, and the empty
  // part, which counts as no number and so goes after "000" but before "a".
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"000001", "000002", -1},
      {"000009", "10", -1},
      {"10", "9", 1},
      {"007", "7", 0},
      {"000", "", -1},
      {"99999999999999999999999", "100000000000000000000000", -1},
      {"1", "a", -1},
      {"x1", "x2", -1},
      {"b", "a", 1},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareSequences(c.a, c.b), c.want);
    // Swapping the arguments must give the exact opposite, which a sort needs from its order.
    EXPECT_EQ(CompareSequences(c.b, c.a), -c.want);
  }
}

std::vector<std::string> Names(const SegmentGroup& group) {
  std::vector<std::string> names;
  for (const Segment& s : group.segments) names.push_back(s.queue.Name());
  return names;
}

TEST(SegmentsTest, CollectsFoldersAndFilesIntoOrderedGroups) {
  MemoryFileSystem fs;
  // Added out of order, and with "9" beside padded numbers, so that neither the order of adding
  // nor that of the bytes gives the expected result.
  fs.AddFile("/q/a.orders.create.000010.log", "");
  fs.AddFile("/q/a.orders.create.000002.log", "");
  fs.AddFile("/q/a.orders.create.9.log", "");
  fs.AddFile("/q/a.orders.cancel.000001.log", "");
  fs.AddFile("/q/a.orders.create.000002.pos", "");
  fs.AddFile("/q/README", "");
  // Its name fits the pattern, so only its kind can keep it out.
  fs.AddPipe("/q/p.orders.create.000003.log", "");
  fs.AddFile("/q/old/a.orders.create.000001.log", "");
  fs.AddFile("/other/z.orders.create.000001.log", "");

  // 000010 is both found in /q and named by itself, and must appear once. /other/x.log was never
  // added.
  const std::vector<std::string> paths = {"/q", "/other/z.orders.create.000001.log",
                                          "/q/a.orders.create.000010.log", "/other/x.log"};
  QueueFiles got = CollectQueueFiles(fs, paths, {});
  // Groups sort by folder, then dest, then method: /other first, then cancel before create within
  // /q.
  ASSERT_EQ(got.groups.size(), 3u);
  EXPECT_EQ(got.groups[0].folder, "/other");
  EXPECT_EQ(Names(got.groups[0]), std::vector<std::string>{"z.orders.create.000001.log"});
  EXPECT_EQ(got.groups[1].method, "cancel");
  EXPECT_EQ(got.groups[2].folder, "/q");
  EXPECT_EQ(got.groups[2].dest, "orders");
  EXPECT_EQ(got.groups[2].method, "create");
  // By value 2 < 9 < 10, whereas by bytes "9" would come last.
  EXPECT_EQ(Names(got.groups[2]),
            (std::vector<std::string>{"a.orders.create.000002.log", "a.orders.create.9.log",
                                      "a.orders.create.000010.log"}));
  EXPECT_EQ(got.groups[2].segments[0].path, "/q/a.orders.create.000002.log");
  // A path named directly is listed here when its name does not fit; README, found in a folder, is
  // skipped instead.
  EXPECT_EQ(got.misnamed, std::vector<std::string>{"/other/x.log"});
  std::vector<std::string> skipped;
  for (const SkippedEntry& s : got.skipped) {
    skipped.push_back(s.path + ": " + std::string(SkipReasonText(s.reason)));
  }
  // Follows the order in which the folder is listed, here by name. /q/old appears as a plain entry
  // because `recursive` is off.
  EXPECT_EQ(skipped, (std::vector<std::string>{
                         "/q/README: name does not fit the pattern",
                         "/q/a.orders.create.000002.pos: name does not fit the pattern",
                         "/q/old: folder",
                         "/q/p.orders.create.000003.log: not a regular file",
                     }));
  EXPECT_TRUE(got.errors.empty());
  EXPECT_EQ(fs.opens(), 0);  // nothing is opened while looking
}

TEST(SegmentsTest, RecursiveLooksIntoSubFoldersOnce) {
  MemoryFileSystem fs;
  fs.AddFile("/q/a.d.m.1.log", "");
  fs.AddFile("/q/old/a.d.m.1.log", "");
  fs.AddFile("/q/old/deeper/a.d.m.2.log", "");
  // /q/old is reached through /q first and then named itself.
  const std::vector<std::string> paths = {"/q", "/q/old"};
  QueueFiles got = CollectQueueFiles(fs, paths, {.recursive = true});
  // The folder is part of the group key, so the same dest and method in three folders make three
  // groups.
  ASSERT_EQ(got.groups.size(), 3u);
  EXPECT_EQ(got.groups[0].folder, "/q");
  EXPECT_EQ(got.groups[1].folder, "/q/old");
  EXPECT_EQ(got.groups[2].folder, "/q/old/deeper");
  EXPECT_TRUE(got.skipped.empty());
}

TEST(SegmentsTest, ErrorsAndPathsNamedTwice) {
  MemoryFileSystem fs;
  fs.AddDirectory("/bad");
  fs.FailReadDir("/bad", 13);
  fs.AddFile("/cwd/a.d.m.1.log", "");
  // The fourth path cleans to the same file as the third. The last names nothing that exists, yet
  // its name fits, so it becomes a segment and not an error.
  const std::vector<std::string> paths = {"", "/bad", "/cwd/a.d.m.1.log", "/cwd//./a.d.m.1.log",
                                          "/missing/b.d.m.1.log"};
  QueueFiles got = CollectQueueFiles(fs, paths, {});
  ASSERT_EQ(got.errors.size(), 2u);
  EXPECT_EQ(got.errors[0].path, "");
  EXPECT_EQ(got.errors[0].err.Message(), "empty path");
  EXPECT_EQ(got.errors[1].err.Message(), "read /bad: permission denied");
  ASSERT_EQ(got.groups.size(), 2u);
  EXPECT_EQ(got.groups[0].folder, "/cwd");
  EXPECT_EQ(got.groups[0].segments.size(), 1u);  // named twice, read once
  EXPECT_EQ(got.groups[1].segments[0].path, "/missing/b.d.m.1.log");
}

TEST(SegmentsTest, SequenceGaps) {
  MemoryFileSystem fs;
  // The two names that are not numbers sort after 000008, so neither the pair 000008 and x nor x
  // and y may give a gap.
  for (const char* seq : {"000001", "000002", "000004", "000008", "x", "y"}) {
    fs.AddFile(std::string("/q/a.d.m.") + seq + ".log", "");
  }
  const std::vector<std::string> paths = {"/q"};
  QueueFiles got = CollectQueueFiles(fs, paths, {});
  ASSERT_EQ(got.groups.size(), 1u);
  std::vector<std::string> gaps;
  for (const SequenceGap& g : FindSequenceGaps(got.groups[0])) {
    gaps.push_back(g.after + ".." + g.before + "=" + std::to_string(g.missing));
  }
  // 4 - 2 - 1 = 1 and 8 - 4 - 1 = 3; the neighbours 000001 and 000002 leave none.
  EXPECT_EQ(gaps, (std::vector<std::string>{"000002..000004=1", "000004..000008=3"}));
  // The largest 64-bit value still converts; one more does not.
  EXPECT_EQ(SequenceNumber("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(SequenceNumber("18446744073709551616"), std::nullopt);
}

}  // namespace
}  // namespace spq
