#include "platform/time/time_point.h"

#include <algorithm>
#include <limits>

#include "platform/time/civil_date.h"

namespace platform {

int TimePoint::FractionDigit(int64_t j) const {
  if (j > digits) return 0;
  const int d = DigitAt(source, -j);
  if (!complement) return d;
  // 1 - 0.d1...dn: each digit's nines complement, and the last one's tens complement, which
  // never carries since that digit is not 0.
  return j < digits ? 9 - d : 10 - d;
}

namespace {

// The first digit after j at which t's fraction may differ from its digit j: the stretch before
// its lead, and the one after its last digit, are each one digit over and over.
int64_t NextChange(const TimePoint& t, int64_t j) {
  if (j < t.lead && t.lead <= t.digits) return t.lead;
  if (j <= t.digits) return j + 1;
  return std::numeric_limits<int64_t>::max();
}

}  // namespace

int CompareTimes(const TimePoint& a, const TimePoint& b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
  const int64_t digits = std::max(a.digits, b.digits);
  for (int64_t j = 1; j <= digits; j = std::min(NextChange(a, j), NextChange(b, j))) {
    const int da = a.FractionDigit(j);
    const int db = b.FractionDigit(j);
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

std::optional<TimeUnit> ParseTimeUnit(std::string_view name) {
  if (name == "s") return TimeUnit::kSeconds;
  if (name == "ms") return TimeUnit::kMillis;
  if (name == "us") return TimeUnit::kMicros;
  if (name == "ns") return TimeUnit::kNanos;
  return {};
}

std::optional<TimePoint> TimePointFromNumber(const Decimal& number, TimeUnit unit) {
  TimePoint t;
  t.source = number;
  t.source.exponent += static_cast<int>(unit);
  const Significance s = SignificanceOf(t.source);
  if (s.zero) return t;
  // 10^19 seconds is beyond any signed 64-bit count.
  if (s.first > 18) return {};
  uint64_t whole = 0;
  for (int64_t power = s.first; power >= 0; --power) {
    whole = whole * 10 + static_cast<uint64_t>(DigitAt(t.source, power));
  }
  if (whole > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return {};
  t.digits = s.last < 0 ? -s.last : 0;
  t.lead = std::max<int64_t>(1, -s.first);
  if (!number.negative) {
    t.seconds = static_cast<int64_t>(whole);
  } else if (t.digits == 0) {
    t.seconds = -static_cast<int64_t>(whole);
  } else {
    // -(w + f) is -(w + 1) + (1 - f): whole seconds rounded down, then a fraction after them.
    t.seconds = -static_cast<int64_t>(whole) - 1;
    t.complement = true;
  }
  return t;
}

namespace {

// The number of the `n` digits at p, or -1 when one is no digit.
int Digits(const char* p, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<TimePoint> ParseRfc3339(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS" and at least "Z".
  if (text.size() < 20) return {};
  const char* const p = text.data();
  const int year = Digits(p, 4);
  const int month = Digits(p + 5, 2);
  const int day = Digits(p + 8, 2);
  const int hour = Digits(p + 11, 2);
  const int minute = Digits(p + 14, 2);
  const int second = Digits(p + 17, 2);
  if (year < 0 || p[4] != '-' || month < 1 || month > 12 || p[7] != '-' || day < 1 ||
      day > DaysInMonth(year, month) || (p[10] != 'T' && p[10] != 't' && p[10] != ' ') ||
      hour < 0 || hour > 23 || p[13] != ':' || minute < 0 || minute > 59 || p[16] != ':' ||
      second < 0 || second > 60) {
    return {};
  }
  size_t at = 19;
  TimePoint t;
  if (text[at] == '.') {
    const size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return {};
    t.source.fraction = text.substr(first, at - first);
    const size_t last = t.source.fraction.find_last_not_of('0');
    t.digits = last == std::string_view::npos ? 0 : static_cast<int64_t>(last + 1);
  }
  int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text.size() - at < 6 || text[at + 3] != ':') return {};
    const int offset_hours = Digits(p + at + 1, 2);
    const int offset_minutes = Digits(p + at + 4, 2);
    if (offset_hours < 0 || offset_hours > 23 || offset_minutes < 0 || offset_minutes > 59) {
      return {};
    }
    offset = (text[at] == '-' ? -1 : 1) * (int64_t{offset_hours} * 3600 + offset_minutes * 60);
    at += 6;
  } else {
    return {};
  }
  if (at != text.size()) return {};
  t.seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  return t;
}

}  // namespace platform
