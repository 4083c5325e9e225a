// The TZ rule of a zone file's footer: the POSIX TZ form with the RFC 8536 extensions.
//
//   std offset [dst [offset] ,start[/time],end[/time]]
//
// Names are three or more letters, or three or more letters, digits, "+" and "-" inside "<>".
// Offsets are [+-]hh[:mm[:ss]] with hh up to 24, positive west of Greenwich; the daylight offset
// defaults to one hour ahead of standard time. Dates are Jn (1..365, February 29 never counted),
// n (0..365, counting February 29) or Mm.w.d (week 5 meaning the last); times are [+-]hh[:mm[:ss]]
// from local midnight with hh up to 167, defaulting to 02:00:00.
#ifndef PLATFORM_TIME_POSIX_TZ_H_
#define PLATFORM_TIME_POSIX_TZ_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace platform {

// The day and local time of year at which one change of offset happens.
struct PosixTzChange {
  enum class Form { kJulian, kZeroBasedDay, kMonthWeekDay };
  Form form = Form::kMonthWeekDay;
  int day = 0;              // kJulian: 1..365; kZeroBasedDay: 0..365
  int month = 1;            // kMonthWeekDay: 1..12
  int week = 1;             // kMonthWeekDay: 1..5, 5 being the last such weekday of the month
  int weekday = 0;          // kMonthWeekDay: 0 (Sunday) .. 6
  int32_t time = 2 * 3600;  // seconds after local midnight, -167h..167h
};

// The local offset in force at an instant.
struct LocalOffset {
  int32_t utc_offset = 0;  // seconds east of UTC
  bool is_dst = false;
};

struct PosixTz {
  std::string std_name;
  int32_t std_offset = 0;  // seconds east of UTC (the negation of the written offset)
  bool has_dst = false;
  std::string dst_name;
  int32_t dst_offset = 0;  // seconds east of UTC
  PosixTzChange dst_start;
  PosixTzChange dst_end;

  // The offset at `unix_seconds`; defined for every int64 value. The rules repeat every 400
  // years, so far instants are evaluated in the matching year of the present cycle.
  LocalOffset OffsetAt(int64_t unix_seconds) const;
};

// Every way a TZ rule can be malformed; the error's message says which.
extern const FixedError errMalformedTzRule;

// Parses a whole TZ rule. A daylight-saving name without the ",start,end" part is refused rather
// than given an assumed default rule. On failure the error matches errMalformedTzRule.
Result<PosixTz> ParsePosixTz(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_TIME_POSIX_TZ_H_
