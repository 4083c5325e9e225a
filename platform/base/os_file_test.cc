/*
 * Runs the operating system's file system on real temporary files, links, directories and FIFOs,
 * and checks its error texts, positions and refusals, together with ErrnoText and ReadExact. Small
 * buffer sizes make refills, direct reads and real seeks happen with little data. For faults and
 * races, a test copies the real system-call table and replaces some entries with static functions,
 * whose shared state has to be reset before each use. Tests that open a FIFO run under an alarm,
 * so that a blocked open ends the process.
 */
#include "platform/base/os_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errno_text.h"
#include "platform/base/read_exact.h"
#include "testing/memory_fs.h"

namespace platform {
namespace {

// Makes a uniquely named file with the given content and removes it at the end of the scope. Its
// own descriptor is closed at once; tests reopen the file by path.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    path_ = ::testing::TempDir() + "spq_file_test_XXXXXX";
    // mkstemp writes the unique name over the X characters in place, so path_ holds the real path
    // from here on.
    int fd = mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  // The result is ignored because a test may already have renamed or unlinked the file.
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Numbers without a text of their own come back as "errno N": 0, the gaps 41 and 58, and anything
// above 132.
TEST(ErrnoTextTest, Table) {
  struct Case {
    int errnum;
    const char* want;
  } cases[] = {
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EISDIR, "is a directory"},
      {EINVAL, "invalid argument"},
      {EIO, "input/output error"},
      {EDOTDOT, "RFS specific error"},
      {0, "errno 0"},
      {41, "errno 41"},
      {58, "errno 58"},
      {132, "operation not possible due to RF-kill"},
      {133, "errno 133"},
      {4000, "errno 4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnum);
    EXPECT_EQ(ErrnoText(c.errnum), c.want);
  }
}

TEST(ErrnoTextTest, EveryAssignedNumberHasALowerCaseText) {
  for (int errnum = 1; errnum <= 132; ++errnum) {
    // These two numbers are the gaps that the table test above expects to read "errno 41" and
    // "errno 58".
    if (errnum == 41 || errnum == 58) continue;
    SCOPED_TRACE(errnum);
    std::string text = ErrnoText(errnum);
    ASSERT_FALSE(text.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_NE(text.rfind("errno ", 0), 0u);
    // Only a leading abbreviation ("RFS") keeps a capital; ".lib section..." starts with a dot.
    bool lower = text[0] == '.' || std::islower(static_cast<unsigned char>(text[0]));
    EXPECT_TRUE(lower || text.rfind("RFS ", 0) == 0) << text;
  }
}

TEST(OsFileTest, OpenFailureNamesOperationAndPath) {
  OsFileSystem fs;
  auto r = fs.Open("/nonexistent/a.b.c.d.log");
  EXPECT_EQ(r.err().Message(), "open /nonexistent/a.b.c.d.log: no such file or directory");
}

// A path names the file open on it until another file is put under the name.
TEST(OsFileTest, StatOfAPathTellsWhetherItStillNamesAnOpenFile) {
  OsFileSystem fs;
  TempFile file("abc");
  auto open = fs.Open(file.path());
  ASSERT_FALSE(open.err());
  // Taken through the descriptor, so it describes the open file whatever happens to the path
  // later.
  const FileInfo opened = open.value()->Stat().value();
  const FileInfo named = fs.Stat(file.path()).value();
  EXPECT_EQ(named.size, 3);
  EXPECT_TRUE(named.regular);
  EXPECT_EQ(std::make_pair(named.device, named.inode), std::make_pair(opened.device, opened.inode));

  TempFile other("de");
  // rename puts the second file under the first one's name. The open descriptor keeps the old file
  // in existence, so its inode number cannot be reused and the comparison below is reliable.
  ASSERT_EQ(::rename(other.path().c_str(), file.path().c_str()), 0);
  const FileInfo replaced = fs.Stat(file.path()).value();
  EXPECT_NE(replaced.inode, opened.inode);
  EXPECT_EQ(replaced.size, 2);

  ASSERT_EQ(::unlink(file.path().c_str()), 0);
  EXPECT_EQ(fs.Stat(file.path()).err().Message(),
            "stat " + file.path() + ": no such file or directory");
}

TEST(OsFileTest, DirectoryOpensButReadFails) {
  const std::string dir = ::testing::TempDir();
  OsFileSystem fs;
  auto r = fs.Open(dir);
  ASSERT_FALSE(r.err());
  char buf[4];
  // Linux lets a directory be opened read-only and refuses only the read, so the failure carries
  // "read" and not "open".
  ReadResult rr = ReadExact(*r.value(), buf);
  EXPECT_EQ(rr.n, 0u);
  EXPECT_EQ(rr.err.Message(), "read " + dir + ": is a directory");
}

TEST(OsFileTest, BufferedReadsKeepExactLogicalOffsets) {
  std::string content;
  // Bytes at two offsets less than 251 apart always differ, so data taken from a slightly wrong
  // position is noticed.
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i % 251);
  TempFile tmp(content);
  OsFileSystem fs(RealSyscalls(), 64);
  auto r = fs.Open(tmp.path());
  ASSERT_FALSE(r.err());
  File& f = *r.value();
  EXPECT_EQ(f.Name(), tmp.path());
  char buf[200];
  ASSERT_FALSE(ReadExact(f, std::span(buf, 10)).err);
  // The descriptor has already moved 64 bytes to fill the buffer; Seek must report the 10 bytes
  // handed out instead.
  EXPECT_EQ(f.Seek(0, Whence::kCurrent).value(), 10);
  // Inside the buffer, backwards and forwards.
  EXPECT_EQ(f.Seek(3, Whence::kStart).value(), 3);
  ASSERT_FALSE(ReadExact(f, std::span(buf, 2)).err);
  EXPECT_EQ(std::string(buf, 2), content.substr(3, 2));
  // Far away: no stale buffered bytes may show.
  EXPECT_EQ(f.Seek(900, Whence::kStart).value(), 900);
  ASSERT_FALSE(ReadExact(f, std::span(buf, 100)).err);
  EXPECT_EQ(std::string(buf, 100), content.substr(900, 100));
  // The position is 1000, so this leads to 850. The target is made absolute before lseek, since
  // the descriptor's own offset may be ahead of the logical position.
  EXPECT_EQ(f.Seek(-150, Whence::kCurrent).value(), 850);
  ASSERT_FALSE(ReadExact(f, std::span(buf, 150)).err);
  EXPECT_EQ(std::string(buf, 150), content.substr(850, 150));
  // No byte is left at offset 1000, which gives errEOF; an end after some bytes would give
  // "unexpected EOF".
  EXPECT_EQ(ReadExact(f, std::span(buf, 1)).err, errEOF);
  EXPECT_EQ(f.Stat().value().size, 1000);
  EXPECT_TRUE(f.Stat().value().regular);
  // A large read bypasses the buffer and lands exactly.
  EXPECT_EQ(f.Seek(1, Whence::kStart).value(), 1);
  ASSERT_FALSE(ReadExact(f, std::span(buf, 200)).err);
  EXPECT_EQ(std::string(buf, 200), content.substr(1, 200));
  EXPECT_EQ(f.Seek(0, Whence::kCurrent).value(), 201);
}

TEST(OsFileTest, SeeksAfterADirectReadShowNoStaleBytes) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i % 251);
  TempFile tmp(content);
  OsFileSystem fs(RealSyscalls(), 64);
  auto r = fs.Open(tmp.path());
  ASSERT_FALSE(r.err());
  File& f = *r.value();
  char buf[200];
  // Fill the buffer and drain it, then read past it straight into the caller's memory.
  int64_t at = 0;
  for (int64_t target : {230, 263, 264, 700}) {
    SCOPED_TRACE(target);
    // In the first round 10 + 54 bytes drain the 64-byte buffer and 200 more are read directly,
    // which makes the position 264. Were the old buffer still counted, it would seem to cover 200
    // to 264, and a seek to 230 would return the byte of offset 30.
    ASSERT_FALSE(ReadExact(f, std::span(buf, 10)).err);
    ASSERT_FALSE(ReadExact(f, std::span(buf, 54)).err);
    ASSERT_FALSE(ReadExact(f, std::span(buf, 200)).err);
    // The direct read starts 64 bytes after the start of the round.
    EXPECT_EQ(std::string(buf, 200), content.substr(static_cast<size_t>(at) + 64, 200));
    at += 264;
    EXPECT_EQ(f.Seek(0, Whence::kCurrent).value(), at);
    // The buffer still holds the bytes before the direct read; offsets just behind it, or at it,
    // must not map onto them.
    EXPECT_EQ(f.Seek(target - at, Whence::kCurrent).value(), target);
    ASSERT_FALSE(ReadExact(f, std::span(buf, 10)).err);
    EXPECT_EQ(std::string(buf, 10), content.substr(static_cast<size_t>(target), 10));
    // Stepping back over the 10 bytes stays inside the freshly filled buffer, so the next round's
    // 10 + 54 bytes drain it exactly again.
    EXPECT_EQ(f.Seek(-10, Whence::kCurrent).value(), target);
    at = target;
  }
}

TEST(OsFileTest, FailedSeekKeepsThePosition) {
  std::string content = "0123456789abcdef";
  TempFile tmp(content);
  OsFileSystem fs(RealSyscalls(), 8);
  auto r = fs.Open(tmp.path());
  ASSERT_FALSE(r.err());
  File& f = *r.value();
  char buf[4];
  ASSERT_FALSE(ReadExact(f, std::span(buf, 3)).err);
  // From position 3, the first two seeks both aim at -1 and are refused by lseek. The third
  // overflows int64_t and is refused before any system call. Seek changes its position and buffer
  // only after success, so each round still finds 3.
  for (auto [offset, whence] : {std::pair<int64_t, Whence>{-1, Whence::kStart},
                                {-4, Whence::kCurrent},
                                {std::numeric_limits<int64_t>::max(), Whence::kCurrent}}) {
    Result<int64_t> s = f.Seek(offset, whence);
    EXPECT_EQ(s.err().Message(), "seek " + tmp.path() + ": invalid argument");
    EXPECT_EQ(f.Seek(0, Whence::kCurrent).value(), 3);
  }
  ASSERT_FALSE(ReadExact(f, std::span(buf, 4)).err);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // Once the buffer is drained, a failed seek still leaves the next read where it was.
  ASSERT_FALSE(ReadExact(f, std::span(buf, 1)).err);
  // 3 + 4 + 1 bytes have used up the 8-byte buffer, so the position is 8 and this aims at -1. The
  // next read must refill from the descriptor, which therefore has to be still at 8.
  EXPECT_TRUE(f.Seek(-9, Whence::kCurrent).err());
  ASSERT_FALSE(ReadExact(f, std::span(buf, 4)).err);
  EXPECT_EQ(std::string(buf, 4), "89ab");
}

TEST(OsFileTest, NegativeSeekIsRefusedBySystem) {
  TempFile tmp("abc");
  OsFileSystem fs;
  auto r = fs.Open(tmp.path());
  ASSERT_FALSE(r.err());
  auto s = r.value()->Seek(-1, Whence::kStart);
  EXPECT_EQ(s.err().Message(), "seek " + tmp.path() + ": invalid argument");
  // Past the end is allowed and reads as the end of input.
  EXPECT_EQ(r.value()->Seek(100, Whence::kStart).value(), 100);
  char c;
  EXPECT_EQ(ReadExact(*r.value(), std::span(&c, 1)).err, errEOF);
}

// A fake system-call table: reads are interrupted, then come back short, then fail.
struct FakeSys {
  static inline std::vector<int> script;  // per read call: -EINTR, -errno, or a byte cap
  // Index of the next step. The state is static because the table holds plain function pointers,
  // which cannot carry an object.
  static inline size_t calls = 0;
  static ssize_t Read(int fd, void* buf, size_t count) {
    // Once the script is used up, reads go through unchanged.
    if (calls < script.size()) {
      int step = script[calls++];
      // Fails the way read(2) does: -1 with the number in errno, and the file offset untouched.
      if (step < 0) {
        errno = -step;
        return -1;
      }
      // The real read below still advances the descriptor, so short reads deliver the file in
      // order. A step of 0 would look like the end of input.
      count = std::min<size_t>(count, static_cast<size_t>(step));
    }
    return ::read(fd, buf, count);
  }
};

TEST(OsFileTest, RetriesInterruptedReadsAndReportsErrors) {
  TempFile tmp("0123456789");
  // Both interruptions are retried inside one Read, which then returns 3 bytes. The next Read
  // returns 2. The 3 bytes still wanted are fewer than the buffer's 4, so the last call is a
  // buffer fill, and it fails with 5 bytes delivered.
  FakeSys::script = {-EINTR, -EINTR, 3, 2, -EIO};
  FakeSys::calls = 0;
  // The file system and its files keep a reference to this table. Declared first, it is destroyed
  // last, so the file can still close itself through it.
  Syscalls sys = RealSyscalls();
  sys.read = FakeSys::Read;
  OsFileSystem fs(sys, 4);
  auto r = fs.Open(tmp.path());
  ASSERT_FALSE(r.err());
  char buf[8];
  ReadResult rr = ReadExact(*r.value(), buf);
  EXPECT_EQ(rr.n, 5u);
  EXPECT_EQ(rr.err.Message(), "read " + tmp.path() + ": input/output error");
  EXPECT_EQ(r.value()->Seek(0, Whence::kCurrent).value(), 5);
}

// A scratch directory holding a regular file, a link to it and a FIFO that nobody writes.
class SpecialFiles {
 public:
  SpecialFiles() {
    dir_ = ::testing::TempDir() + "spq_special_XXXXXX";
    EXPECT_NE(mkdtemp(dir_.data()), nullptr);
    std::FILE* f = std::fopen(regular().c_str(), "w");
    EXPECT_NE(f, nullptr);
    std::fputs("zone", f);
    std::fclose(f);
    EXPECT_EQ(symlink(regular().c_str(), link().c_str()), 0);
    EXPECT_EQ(mkfifo(fifo().c_str(), 0600), 0);
  }
  ~SpecialFiles() {
    for (const std::string& p : {regular(), link(), fifo()}) unlink(p.c_str());
    // rmdir removes only an empty directory, so a test that adds entries must remove them before
    // this runs.
    rmdir(dir_.c_str());
  }
  const std::string& dir() const { return dir_; }
  std::string regular() const { return dir_ + "/regular"; }
  std::string link() const { return dir_ + "/link"; }
  std::string fifo() const { return dir_ + "/fifo"; }

 private:
  std::string dir_;
};

// Ends the test process if a call under it blocks: a hung open must fail, not hang the suite.
class Deadline {
 public:
  // SIGALRM ends the process by default after 20 seconds. A process has a single alarm, so a
  // second Deadline in the same scope would replace the first.
  Deadline() { alarm(20); }
  ~Deadline() { alarm(0); }
};

TEST(OsFileTest, OpenRegularRefusesAnythingButARegularFile) {
  SpecialFiles files;
  struct Case {
    std::string path;
    std::string want_err;  // empty: opened
  } cases[] = {
      {files.regular(), ""},
      {files.link(), ""},
      {files.fifo(), "open " + files.fifo() + ": not a regular file"},
      {"/dev/null", "open /dev/null: not a regular file"},
      {files.dir(), "open " + files.dir() + ": not a regular file"},
      {files.dir() + "/none", "open " + files.dir() + "/none: no such file or directory"},
  };
  Deadline deadline;
  OsFileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = fs.OpenRegular(c.path);
    // An empty error has an empty message, so this one comparison covers success as well.
    EXPECT_EQ(r.err().Message(), c.want_err);
    if (!c.want_err.empty()) {
      // A missing path fails in stat and is reported with the system's text, without
      // errNotRegularFile in its chain.
      EXPECT_EQ(r.err().Is(errNotRegularFile), c.want_err.ends_with("not a regular file"));
      continue;
    }
    char buf[8];
    // The file has 4 bytes and 8 are asked for, so an error comes with them; only the count
    // matters here.
    ReadResult rr = ReadExact(*r.value(), buf);
    EXPECT_EQ(std::string(buf, rr.n), "zone");
  }
}

// Records the open flags and the flags set afterwards; stat may be told to call anything regular.
struct WatchedSys {
  static inline int open_flags = 0;
  // -1 means that no F_SETFL call has been seen.
  static inline int set_flags = -1;
  static inline int opens = 0;
  static inline bool stat_says_regular = false;
  static int Open(const char* path, int flags) {
    ++opens;
    open_flags = flags;
    return ::open(path, flags);
  }
  static int Fcntl(int fd, int cmd, int arg) {
    if (cmd == F_SETFL) set_flags = arg;
    return ::fcntl(fd, cmd, arg);
  }
  static int Stat(const char* path, struct stat* st) {
    int r = ::stat(path, st);
    // Only the look at the path is falsified. fstat stays real in the table, so the opened
    // descriptor still tells the truth.
    if (r == 0 && stat_says_regular) st->st_mode = S_IFREG | 0644;
    return r;
  }
  // Resets the shared records first, so that nothing from an earlier test is counted.
  static Syscalls Table() {
    open_flags = 0;
    set_flags = -1;
    opens = 0;
    stat_says_regular = false;
    Syscalls sys = RealSyscalls();
    sys.open = Open;
    sys.fcntl = Fcntl;
    sys.stat = Stat;
    return sys;
  }
};

TEST(OsFileTest, OpenRegularOpensWithoutWaitingThenReadsAsUsual) {
  SpecialFiles files;
  Syscalls sys = WatchedSys::Table();
  OsFileSystem fs(sys);
  ASSERT_FALSE(fs.OpenRegular(files.regular()).err());
  EXPECT_NE(WatchedSys::open_flags & O_NONBLOCK, 0);
  EXPECT_NE(WatchedSys::open_flags & O_NOCTTY, 0);
  // Shows that F_SETFL was called at all; the next check would otherwise be made on the initial
  // -1.
  ASSERT_GE(WatchedSys::set_flags, 0);
  EXPECT_EQ(WatchedSys::set_flags & O_NONBLOCK, 0);

  // A device is not even opened.
  EXPECT_TRUE(fs.OpenRegular("/dev/null").err().Is(errNotRegularFile));
  // The one open is that of the regular file above.
  EXPECT_EQ(WatchedSys::opens, 1);
}

TEST(OsFileTest, OpenRegularChecksWhatWasOpenedNotOnlyThePath) {
  // As if the FIFO had taken the regular file's place between the look and the open.
  SpecialFiles files;
  Syscalls sys = WatchedSys::Table();
  WatchedSys::stat_says_regular = true;
  OsFileSystem fs(sys);
  Deadline deadline;
  auto r = fs.OpenRegular(files.fifo());
  EXPECT_EQ(r.err().Message(), "open " + files.fifo() + ": not a regular file");
  // One open shows that the path check was passed and the refusal came from looking at the
  // descriptor. O_NONBLOCK let that open return although the FIFO has no writer.
  EXPECT_EQ(WatchedSys::opens, 1);
}

TEST(OsFileTest, OpenNoWaitReadsAFifoWithoutWriterAsEmpty) {
  SpecialFiles files;
  Deadline deadline;
  OsFileSystem fs;
  auto fifo = fs.OpenNoWait(files.fifo());
  ASSERT_FALSE(fifo.err()) << fifo.err().Message();
  char buf[4];
  // Uses Read directly, because ReadExact would turn this end of input into errEOF. O_NONBLOCK is
  // cleared by now, but a FIFO without a writer still returns 0 at once.
  ReadResult r = fifo.value()->Read(buf);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.n, 0u);

  auto regular = fs.OpenNoWait(files.regular());
  ASSERT_FALSE(regular.err());
  ReadResult rr = ReadExact(*regular.value(), buf);
  EXPECT_EQ(std::string(buf, rr.n), "zone");
  EXPECT_EQ(fs.OpenNoWait(files.dir() + "/none").err().Message(),
            "open " + files.dir() + "/none: no such file or directory");
}

TEST(OsFileTest, KindAndReadDirTellWhatEntriesAre) {
  SpecialFiles files;
  ASSERT_EQ(mkdir((files.dir() + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink((files.dir() + "/sub").c_str(), (files.dir() + "/sublink").c_str()), 0);
  // The relative target is looked up in the link's own directory, where no such entry exists.
  ASSERT_EQ(symlink("nowhere", (files.dir() + "/dangling").c_str()), 0);
  OsFileSystem fs;
  EXPECT_EQ(fs.Kind(files.dir()).value(), FileKind::kDirectory);
  EXPECT_EQ(fs.Kind(files.fifo()).value(), FileKind::kFifo);
  EXPECT_EQ(fs.Kind(files.link()).value(), FileKind::kRegular);
  EXPECT_EQ(fs.Kind("/dev/null").value(), FileKind::kOther);
  EXPECT_EQ(fs.Kind(files.dir() + "/none").err().Message(),
            "stat " + files.dir() + "/none: no such file or directory");

  auto entries = fs.ReadDir(files.dir());
  ASSERT_FALSE(entries.err());
  std::vector<std::string> got;
  for (const DirEntry& e : entries.value()) {
    // Writes an entry as name:kind, with L for a link. The kinds count from 0: regular, directory,
    // FIFO, other.
    got.push_back(e.name + ":" + std::to_string(static_cast<int>(e.kind)) + (e.link ? "L" : ""));
  }
  // In order of name bytes. The dangling link is kind 3 without an L, since its target cannot be
  // looked up, while the two working links show their target's kind.
  const std::vector<std::string> want = {"dangling:3", "fifo:2", "link:0L",
                                         "regular:0",  "sub:1",  "sublink:1L"};
  EXPECT_EQ(got, want);
  // The directory open asks for O_DIRECTORY, so a regular file is refused there and the error says
  // "open".
  EXPECT_EQ(fs.ReadDir(files.regular()).err().Message(),
            "open " + files.regular() + ": not a directory");
  // Clears the extra entries so that the SpecialFiles destructor can remove the directory.
  unlink((files.dir() + "/sublink").c_str());
  unlink((files.dir() + "/dangling").c_str());
  rmdir((files.dir() + "/sub").c_str());
}

TEST(ReadExactTest, EndOfInputRules) {
  spq_testing::MemoryFileSystem fs;
  fs.AddFile("/short", "abc");
  fs.AddFile("/slow", "abcdef", {.max_read = 1});
  fs.AddFile("/failing", "abcdef", {.fail_read_at = 2});
  // Each case asks for 4 bytes. An end after 3 is unexpected, while a read error is passed on as
  // it is; in both cases n keeps the bytes that did arrive.
  struct Case {
    const char* path;
    size_t want_n;
    std::string want_err;
  } cases[] = {
      {"/short", 3, "unexpected EOF"},
      {"/slow", 4, ""},
      {"/failing", 2, "read /failing: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto f = fs.Open(c.path);
    ASSERT_FALSE(f.err());
    char buf[4];
    ReadResult r = ReadExact(*f.value(), buf);
    EXPECT_EQ(r.n, c.want_n);
    EXPECT_EQ(r.err.Message(), c.want_err);
  }
  auto f = fs.Open("/short");
  ASSERT_FALSE(f.err());
  (void)f.value()->Seek(3, Whence::kStart);
  // At offset 3 the input ends before the first byte, which is a plain errEOF and not the
  // "unexpected EOF" of the first case.
  char buf[1];
  EXPECT_EQ(ReadExact(*f.value(), buf).err, errEOF);
}

}  // namespace
}  // namespace platform
