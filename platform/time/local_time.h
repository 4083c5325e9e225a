// The run's local time zone and the RFC 3339 text of an instant in it.
#ifndef PLATFORM_TIME_LOCAL_TIME_H_
#define PLATFORM_TIME_LOCAL_TIME_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/file.h"

namespace platform {

class ZoneRules;

// A time zone: the offset from UTC at every instant. The default zone is UTC. Copies share one
// set of rules, which is never changed.
class Zone {
 public:
  Zone() = default;
  static Zone Utc() { return Zone(); }
  explicit Zone(std::shared_ptr<const ZoneRules> rules) : rules_(std::move(rules)) {}

  // Seconds east of UTC at `unix_seconds`. Defined for every int64 value.
  int32_t OffsetAt(int64_t unix_seconds) const;

 private:
  std::shared_ptr<const ZoneRules> rules_;  // null for UTC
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
// The value is only ever a file name: a TZ rule such as "EST5EDT" is not interpreted. Only a
// regular file is read (FileSystem::OpenRegular): a FIFO, device or directory counts as missing,
// without waiting. When no zone file loads the zone is UTC; nothing is reported.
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

#endif  // PLATFORM_TIME_LOCAL_TIME_H_
