// The rules of one zone, as a zone file gives them: its transitions, the offset before them and
// the footer rule that follows them.
#ifndef PLATFORM_TIME_ZONE_RULES_H_
#define PLATFORM_TIME_ZONE_RULES_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/time/local_time.h"
#include "platform/time/posix_tz.h"
#include "platform/time/tzif.h"

namespace platform {

class ZoneRules {
 public:
  // The rules a zone file describes; `data` is as ParseTzif returned it. Its footer, when it is
  // not a valid TZ rule, is ignored.
  explicit ZoneRules(const ZoneData& data);

  // Seconds east of UTC at `unix_seconds`: the offset of the last transition at or before it,
  // with the footer rule deciding from the last transition on (and at all instants when there
  // are no transitions). Before the first transition the offset is that of the zone's initial
  // type. Defined for every int64 value.
  int32_t OffsetAt(int64_t unix_seconds) const;

 private:
  std::vector<int64_t> transition_times_;    // ascending
  std::vector<int32_t> transition_offsets_;  // the offset from each transition on
  int32_t initial_offset_ = 0;
  std::optional<PosixTz> footer_;
};

// The zone whose rules `data` describes.
Zone ZoneFromData(const ZoneData& data);

}  // namespace platform

#endif  // PLATFORM_TIME_ZONE_RULES_H_
