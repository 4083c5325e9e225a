// Fuzz target: compiled zone files, footer rules and time stamps in the zone they describe. A
// zone file that parses must give the offsets it lists: from each transition up to the next, that
// transition's type; from the last one on, the footer rule when it has one that parses; before
// the first, the type chosen by the file's own order (the first type when no transition names
// it, else the nearest standard type before the first transition's when that one is daylight
// time, else the first standard type, else the first type).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/time/local_time.h"
#include "platform/time/posix_tz.h"
#include "platform/time/tzif.h"
#include "platform/time/zone_rules.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The type in force before the first transition.
size_t TypeBeforeFirst(const platform::ZoneData& d) {
  bool first_named = false;
  for (uint8_t t : d.transition_types) first_named = first_named || t == 0;
  if (!first_named) return 0;
  const size_t first = d.transition_types[0];
  if (d.types[first].is_dst) {
    for (size_t j = first; j-- > 0;) {
      if (!d.types[j].is_dst) return j;
    }
  }
  for (size_t j = 0; j < d.types.size(); ++j) {
    if (!d.types[j].is_dst) return j;
  }
  return 0;
}

void CheckListedOffsets(const platform::ZoneData& d, const platform::Zone& z) {
  const size_t n = d.transition_times.size();
  if (n == 0) return;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const int32_t before = d.types[TypeBeforeFirst(d)].utc_offset;
  if (d.transition_times[0] > kMin) {
    Check(z.OffsetAt(d.transition_times[0] - 1) == before);
    Check(z.OffsetAt(kMin) == before);
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t listed = d.types[d.transition_types[i]].utc_offset;
    Check(z.OffsetAt(d.transition_times[i]) == listed);
    Check(z.OffsetAt(d.transition_times[i + 1] - 1) == listed);
  }
  const int64_t last = d.transition_times[n - 1];
  auto rule = platform::ParsePosixTz(d.footer);
  if (d.footer.empty() || rule.err()) {
    Check(z.OffsetAt(last) == d.types[d.transition_types[n - 1]].utc_offset);
    Check(z.OffsetAt(std::numeric_limits<int64_t>::max()) == z.OffsetAt(last));
  } else {
    Check(z.OffsetAt(last) == rule.value().OffsetAt(last).utc_offset);
  }
}

}  // namespace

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
    CheckListedOffsets(zone.value(), z);
  }
  return 0;
}
