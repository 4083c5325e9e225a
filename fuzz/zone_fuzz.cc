// Fuzz target: compiled zone files, footer rules and time stamps in the zone they describe.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/time/local_time.h"
#include "platform/time/posix_tz.h"
#include "platform/time/tzif.h"
#include "platform/time/zone_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int64_t instants[] = {std::numeric_limits<int64_t>::min(), -1, 0, 1700000000,
                              std::numeric_limits<int64_t>::max()};
  if (auto rule = platform::ParsePosixTz(bytes); !rule.err()) {
    for (int64_t t : instants) (void)rule.value().OffsetAt(t);
  }
  if (auto zone = platform::ParseTzif(bytes); !zone.err()) {
    platform::Zone z = platform::ZoneFromData(zone.value());
    for (int64_t t : instants) (void)platform::FormatRfc3339(t, z);
  }
  return 0;
}
