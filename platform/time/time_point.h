// Instants held exactly, whatever the precision they were written with: a time stamp's fraction
// of a second may have any number of digits, and a number of milliseconds any decimals, and two
// instants compare by all of them (no doubles anywhere).
#ifndef PLATFORM_TIME_TIME_POINT_H_
#define PLATFORM_TIME_TIME_POINT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/decimal.h"

namespace platform {

// An instant: whole seconds since 1970-01-01T00:00:00Z, rounded down, and the fraction of a
// second after them as decimal digits. The digits are viewed where they stand (in a payload, in a
// command-line argument), so the text must outlive the point.
struct TimePoint {
  int64_t seconds = 0;
  // Fraction digit j (j = 1 for tenths) is the digit of `source` at 10^-j, for j up to `digits`,
  // where the last nonzero one is; beyond, zeros. When `complement` is set the fraction is
  // 1 minus that one, as a negative number of seconds with decimals gives.
  Decimal source;
  int64_t digits = 0;
  bool complement = false;
  // The first digit j that `source` gives; those before it are zeros (nines when complemented),
  // however many an exponent makes.
  int64_t lead = 1;

  int FractionDigit(int64_t j) const;
};

// -1 when a is before b, 0 when they are the same instant, 1 when a is after b. The time it takes
// follows the digits given, not the runs of zeros an exponent stands for.
int CompareTimes(const TimePoint& a, const TimePoint& b);

// The powers of ten of a second that a number of seconds may count in: s, ms, us, ns.
enum class TimeUnit : int8_t { kSeconds = 0, kMillis = -3, kMicros = -6, kNanos = -9 };

// The unit named "s", "ms", "us" or "ns"; nothing for any other text.
std::optional<TimeUnit> ParseTimeUnit(std::string_view name);

// The instant `number` units after 1970 (before it when negative). Nothing when its whole
// seconds do not fit a signed 64-bit count.
std::optional<TimePoint> TimePointFromNumber(const Decimal& number, TimeUnit unit);

// The instant of an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", optionally "." and any number of
// digits, then "Z" or an offset "+HH:MM" or "-HH:MM"; "T" and "Z" may be lower case and "T" a
// space, as the RFC allows. A second of 60 (a leap second) is the first second of the next
// minute. Nothing for any other text, or a date or time that does not exist.
std::optional<TimePoint> ParseRfc3339(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_TIME_TIME_POINT_H_
