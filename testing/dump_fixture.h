// A fixture for end-to-end tests of the commands: a fresh directory per test, queue files written
// into it, and runs of the built binaries.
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

  // Writes a queue file named `name` under dir_ (its folders made first) with a valid header and
  // then `body`; returns its path.
  std::string Queue(const std::string& name, const std::string& body,
                    HeaderFields fields = {.version = 1, .max_count = 10});

  // Writes a file of any bytes named `name` under dir_ (its folders made first); returns its path.
  std::string File(const std::string& name, const std::string& bytes);

  // Runs spq-dump with `args` after argument zero, the whole environment `env`, in `cwd`.
  RunResult Dump(std::vector<std::string> args,
                 std::map<std::string, std::string> env = {{"TZ", "UTC"}}, std::string cwd = "");

  // Runs spq-check with `args` after argument zero and the rest of `o`; an empty o.env stands for
  // the environment TZ=UTC alone.
  RunResult Check(std::vector<std::string> args, RunOptions o = {});

  // The six header lines of a file written by Queue() with default fields, in UTC.
  static std::string HeaderBlock(const std::string& path, const std::string& dest,
                                 const std::string& method);

  // The header lines of spq-check's text form for a file written by Queue() with default fields,
  // in UTC.
  static constexpr const char* kCheckHeaderLines =
      "header.length: 4\n"
      "header.version: 1\n"
      "header.max_count: 10\n"
      "header.created: 1970-01-01T00:00:00Z (0)\n"
      "header.outdated: 1970-01-01T00:00:00Z (0)\n";

  std::string dir_;
};

// Expects a run that exited with `status` after writing exactly `out` and `err`.
void ExpectRun(const RunResult& r, int status, const std::string& out, const std::string& err);

}  // namespace spq_testing

#endif  // TESTING_DUMP_FIXTURE_H_
