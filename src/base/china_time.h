// Calendar time in China (UTC+8, no daylight saving), the time the platform
// and its readers date articles and comments by. Pure: any thread.
#pragma once

#include <cstdint>

namespace work {

struct ChinaTime {
  std::int64_t year;
  int month, day, hour, minute;
};

// `seconds` since 1970 UTC as China's calendar time; clamped to years 1 to
// 9999, so the arithmetic stays in range and a year is four digits.
ChinaTime ChinaTimeOf(std::int64_t seconds);

}  // namespace work
