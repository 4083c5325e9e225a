// Fuzz target: spq-cat's command line (its real option table and the checks after it). The input
// is split at NUL bytes into arguments; what the parse would print goes to /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nul_split.h"
#include "spq/cmd/spq-cat/options.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = SplitAtNul(bytes);
  args.insert(args.begin(), "spq-cat");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const spq_cat::CommandLine line = spq_cat::ParseCommandLine(argv, null_fd, null_fd);
  if (!line.exit_status) {
    // A run goes on only with PATHs, none of them empty, and a form it knows.
    Check(!line.paths.empty());
    for (const std::string& path : line.paths) Check(!path.empty());
    Check(line.options.format == "json" || line.options.format == "raw");
    Check(!line.options.nul || line.options.form == spq_cat::Format::kRaw);
    Check(line.options.offset >= -1 && line.options.n >= -1 && line.options.tail >= -1);
  } else {
    Check(*line.exit_status == spq_cat::kStatusOk || *line.exit_status == spq_cat::kStatusUsage);
  }
  return 0;
}
