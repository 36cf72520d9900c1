/*
 * Converts between file system times, which count from 1970, and ticks counted from 1601, by
 * shifting whole seconds and scaling.
 */
#include "platform/local_time.h"

#include <time.h>

namespace parvello::platform {
namespace {
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
}  // namespace

uint64_t FileTimeTicks(const StatTime& time) {
  if (time.seconds < -kSecondsFrom1601To1970) return 0;
  // The shift comes before the cast, so times from 1601 to 1970 are not negative when made
  // unsigned. Second 0 of 1970 gives 116444736000000000 ticks.
  return static_cast<uint64_t>(time.seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
         time.nanoseconds / 100;
}

bool FileTimeToLocal(uint64_t ticks, LocalTime& local) {
  // Every uint64_t tick count fits: 2^64 ticks are about 58 000 years.
  const int64_t unix_seconds =
      static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
  const time_t seconds = static_cast<time_t>(unix_seconds);
  struct tm fields;
  if (localtime_r(&seconds, &fields) == nullptr) return false;
  const int64_t year = int64_t{fields.tm_year} + 1900;
  if (year < 1 || year > 9999) return false;
  local.year = static_cast<int>(year);
  local.month = fields.tm_mon + 1;
  local.day = fields.tm_mday;
  local.hour = fields.tm_hour;
  local.minute = fields.tm_min;
  local.second = fields.tm_sec;
  // The remainder is the part below a second: 1234567 ticks give 123 ms, cut rather than rounded.
  local.millisecond = static_cast<int>(ticks % kTicksPerSecond / 10000);
  return true;
}

}  // namespace parvello::platform
