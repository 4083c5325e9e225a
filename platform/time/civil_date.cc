#include "platform/time/civil_date.h"

namespace platform {
namespace {

// Day numbers are shifted so that the 400-year eras start on 0000-03-01: the leap day is then the
// last day of its era-year, which keeps the month arithmetic free of special cases.
constexpr int64_t kDaysPerEra = 146097;
constexpr int64_t kEpochShift = 719468;  // days from 0000-03-01 to 1970-01-01

}  // namespace

CivilDate CivilFromDays(int64_t days) {
  // Taking the era first keeps every intermediate small: shifting `days` itself could overflow at
  // INT64_MAX, but the era count and the day within the era cannot.
  int64_t era = FloorDiv(days, kDaysPerEra);
  int64_t doe = FloorMod(days, kDaysPerEra) + kEpochShift;
  era += doe / kDaysPerEra;
  doe %= kDaysPerEra;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = yoe + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

int64_t DaysFromCivil(int64_t year, int month, int day) {
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = FloorDiv(y, 400);
  int64_t yoe = y - era * 400;
  int64_t mp = month > 2 ? month - 3 : month + 9;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * kDaysPerEra + doe - kEpochShift;
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int WeekdayFromDays(int64_t days) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(FloorMod(FloorMod(days, 7) + 4, 7));
}

}  // namespace platform
