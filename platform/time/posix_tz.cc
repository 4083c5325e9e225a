#include "platform/time/posix_tz.h"

#include "platform/base/str_cat.h"
#include "platform/time/civil_date.h"

namespace platform {

constinit const FixedError errMalformedTzRule("malformed TZ rule");

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The Gregorian calendar repeats after 400 years, weekdays included (146097 days is a whole
// number of weeks), so the rules give the same changes at every instant shifted by this much.
constexpr int64_t kCycleSeconds = 146097 * kSecondsPerDay;
constexpr int kMaxOffsetHours = 24;
constexpr int kMaxTimeHours = 167;
constexpr size_t kMinNameLength = 3;

Error Malformed(std::string_view what) {
  return Error::Wrap(StrCat(what, ": "), errMalformedTzRule);
}

class RuleParser {
 public:
  explicit RuleParser(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return !AtEnd() && text_[pos_] == c; }
  bool Consume(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }

  Result<std::string> Name() {
    bool quoted = Consume('<');
    size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_], quoted)) ++pos_;
    std::string name(text_.substr(start, pos_ - start));
    if (quoted && !Consume('>')) return Malformed("unterminated quoted name");
    if (name.size() < kMinNameLength) return Malformed("zone name too short");
    return name;
  }

  // [+-]hh[:mm[:ss]] in seconds, the hours at most `max_hours`.
  Result<int32_t> Duration(int max_hours) {
    bool negative = Consume('-');
    if (!negative) (void)Consume('+');
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (!Number(max_hours >= 100 ? 3 : 2, hours) || hours > max_hours) {
      return Malformed("bad hours");
    }
    if (Consume(':')) {
      if (!Number(2, minutes) || minutes > 59) return Malformed("bad minutes");
      if (Consume(':') && (!Number(2, seconds) || seconds > 59)) {
        return Malformed("bad seconds");
      }
    }
    int32_t total = hours * 3600 + minutes * 60 + seconds;
    return negative ? -total : total;
  }

  Result<PosixTzChange> Change() {
    PosixTzChange change;
    if (Consume('J')) {
      change.form = PosixTzChange::Form::kJulian;
      if (!Number(3, change.day) || change.day < 1 || change.day > 365) {
        return Malformed("bad Julian day");
      }
    } else if (Consume('M')) {
      change.form = PosixTzChange::Form::kMonthWeekDay;
      if (!Number(2, change.month) || change.month < 1 || change.month > 12 || !Consume('.') ||
          !Number(1, change.week) || change.week < 1 || change.week > 5 || !Consume('.') ||
          !Number(1, change.weekday) || change.weekday > 6) {
        return Malformed("bad month rule");
      }
    } else {
      change.form = PosixTzChange::Form::kZeroBasedDay;
      if (!Number(3, change.day) || change.day > 365) return Malformed("bad day of year");
    }
    if (Consume('/')) {
      Result<int32_t> time = Duration(kMaxTimeHours);
      if (time.err()) return time.err();
      change.time = time.value();
    }
    return change;
  }

 private:
  // ASCII only: the meaning of a zone file must not depend on the process's locale.
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsNameChar(char c, bool quoted) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return quoted && (IsDigit(c) || c == '+' || c == '-');
  }

  // One to `max_digits` decimal digits.
  bool Number(int max_digits, int& out) {
    out = 0;
    int digits = 0;
    while (digits < max_digits && !AtEnd() && IsDigit(text_[pos_])) {
      out = out * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    return digits > 0;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Days from January 1 of `year` to the day of the change.
int64_t ChangeDay(const PosixTzChange& change, int64_t year) {
  switch (change.form) {
    case PosixTzChange::Form::kJulian:
      return change.day - 1 + (IsLeapYear(year) && change.day >= 60 ? 1 : 0);
    case PosixTzChange::Form::kZeroBasedDay:
      return change.day;
    case PosixTzChange::Form::kMonthWeekDay:
      break;
  }
  int64_t first = DaysFromCivil(year, change.month, 1);
  int day = (change.weekday - WeekdayFromDays(first) + 7) % 7 + (change.week - 1) * 7;
  while (day >= DaysInMonth(year, change.month)) day -= 7;
  return first - DaysFromCivil(year, 1, 1) + day;
}

// The instant of a change in `year`; its time is local time under the offset it ends.
int64_t ChangeInstant(const PosixTzChange& change, int64_t year, int32_t offset_before) {
  int64_t days = DaysFromCivil(year, 1, 1) + ChangeDay(change, year);
  return days * kSecondsPerDay + change.time - offset_before;
}

}  // namespace

LocalOffset PosixTz::OffsetAt(int64_t unix_seconds) const {
  if (!has_dst) return {std_offset, false};
  int64_t t = FloorMod(unix_seconds, kCycleSeconds);
  int64_t year = CivilFromDays(t / kSecondsPerDay).year;
  // Times of up to 167 hours either way can move a year's changes into a neighbouring year, and
  // a southern zone's year can start in daylight time, so the last change at or before `t` is
  // looked for among the changes of the years around it. When both changes fall on one instant,
  // daylight time wins: that is how a rule says daylight time lasts all year.
  bool found = false;
  int64_t last = 0;
  bool last_dst = false;
  auto consider = [&](int64_t at, bool is_dst) {
    if (at > t) return;
    if (!found || at > last || (at == last && is_dst)) {
      found = true;
      last = at;
      last_dst = is_dst;
    }
  };
  for (int64_t y = year - 2; y <= year + 1; ++y) {
    consider(ChangeInstant(dst_start, y, std_offset), true);
    consider(ChangeInstant(dst_end, y, dst_offset), false);
  }
  if (last_dst) return {dst_offset, true};
  return {std_offset, false};
}

Result<PosixTz> ParsePosixTz(std::string_view text) {
  RuleParser in(text);
  PosixTz tz;
  Result<std::string> name = in.Name();
  if (name.err()) return name.err();
  tz.std_name = std::move(name.value());
  Result<int32_t> offset = in.Duration(kMaxOffsetHours);
  if (offset.err()) return offset.err();
  tz.std_offset = -offset.value();
  if (in.AtEnd()) return tz;

  tz.has_dst = true;
  name = in.Name();
  if (name.err()) return name.err();
  tz.dst_name = std::move(name.value());
  tz.dst_offset = tz.std_offset + 3600;
  if (!in.AtEnd() && !in.Peek(',')) {
    offset = in.Duration(kMaxOffsetHours);
    if (offset.err()) return offset.err();
    tz.dst_offset = -offset.value();
  }
  if (!in.Consume(',')) return Malformed("daylight saving time without a rule");
  Result<PosixTzChange> start = in.Change();
  if (start.err()) return start.err();
  if (!in.Consume(',')) return Malformed("missing end of daylight saving time");
  Result<PosixTzChange> end = in.Change();
  if (end.err()) return end.err();
  if (!in.AtEnd()) return Malformed("trailing characters");
  tz.dst_start = start.value();
  tz.dst_end = end.value();
  return tz;
}

}  // namespace platform
