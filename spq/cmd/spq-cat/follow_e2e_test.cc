// End-to-end tests of -follow: the built spq-cat reading a queue while the test writes to it, as a
// writer would, in pieces, and then starts the next segment. Nothing here waits for a time: each
// step waits, with a deadline of seconds, for what it needs to see (a line out, or the reader
// having read up to a point).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/str_cat.h"
#include "testing/dump_fixture.h"

extern char** environ;

namespace {

using platform::StrCat;
using spq_testing::Frame;
using std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(20);

void Append(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Writes `bytes` over the file at `path` itself: truncated, then written, the same inode.
void Overwrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ::close(fd);
}

// A spq-cat -follow run in the background: its standard output as a pipe, its standard error in
// a file.
class FollowRun {
 public:
  FollowRun(const std::string& err_path, std::vector<std::string> args) : err_path_(err_path) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    out_fd_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string binary = spq_testing::CatBinary();
    args.insert(args.begin(), "spq-cat");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  }
  ~FollowRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_fd_);
    std::error_code ignored;
    std::filesystem::remove(err_path_, ignored);
  }

  // Reads until `want` has arrived in full (or `within` has passed), and returns all that came.
  std::string ReadUntil(const std::string& want, steady_clock::duration within = kDeadline) {
    const auto deadline = steady_clock::now() + within;
    while (out_.find(want) == std::string::npos && steady_clock::now() < deadline) {
      struct pollfd p {
        out_fd_, POLLIN, 0
      };
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, static_cast<size_t>(n));
    }
    return out_;
  }

  // Waits until the run has read `path` up to its current end: a write after this finds it
  // waiting there.
  bool HasReadAll(const std::string& path) {
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    const auto deadline = steady_clock::now() + kDeadline;
    while (steady_clock::now() < deadline) {
      if (ReadPosition(path) >= size) return true;
      struct pollfd none {
        - 1, 0, 0
      };
      ::poll(&none, 0, 1);
    }
    return false;
  }

  // Waits until the run's standard error holds `want` (or the deadline has passed).
  bool ErrHas(const std::string& want) {
    const auto deadline = steady_clock::now() + kDeadline;
    while (steady_clock::now() < deadline) {
      std::ifstream err(err_path_);
      const std::string text((std::istreambuf_iterator<char>(err)),
                             std::istreambuf_iterator<char>());
      if (text.find(want) != std::string::npos) return true;
      struct pollfd none {
        - 1, 0, 0
      };
      ::poll(&none, 0, 1);
    }
    return false;
  }

  struct Ended {
    int status = -1;
    double cpu_seconds = 0;
    std::string out;
    std::string err;
  };
  // Sends `signal` and waits for the end.
  Ended Stop(int signal) {
    ::kill(pid_, signal);
    Ended ended;
    int status = 0;
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid_, &status, 0, &usage), pid_);
    pid_ = -1;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    ended.out = out_;
    std::ifstream err(err_path_);
    ended.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return ended;
  }

  // The position of the run's descriptor open on `path`, or -1.
  int64_t ReadPosition(const std::string& path) const {
    const std::string fd_dir = StrCat("/proc/", pid_, "/fd");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fd_dir, ec)) {
      std::error_code link_ec;
      if (std::filesystem::read_symlink(entry.path(), link_ec) != path) continue;
      std::ifstream info(StrCat("/proc/", pid_, "/fdinfo/", entry.path().filename().string()));
      std::string key;
      int64_t pos = -1;
      while (info >> key) {
        if (key == "pos:" && info >> pos) return pos;
      }
    }
    return -1;
  }

 private:
  std::string err_path_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
};

class FollowTest : public spq_testing::DumpTest {
 protected:
  std::string Header() {
    return spq_testing::LengthPrefixed(spq_testing::EncodeHeader({.version = 1, .max_count = 10}));
  }
  // Beside the folder, which must hold nothing but the queue.
  std::string ErrPath() { return dir_ + ".err"; }
};

TEST_F(FollowTest, ReadsFramesWrittenInPiecesAndTheSegmentsAfterwardsOnceEachInOrder) {
  const std::string first = Queue("q.d.m.1.log", Frame("m1"));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", dir_});
  EXPECT_EQ(run.ReadUntil("m1\n"), "m1\n");

  // The prefix first, then the payload: the reader waits at a frame cut short.
  const std::string m2 = Frame("m2");
  Append(first, m2.substr(0, 6));
  ASSERT_TRUE(run.HasReadAll(first));
  Append(first, m2.substr(6));
  EXPECT_EQ(run.ReadUntil("m2\n"), "m1\nm2\n");

  const std::string m3 = Frame("the third message");
  Append(first, m3.substr(0, 3));
  ASSERT_TRUE(run.HasReadAll(first));
  Append(first, m3.substr(3, 10));
  ASSERT_TRUE(run.HasReadAll(first));
  Append(first, m3.substr(13));
  EXPECT_EQ(run.ReadUntil("the third message\n"), "m1\nm2\nthe third message\n");

  // The writer finishes its segment and starts the next one, whose header comes in two writes.
  Append(first, Frame("m4"));
  const std::string second = dir_ + "/q.d.m.2.log";
  const std::string header = Header();
  Append(second, header.substr(0, 2));
  Append(second, header.substr(2) + Frame("n1"));
  EXPECT_EQ(run.ReadUntil("n1\n"), "m1\nm2\nthe third message\nm4\nn1\n");
  Append(second, Frame("n2"));
  EXPECT_EQ(run.ReadUntil("n2\n"), "m1\nm2\nthe third message\nm4\nn1\nn2\n");
  // A segment of another queue in the folder is none of this one's: a queue of its own, followed
  // too.
  Append(dir_ + "/q.other.m.3.log", Header() + Frame("another queue"));
  EXPECT_EQ(run.ReadUntil("another queue\n"),
            "m1\nm2\nthe third message\nm4\nn1\nn2\nanother queue\n");
  Append(second, Frame("n3"));
  const std::string all = "m1\nm2\nthe third message\nm4\nn1\nn2\nanother queue\nn3\n";
  EXPECT_EQ(run.ReadUntil("n3\n"), all);

  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, all);
  EXPECT_EQ(ended.err, "");
}

// A folder of queues: each message is written as it arrives, from whichever queue, through the
// filter; a queue that appears in the folder is followed too, from its first frame.
TEST_F(FollowTest, FollowsEveryQueueOfAFolderAndOneThatAppears) {
  const std::string a = Queue("q.a.m.1.log", Frame("a1 keep") + Frame("a1 drop"));
  const std::string b = Queue("q.b.m.1.log", Frame("b1 keep"));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", "-grep", "keep", dir_});
  std::string want = "a1 keep\nb1 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);

  Append(b, Frame("b2 drop") + Frame("b3 keep"));
  want += "b3 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  Append(a, Frame("a2 keep"));
  want += "a2 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);

  // Header and frames in one write, so that the new file is never seen half made.
  const std::string c = dir_ + "/q.c.m.1.log";
  Append(c, Header() + Frame("c1 keep") + Frame("c1 drop"));
  want += "c1 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  Append(c, Frame("c2 keep"));
  want += "c2 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  Append(dir_ + "/q.a.m.2.log", Header() + Frame("a3 keep"));
  want += "a3 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  Append(b, Frame("b4 keep"));
  want += "b4 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);

  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, want);
  EXPECT_EQ(ended.err, "");
}

// -tail with a filter and -n counting matches carry into the follow of several queues.
TEST_F(FollowTest, SeveralQueuesStartFromTheirTailsAndEndAtTheLimit) {
  Queue("q.a.m.1.log", Frame("a1 keep") + Frame("a2 keep") + Frame("a3 drop"));
  const std::string b = Queue("q.b.m.1.log", Frame("b1 keep"));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", "-grep", "keep", "-tail=1", "-n=4", dir_});
  std::string want = "a2 keep\nb1 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  Append(b, Frame("b2 drop") + Frame("b3 keep") + Frame("b4 keep") + Frame("b5 keep"));
  want += "b3 keep\nb4 keep\n";
  EXPECT_EQ(run.ReadUntil(want), want);
  // The limit ends the run on its own; the signal finds it gone.
  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, want);
  EXPECT_EQ(ended.err, "");
}

// Under -resync the followed segment is read on past damage, and what its writer appends after
// that is read as it comes; a frame cut short at the end is still awaited.
TEST_F(FollowTest, ResyncReadsOnPastDamageInTheFollowedSegment) {
  const std::string body = Frame("a") + std::string(64, '\0') + Frame("b") + Frame("c");
  const std::string path = Queue("q.d.m.1.log", body);
  FollowRun run(ErrPath(), {"-format=raw", "-follow", "-resync", path});
  EXPECT_EQ(run.ReadUntil("c\n"), "a\nb\nc\n");
  const std::string d = Frame("d");
  Append(path, d.substr(0, 4));
  ASSERT_TRUE(run.HasReadAll(path));
  Append(path, d.substr(4));
  EXPECT_EQ(run.ReadUntil("d\n"), "a\nb\nc\nd\n");
  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            StrCat("spq-cat: ", path,
                   ": damaged bytes 15 to 79 (64 bytes) skipped: bad marker at offset "
                   "15: the start marker is 0x00, not '~'; frames resume at offset 79\n"));
}

TEST_F(FollowTest, UsesNoProcessorWhileWaiting) {
  const std::string path = Queue("q.d.m.1.log", Frame("a"));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", path});
  EXPECT_EQ(run.ReadUntil("a\n"), "a\n");
  ASSERT_TRUE(run.HasReadAll(path));
  // A second of looking for output that does not come: a run that polled in a loop would spend
  // about all of it on the processor, one that waits on the kernel next to nothing.
  EXPECT_EQ(run.ReadUntil("never written", std::chrono::seconds(1)), "a\n");
  const FollowRun::Ended ended = run.Stop(SIGINT);
  EXPECT_EQ(ended.status, 0);
  EXPECT_LT(ended.cpu_seconds, 0.3);
}

TEST_F(FollowTest, StartsFromTheTailAndEndsAtTheLimit) {
  const std::string path = Queue("q.d.m.1.log", Frame("1") + Frame("2") + Frame("3"));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", "-tail=1", "-n=3", path});
  EXPECT_EQ(run.ReadUntil("3\n"), "3\n");
  Append(path, Frame("4") + Frame("5") + Frame("6"));
  EXPECT_EQ(run.ReadUntil("5\n"), "3\n4\n5\n");
  // The limit ends the run on its own; the signal finds it gone.
  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "3\n4\n5\n");
}

TEST_F(FollowTest, UnderTailANewestSegmentWhoseHeaderIsBeingWrittenIsAwaitedNotAProblem) {
  Queue("q.d.m.1.log", Frame("a"));
  const std::string newest = dir_ + "/q.d.m.2.log";
  const std::string header = Header();
  Append(newest, header.substr(0, 2));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", "-tail=5", dir_});
  // Out only once the tail's walk has been over both segments.
  EXPECT_EQ(run.ReadUntil("a\n"), "a\n");
  Append(newest, header.substr(2) + Frame("b"));
  EXPECT_EQ(run.ReadUntil("b\n"), "a\nb\n");
  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err, "");
}

TEST_F(FollowTest, AFrameLeftCutShortWhenTheNextSegmentBeginsIsDamage) {
  const std::string first = Queue("q.d.m.1.log", Frame("a") + Frame("lost").substr(0, 8));
  FollowRun run(ErrPath(), {"-format=raw", "-follow", dir_});
  EXPECT_EQ(run.ReadUntil("a\n"), "a\n");
  ASSERT_TRUE(run.HasReadAll(first));
  Queue("q.d.m.2.log", Frame("b"));
  EXPECT_EQ(run.ReadUntil("b\n"), "a\nb\n");
  const FollowRun::Ended ended = run.Stop(SIGTERM);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            StrCat("spq-cat: ", first,
                   ": cut short at offset 15 in the payload: 2 of 4 declared bytes are there\n"));
}

std::string Frames(const std::string& prefix, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Frame(StrCat(prefix, i));
  return bytes;
}

std::string Lines(const std::string& prefix, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += StrCat(prefix, i, "\n");
  return lines;
}

std::string Note(const std::string& path, const std::string& what) {
  return StrCat("spq-cat: note: ", path, ": ", what, "\n");
}

// A writer that starts its segment over: the same file written anew, or another file put under
// its name. Every message of the new content comes out once, after a note.
class FollowRestartTest : public FollowTest {
 protected:
  // Follows a segment of old-0..old-4 until all of it is out and the run waits at its end.
  void SetUp() override {
    FollowTest::SetUp();
    path_ = Queue("q.d.m.1.log", Frames("old-", 5));
    old_end_ = static_cast<int64_t>(std::filesystem::file_size(path_));
    run_ = std::make_unique<FollowRun>(ErrPath(),
                                       std::vector<std::string>{"-format=raw", "-follow", dir_});
    ASSERT_EQ(run_->ReadUntil("old-4\n"), Lines("old-", 5));
    ASSERT_TRUE(run_->HasReadAll(path_));
  }
  void TearDown() override {
    run_.reset();
    FollowTest::TearDown();
  }
  std::string Header0() { return spq_testing::LengthPrefixed(spq_testing::EncodeHeader({})); }
  // Reads until `out` has come, then stops the run.
  FollowRun::Ended StopAfter(const std::string& out) {
    EXPECT_EQ(run_->ReadUntil(out), out);
    return run_->Stop(SIGTERM);
  }
  void ExpectEnd(const std::string& out, const std::string& err) {
    const FollowRun::Ended ended = StopAfter(out);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, out);
    EXPECT_EQ(ended.err, err);
  }

  std::string path_;
  int64_t old_end_ = 0;
  std::unique_ptr<FollowRun> run_;
};

TEST_F(FollowRestartTest, RewrittenInPlace) {
  Overwrite(path_, Header0() + Frames("new-", 8));
  const FollowRun::Ended ended = StopAfter(Lines("old-", 5) + Lines("new-", 8));
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, Lines("old-", 5) + Lines("new-", 8));
  // The run looked while the file was empty, or once it was written anew.
  const std::string shrank = Note(path_, StrCat("shrank to 0 bytes, below the read offset ",
                                                old_end_, ": read again from its first frame"));
  const std::string rewritten = Note(path_, StrCat("rewritten in place before the read offset ",
                                                   old_end_, ": read again from its first frame"));
  EXPECT_TRUE(ended.err == shrank || ended.err == rewritten) << ended.err;
}

TEST_F(FollowRestartTest, TruncatedThenAppended) {
  Overwrite(path_, "");
  ASSERT_TRUE(run_->ErrHas("shrank to 0 bytes"));
  Append(path_, Header0() + Frame("a-longer-message-0") + Frame("a-longer-message-1"));
  ExpectEnd(Lines("old-", 5) + "a-longer-message-0\na-longer-message-1\n",
            Note(path_, StrCat("shrank to 0 bytes, below the read offset ", old_end_,
                               ": read again from its first frame")));
}

TEST_F(FollowRestartTest, DeletedAndCreatedAgain) {
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  ASSERT_TRUE(run_->ErrHas("removed at the read offset"));
  // Created, then written: the run may look in between, and awaits the header.
  Append(path_, "");
  Append(path_, Header0() + Frames("new-", 3));
  ExpectEnd(Lines("old-", 5) + Lines("new-", 3),
            Note(path_, StrCat("removed at the read offset ", old_end_,
                               ": waiting for a file under its name or a later segment")) +
                Note(path_, StrCat("replaced by another file at the read offset ", old_end_,
                                   ": the new one is read from its first frame")));
}

TEST_F(FollowRestartTest, RenamedOver) {
  const std::string written = dir_ + "/incoming.tmp";
  Append(written, Header0() + Frames("new-", 3));
  ASSERT_EQ(::rename(written.c_str(), path_.c_str()), 0);
  ExpectEnd(Lines("old-", 5) + Lines("new-", 3),
            Note(path_, StrCat("replaced by another file at the read offset ", old_end_,
                               ": the new one is read from its first frame")));
}

}  // namespace
