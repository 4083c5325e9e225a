/*
 * Gives each end-to-end test a directory of its own, fills it with files and runs the command
 * binaries, capturing how each run ended. SetUp has to set dir_ before Queue or File can build a
 * path; the paths they return are what a test hands to Dump or Check. The RunResult that comes
 * back goes to ExpectRun.
 */
#include "testing/dump_fixture.h"

#include <stdlib.h>

#include <filesystem>

namespace spq_testing {

void DumpTest::SetUp() {
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable string,
  // and afterwards it holds the name of the new directory.
  std::string tmpl = ::testing::TempDir() + "spq_dump_e2e_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
}

void DumpTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string DumpTest::Queue(const std::string& name, const std::string& body, HeaderFields fields) {
  return File(name, LengthPrefixed(EncodeHeader(fields)) + body);
}

std::string DumpTest::File(const std::string& name, const std::string& bytes) {
  std::string path = dir_ + "/" + name;
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  EXPECT_TRUE(WriteFile(path, bytes));
  return path;
}

RunResult DumpTest::Dump(std::vector<std::string> args, std::map<std::string, std::string> env,
                         std::string cwd) {
  RunOptions o;
  o.argv = {"spq-dump"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = std::move(env);
  o.cwd = std::move(cwd);
  return RunBinary(DumpBinary(), o);
}

RunResult DumpTest::Check(std::vector<std::string> args, RunOptions o) {
  o.argv = {"spq-check"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  if (o.env.empty()) o.env = {{"TZ", "UTC"}};
  return RunBinary(CheckBinary(), o);
}

std::string DumpTest::HeaderBlock(const std::string& path, const std::string& dest,
                                  const std::string& method) {
  return "File: " + path + "\nDest: " + dest + "\nMethod: " + method +
         "\nHeader.MaxCount: 10\n"
         "Header.CreatedTime: 1970-01-01T00:00:00Z (0)\n"
         "Header.OutdateTime: 1970-01-01T00:00:00Z (0)\n";
}

void ExpectRun(const RunResult& r, int status, const std::string& out, const std::string& err) {
  // EXPECT rather than ASSERT, so one mismatch does not hide the other three.
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

}  // namespace spq_testing
