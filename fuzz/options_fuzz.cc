// Fuzz target: the option parser, integer parsing and quoting. The input is split at NUL bytes
// into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flags/flags.h"
#include "platform/text/quote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)platform::ParseInt64(bytes);
  (void)platform::Quote(bytes);

  std::vector<std::string> args(1);
  for (char c : bytes) {
    if (c == '\0') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  std::string file, pos;
  int64_t limit = 0;
  bool header = true, pretty = true;
  platform::FlagSet flags("spq-dump");
  flags.String("file", &file, "", "file");
  flags.String("pos", &pos, "", "pos");
  flags.Int64("limit", &limit, 0, "limit");
  flags.Bool("header", &header, true, "header");
  flags.Bool("pretty", &pretty, true, "pretty");
  (void)flags.Parse(args);
  return 0;
}
