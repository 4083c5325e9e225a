// A fixture for end-to-end tests of spq-dump: a fresh directory per test, queue files written
// into it, and runs of the built binary.
#ifndef TESTING_DUMP_FIXTURE_H_
#define TESTING_DUMP_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/queue_file.h"
#include "testing/run_binary.h"

namespace spq_testing {

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a queue file named `name` under dir_ with a valid header and then `body`.
  std::string Queue(const std::string& name, const std::string& body,
                    HeaderFields fields = {.version = 1, .max_count = 10});

  // Runs spq-dump with `args` after argument zero, the whole environment `env`, in `cwd`.
  RunResult Dump(std::vector<std::string> args,
                 std::map<std::string, std::string> env = {{"TZ", "UTC"}}, std::string cwd = "");

  // The six header lines of a file written by Queue() with default fields, in UTC.
  static std::string HeaderBlock(const std::string& path, const std::string& dest,
                                 const std::string& method);

  std::string dir_;
};

// Expects a run that exited with `status` after writing exactly `out` and `err`.
void ExpectRun(const RunResult& r, int status, const std::string& out, const std::string& err);

}  // namespace spq_testing

#endif  // TESTING_DUMP_FIXTURE_H_
