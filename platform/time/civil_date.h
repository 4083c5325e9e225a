// Proleptic Gregorian calendar arithmetic on day numbers, defined for every 64-bit day count.
//
// Days are counted from 1970-01-01 (day 0); years are astronomical (the year before 1 is 0).
#ifndef PLATFORM_TIME_CIVIL_DATE_H_
#define PLATFORM_TIME_CIVIL_DATE_H_

#include <cstdint>

namespace platform {

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Quotient and remainder rounded toward negative infinity; `d` must be positive.
constexpr int64_t FloorDiv(int64_t n, int64_t d) { return n / d - ((n % d < 0) ? 1 : 0); }
constexpr int64_t FloorMod(int64_t n, int64_t d) {
  int64_t r = n % d;
  return r < 0 ? r + d : r;
}

// The date of day number `days`. Defined for every int64 value.
CivilDate CivilFromDays(int64_t days);

// The day number of a date. `year` must lie within +-2^50 so that the result fits; month and day
// must be valid for that year.
int64_t DaysFromCivil(int64_t year, int month, int day);

bool IsLeapYear(int64_t year);
// 28..31; `month` in 1..12.
int DaysInMonth(int64_t year, int month);
// 0 for Sunday .. 6 for Saturday.
int WeekdayFromDays(int64_t days);

}  // namespace platform

#endif  // PLATFORM_TIME_CIVIL_DATE_H_
