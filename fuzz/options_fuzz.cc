// Fuzz target: the command's option parsing (its real option table), integer parsing and quoting.
// The input is split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nul_split.h"
#include "platform/flags/flags.h"
#include "platform/text/quote.h"
#include "spq/cmd/spq-dump/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)platform::ParseInt64(bytes);
  (void)platform::Quote(bytes);

  std::vector<std::string> args = SplitAtNul(bytes);
  spq_dump::Options options;
  platform::FlagSet flags("spq-dump");
  spq_dump::RegisterOptions(flags, options);
  (void)flags.Parse(args);
  return 0;
}
