/*
 * Runs ChangeWatch against a real temporary folder, once through inotify, once by polling, and
 * with a stop signal. Each change is made before the call to Wait, so the event is already queued
 * and no second thread is needed. The signal test works on process-wide state: once the handlers
 * are installed and SIGTERM has arrived, StopRequested stays true for the rest of the process.
 */
#include "platform/watch/change_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/watch/stop_signals.h"

namespace platform {
namespace {

class ChangeWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "change_watch_XXXXXX";
    // mkdtemp fills in the X's in place, so the folder's real name is in tmpl only after this
    // call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/q.d.m.1.log";
    Append(file_, "");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static void Append(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::string dir_;
  std::string file_;
};

TEST_F(ChangeWatchTest, WakesForWritesToTheFileAndNewEntriesInTheFolder) {
  ChangeWatch watch(dir_);
  if (watch.polling()) GTEST_SKIP() << "no inotify here";
  watch.WatchFile(file_);
  Append(file_, "grown");
  ChangeWatch::Wake wake = watch.Wait();
  EXPECT_TRUE(wake.file);
  // The file existed before the write, so nothing was created in the folder and only the file's
  // own watch reports.
  EXPECT_FALSE(wake.folder);
  EXPECT_FALSE(wake.stop);

  // Opening a missing path with O_CREAT makes the entry, which the folder's watch hears as
  // IN_CREATE.
  Append(dir_ + "/q.d.m.2.log", "");
  wake = watch.Wait();
  EXPECT_TRUE(wake.folder);

  // The next file watched replaces the first: writes to the old one no longer wake it.
  watch.WatchFile(dir_ + "/q.d.m.2.log");
  Append(file_, "more");
  Append(dir_ + "/q.d.m.2.log", "x");
  wake = watch.Wait();
  EXPECT_TRUE(wake.file);
}

TEST_F(ChangeWatchTest, PollingWakesAfterTheIntervalWithEverythingToLookAt) {
  ChangeWatch watch(dir_, -1, /*force_polling=*/true);
  ASSERT_TRUE(watch.polling());
  watch.WatchFile(file_);
  const ChangeWatch::Wake wake = watch.Wait();
  EXPECT_TRUE(wake.file);
  EXPECT_TRUE(wake.folder);
  EXPECT_FALSE(wake.stop);
}

TEST_F(ChangeWatchTest, AStopSignalEndsTheWait) {
  ASSERT_FALSE(InstallStopSignals());
  EXPECT_FALSE(StopRequested());
  for (bool polling : {false, true}) {
    ChangeWatch watch(dir_, StopSignalFd(), polling);
    watch.WatchFile(file_);
    // The signal is raised in the first round only. Wait never reads the pipe's byte, so the
    // descriptor is still readable when the polling round begins.
    if (!polling) {
      ASSERT_EQ(::raise(SIGTERM), 0);
    }
    EXPECT_TRUE(watch.Wait().stop);
    EXPECT_TRUE(StopRequested());
  }
}

}  // namespace
}  // namespace platform
