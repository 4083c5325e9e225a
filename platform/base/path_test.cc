/*
 * Checks the lexical functions against tables of inputs and results, and the current-directory
 * ones against real directories on disk. The GetwdTest cases change the working directory, which
 * belongs to the whole process, so the fixture saves it before each and restores it after. PWD is
 * passed as an argument, which lets one directory be tried with several values without touching
 * the environment.
 */
#include "platform/base/path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace platform::path {
namespace {

// "..." and "..c" are ordinary names, because an element must equal ".." to climb. "../../a/../b"
// keeps both leading ".." while "a" is cancelled.
TEST(PathTest, Clean) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/../..", "/"},
      {"/../a", "/a"},
      {"a/", "a"},
      {"a//b///c", "a/b/c"},
      {"/a/b/", "/a/b"},
      {"./a", "a"},
      {"a/.", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"a/b/../../..", ".."},
      {"/a/b/../../..", "/"},
      {"...", "..."},
      {"/a/.b/..c", "/a/.b/..c"},
      {"/srv/data/./sub//a.b.c.d.log", "/srv/data/sub/a.b.c.d.log"},
      {"/srv/data/../a.b.c.d.log", "/srv/a.b.c.d.log"},
      {"/var/./q/../q/a.b.c.d.log", "/var/q/a.b.c.d.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

TEST(PathTest, BaseDirJoin) {
  struct Case {
    const char* in;
    const char* base;
    const char* dir;
  } cases[] = {
      {"", ".", "."},
      {"/", "/", "/"},
      {"///", "/", "/"},
      {"a", "a", "."},
      {"a/", "a", "."},
      {"/a", "a", "/"},
      {"/x.d.m.y.log", "x.d.m.y.log", "/"},
      {"/q/x.d.m.y.log", "x.d.m.y.log", "/q"},
      {"/q//x.d.m.y.log", "x.d.m.y.log", "/q"},
      {"/a/b/../c/x.log", "x.log", "/a/c"},
      {"a/b/", "b", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Base(c.in), c.base);
    EXPECT_EQ(Dir(c.in), c.dir);
  }

  // A second part that begins with "/" is still appended: "/q/" and "/x.log" make "/q///x.log",
  // which cleans to "/q/x.log".
  struct JoinCase {
    const char* a;
    const char* b;
    const char* want;
  } joins[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b/", "b"},
      {"/", "x.log", "/x.log"},
      {"/q", "x.log", "/q/x.log"},
      {"/q/", "/x.log", "/q/x.log"},
      {"a/b", "../c", "a/c"},
      {"/q", "..", "/"},
  };
  for (const JoinCase& c : joins) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    EXPECT_EQ(Join(c.a, c.b), c.want);
  }
}

// A rooted path returns before Getwd is called, so the PWD argument plays no part.
TEST(PathTest, MakeAbsoluteOfRootedPathOnlyCleans) {
  Result<std::string> got = MakeAbsolute("/var/./q/../q/a.b.c.d.log", "relative");
  EXPECT_FALSE(got.err());
  EXPECT_EQ(got.value(), "/var/q/a.b.c.d.log");
}

// Each test runs in a fresh directory tree: <tmp>/real, <tmp>/other and the link <tmp>/link ->
// real. The process's directory is restored afterwards.
class GetwdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held as a descriptor, so that TearDown can return with fchdir and needs no path.
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(saved_cwd_, 0);
    std::string tmpl = ::testing::TempDir() + "spq_path_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The temporary directory may itself lie behind a link, and getcwd reports the resolved path,
    // so expected values must be built on a resolved root.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(tmpl.c_str(), resolved), nullptr);
    root_ = resolved;
    ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/other").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", (root_ + "/link").c_str()), 0);
  }
  void TearDown() override {
    // Leaving the tree comes first, since the test may have ended inside a directory about to be
    // removed.
    EXPECT_EQ(fchdir(saved_cwd_), 0);
    close(saved_cwd_);
    std::string cmd = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  int saved_cwd_ = -1;
  std::string root_;
};

// The process enters through the link, so the link and the real path both name its directory and
// come back as given. Another directory, a missing one, and a relative, empty or unset value yield
// the real path from the system.
TEST_F(GetwdTest, PwdIsUsedOnlyWhenItNamesTheCurrentDirectory) {
  ASSERT_EQ(chdir((root_ + "/link").c_str()), 0);
  const std::string link = root_ + "/link";
  const std::string real = root_ + "/real";
  const std::string other = root_ + "/other";
  const std::string missing = root_ + "/missing";
  struct Case {
    const char* pwd;
    std::string want;
  } cases[] = {
      {link.c_str(), link}, {real.c_str(), real}, {other.c_str(), real}, {missing.c_str(), real},
      {"link", real},       {"", real},           {nullptr, real},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pwd == nullptr ? "(unset)" : c.pwd);
    Result<std::string> got = Getwd(c.pwd);
    EXPECT_FALSE(got.err()) << got.err().Message();
    EXPECT_EQ(got.value(), c.want);
  }

  Result<std::string> abs = MakeAbsolute("./sub//a.b.c.d.log", link.c_str());
  EXPECT_FALSE(abs.err());
  EXPECT_EQ(abs.value(), link + "/sub/a.b.c.d.log");
  abs = MakeAbsolute("../a.b.c.d.log", link.c_str());
  EXPECT_EQ(abs.value(), root_ + "/a.b.c.d.log");
  abs = MakeAbsolute("a.b.c.d.log/", other.c_str());
  EXPECT_EQ(abs.value(), real + "/a.b.c.d.log");
}

// A process can stay in a directory that has been removed. The absolute PWD no longer resolves and
// the other two values are not considered, so all three reach getcwd and report its error.
TEST_F(GetwdTest, RemovedDirectoryReportsGetwdError) {
  const std::string gone = root_ + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  for (const char* pwd : {static_cast<const char*>(nullptr), gone.c_str(), "relative"}) {
    SCOPED_TRACE(pwd == nullptr ? "(unset)" : pwd);
    Result<std::string> got = Getwd(pwd);
    EXPECT_EQ(got.err().Message(), "getwd: no such file or directory");
    Result<std::string> abs = MakeAbsolute("a.b.c.d.log", pwd);
    EXPECT_EQ(abs.err().Message(), "getwd: no such file or directory");
  }
}

TEST_F(GetwdTest, DirectoryNameLongerThanAPage) {
  const std::string elem(200, 'd');
  std::string want = root_;
  ASSERT_EQ(chdir(root_.c_str()), 0);
  // Each level adds 201 bytes, so the name passes 12288 and the 4096-byte buffer must double
  // twice, to 16384. Levels are made and entered by their short names, as the whole path would
  // exceed the system's limit.
  while (want.size() <= 3 * 4096) {
    ASSERT_EQ(mkdir(elem.c_str(), 0755), 0);
    ASSERT_EQ(chdir(elem.c_str()), 0);
    want += "/" + elem;
  }
  Result<std::string> got = Getwd(nullptr);
  EXPECT_FALSE(got.err()) << got.err().Message();
  EXPECT_EQ(got.value(), want);
  // rm -rf cannot always remove a tree this deep by path, so it is taken down from inside.
  for (size_t depth = (want.size() - root_.size()) / (elem.size() + 1); depth > 0; --depth) {
    // Steps up before removing the level just left, and so ends in the root, which TearDown then
    // deletes.
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(elem.c_str()), 0);
  }
}

}  // namespace
}  // namespace platform::path
