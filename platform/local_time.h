// File times as 100-ns ticks since 1601-01-01 UTC (a FILETIME), and the
// local calendar time of one.
#pragma once

#include <cstdint>

#include "platform/file_identity.h"

namespace parvello::platform {

// Calendar fields of a local time.
struct LocalTime {
  int year = 0;    // 1 to 9999
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60 (a leap second where the zone data has one)
  int millisecond = 0;
};

// The ticks of a time of the file system; 0 for one before 1601. 64 bits of
// ticks reach the year 30828, far past any file system's dates.
uint64_t FileTimeTicks(const StatTime& time);

// A FILETIME (100-ns ticks since 1601-01-01 UTC) as local time, with the
// offset of the local zone ($TZ) that was in force on that date, daylight
// saving included. False when it cannot be converted or its year lies outside
// 1 to 9999.
bool FileTimeToLocal(uint64_t ticks, LocalTime& local);

}  // namespace parvello::platform
