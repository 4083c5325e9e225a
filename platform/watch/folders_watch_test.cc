/*
 * Runs FoldersWatch over two real folders, a and b, with one file in each. One test checks that a
 * single watch hears writes and new entries in both. The other checks that a folder which does not
 * exist turns the whole watch to polling.
 */
#include "platform/watch/folders_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

class FoldersWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "folders_watch_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directory(dir_ + "/a");
    std::filesystem::create_directory(dir_ + "/b");
    Append(dir_ + "/a/x", "");
    Append(dir_ + "/b/y", "");
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure instead of throwing, so a failed clean-up
    // cannot fail the test.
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
};

// Each change is made before the wait, so each wait returns at once with what it heard.
TEST_F(FoldersWatchTest, WritesToAnyFileAndNewEntriesInEveryFolderAreHeard) {
  FoldersWatch watch({dir_ + "/a", dir_ + "/b"});
  ASSERT_FALSE(watch.polling());
  Append(dir_ + "/b/y", "more");
  Watcher::Wake wake = watch.Wait();
  EXPECT_TRUE(wake.file);
  EXPECT_FALSE(wake.stop);
  Append(dir_ + "/a/x", "more");
  EXPECT_TRUE(watch.Wait().file);
  // Opening the new path creates an entry, so IN_CREATE sets `folder`; the earlier writes went to
  // files already there.
  Append(dir_ + "/a/new", "");
  EXPECT_TRUE(watch.Wait().folder);
}

TEST_F(FoldersWatchTest, AFolderThatCannotBeWatchedMeansPolling) {
  // The missing folder passes the network check, since a failed statfs counts as not a network
  // one, and then inotify_add_watch fails on it. The watch already added for a goes with the
  // closed descriptor.
  FoldersWatch watch({dir_ + "/a", dir_ + "/missing"});
  EXPECT_TRUE(watch.polling());
  const Watcher::Wake wake = watch.Wait();
  EXPECT_TRUE(wake.file && wake.folder);
}

}  // namespace
}  // namespace platform
