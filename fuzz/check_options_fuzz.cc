// Fuzz target: spq-check's parse of its arguments (its real option table and the checks of the
// files), and what it promises of a run it lets go ahead. The input is split at NUL bytes into
// arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "nul_split.h"
#include "spq/cmd/spq-check/options.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

bool LooksLikeOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = SplitAtNul(bytes);
  const spq_check::ParsedArgs parsed = spq_check::ParseArgs(args);
  using Outcome = spq_check::ParsedArgs::Outcome;
  Require((parsed.outcome == Outcome::kUsageError) == !parsed.error.empty());
  if (parsed.outcome != Outcome::kRun) return 0;

  Require(!parsed.files.empty() && parsed.files.size() <= args.size());
  Require(parsed.options.jobs >= 0);
  // The files are the arguments' tail, and none of them is empty.
  const size_t first = args.size() - parsed.files.size();
  const bool dashes = first > 0 && args[first - 1] == "--";
  for (size_t i = 0; i < parsed.files.size(); ++i) {
    Require(parsed.files[i] == args[first + i]);
    Require(!parsed.files[i].empty());
    Require(i == 0 || dashes || !LooksLikeOption(parsed.files[i]));
  }
  return 0;
}
