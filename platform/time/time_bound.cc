#include "platform/time/time_bound.h"

#include <time.h>

#include <limits>
#include <utility>

#include "platform/base/str_cat.h"

namespace platform {
namespace {

// The seconds in one of a relative time's units, or 0 for a letter that is none.
int64_t UnitSeconds(char unit) {
  switch (unit) {
    case 's':
      return 1;
    case 'm':
      return 60;
    case 'h':
      return 3600;
    case 'd':
      return 86400;
    default:
      return 0;
  }
}

// "-N" and a unit: the seconds back from now, or -1 when the text is not of that form or too
// far back to count.
int64_t SecondsBack(std::string_view text) {
  if (text.size() < 3 || text[0] != '-') return -1;
  const int64_t unit = UnitSeconds(text.back());
  if (unit == 0) return -1;
  int64_t count = 0;
  for (char c : text.substr(1, text.size() - 2)) {
    if (c < '0' || c > '9') return -1;
    if (count > (std::numeric_limits<int64_t>::max() / unit - 9) / 10) return -1;
    count = count * 10 + (c - '0');
  }
  return count * unit;
}

}  // namespace

WallTime WallClockNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
}

TimeBound::TimeBound(int64_t seconds, std::string fraction)
    : seconds_(seconds), fraction_(std::move(fraction)) {
  const size_t last = fraction_.find_last_not_of('0');
  fraction_.resize(last == std::string::npos ? 0 : last + 1);
}

TimePoint TimeBound::point() const {
  TimePoint t;
  t.seconds = seconds_;
  t.source.fraction = fraction_;
  t.digits = static_cast<int64_t>(fraction_.size());
  return t;
}

Result<TimeBound> ParseTimeBound(std::string_view text, WallTime now) {
  if (const std::optional<TimePoint> t = ParseRfc3339(text)) {
    return TimeBound(t->seconds, std::string(t->source.fraction.substr(0, t->digits)));
  }
  if (const int64_t back = SecondsBack(text); back >= 0) {
    if (now.seconds < std::numeric_limits<int64_t>::min() + back) {
      return Error::New(StrCat("the time ", text, " is too far back"));
    }
    std::string nanos = StrCat(now.nanos + 1000000000);
    return TimeBound(now.seconds - back, nanos.substr(1));
  }
  return Error::New(
      "a time is RFC 3339 (2006-01-02T15:04:05Z, any offset) or a time back from now "
      "(-30s, -10m, -2h, -3d)");
}

}  // namespace platform
