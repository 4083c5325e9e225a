// The ends of a window of time given on a command line: an RFC 3339 time, or a time back from
// now ("-10m"), against a clock that the caller reads (so that tests can fix it).
#ifndef PLATFORM_TIME_TIME_BOUND_H_
#define PLATFORM_TIME_TIME_BOUND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/time/time_point.h"

namespace platform {

// A reading of the clock: seconds since 1970 and the nanoseconds after them (0 to 999999999).
struct WallTime {
  int64_t seconds = 0;
  int32_t nanos = 0;
};

// The system's real-time clock now.
WallTime WallClockNow();

// One end of a window, holding its own digits.
class TimeBound {
 public:
  TimeBound(int64_t seconds, std::string fraction);
  // The instant; it views this bound's digits, so it lives no longer than the bound.
  TimePoint point() const;

 private:
  int64_t seconds_;
  std::string fraction_;  // the fraction's digits, without trailing zeros
};

// Reads an RFC 3339 time (time_point.h), or "-" and a count of seconds ("s"), minutes ("m"),
// hours ("h") or days ("d") back from `now`. Fails with a message that says which forms there
// are.
Result<TimeBound> ParseTimeBound(std::string_view text, WallTime now);

}  // namespace platform

#endif  // PLATFORM_TIME_TIME_BOUND_H_
