/*
 * Shifts UTC seconds by eight hours, splits them into day and time of day, and turns the day count
 * into a date arithmetically.
 */
#include "base/china_time.h"

#include <algorithm>

namespace work {

// Civil date of days since 1970-01-01 (H. Hinnant's algorithm).
ChinaTime ChinaTimeOf(std::int64_t seconds) {
  constexpr std::int64_t kChinaOffset = 8 * 3600;
  // Clamped before the offset is added, so that sum cannot overflow.
  seconds = std::clamp<std::int64_t>(seconds, -62135596800 - kChinaOffset, 253402300799 - kChinaOffset);
  const std::int64_t local = seconds + kChinaOffset;
  std::int64_t days = local / 86400;
  std::int64_t rest = local % 86400;
  // Division truncates toward zero: local -1 gives rest -1, corrected to 86399 on the previous
  // day, 23:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts from 0000-03-01; years starting in March put the leap day last.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60)};
}

}  // namespace work
