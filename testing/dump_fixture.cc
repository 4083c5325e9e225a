#include "testing/dump_fixture.h"

#include <stdlib.h>

#include <filesystem>

namespace spq_testing {

void DumpTest::SetUp() {
  std::string tmpl = ::testing::TempDir() + "spq_dump_e2e_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
}

void DumpTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string DumpTest::Queue(const std::string& name, const std::string& body, HeaderFields fields) {
  std::string path = dir_ + "/" + name;
  EXPECT_TRUE(WriteFile(path, LengthPrefixed(EncodeHeader(fields)) + body));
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

std::string DumpTest::HeaderBlock(const std::string& path, const std::string& dest,
                                  const std::string& method) {
  return "File: " + path + "\nDest: " + dest + "\nMethod: " + method +
         "\nHeader.MaxCount: 10\n"
         "Header.CreatedTime: 1970-01-01T00:00:00Z (0)\n"
         "Header.OutdateTime: 1970-01-01T00:00:00Z (0)\n";
}

void ExpectRun(const RunResult& r, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

}  // namespace spq_testing
