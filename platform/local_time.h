// The run's local time zone and the RFC 3339 text of an instant in it.
#ifndef PLATFORM_LOCAL_TIME_H_
#define PLATFORM_LOCAL_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/posix_tz.h"
#include "platform/tzif.h"

namespace platform {

// A time zone: the offset from UTC at every instant. The default zone is UTC.
class Zone {
 public:
  Zone() = default;
  static Zone Utc() { return Zone(); }

  // The zone a zone file describes; `data` is as ParseTzif returned it. Its footer, when it is not
  // a valid TZ rule, is ignored.
  static Zone FromData(const ZoneData& data);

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

// Settles the local zone once from the value of TZ (nullptr when unset), reading zone files
// through `fs`:
//   unset                -> the zone file /etc/localtime;
//   "" or ":"            -> UTC;
//   one leading ":" is dropped, then
//   "/path"              -> that zone file;
//   "UTC"                -> UTC, without reading a file;
//   any other name       -> the first of /usr/share/zoneinfo/NAME, /usr/share/lib/zoneinfo/NAME,
//                           /usr/lib/locale/TZ/NAME and /etc/zoneinfo/NAME that can be read and
//                           parsed.
// The value is only ever a file name: a TZ rule such as "EST5EDT" is not interpreted. When no
// zone file loads the zone is UTC; nothing is reported.
Zone LoadLocalZone(const char* tz_env, FileSystem& fs);

// "YYYY-MM-DDThh:mm:ss" followed by "Z" when the offset at the instant is zero, else "+hh:mm" or
// "-hh:mm": the offset in whole minutes truncated toward zero, so that a non-zero offset under a
// minute is written "+00:00" (never "-00:00", which RFC 3339 reserves for an unknown offset).
// The clock fields include the offset's seconds. The calendar is the proleptic Gregorian one
// with astronomical years of at least four digits; a negative year is "-" and its magnitude
// padded to four digits. Every int64 instant gives a defined text: INT64_MIN is in the year
// -292277022657 and INT64_MAX in 292277026596, and an offset may carry the date past either.
std::string FormatRfc3339(int64_t unix_seconds, const Zone& zone);

}  // namespace platform

#endif  // PLATFORM_LOCAL_TIME_H_
