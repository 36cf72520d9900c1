/*
 * Checks that FileTimeToLocal turns FILETIME ticks into calendar fields of the process's time zone
 * and refuses dates after the year 9999. Each test sets its zone first, then converts ticks that
 * are mostly built from Unix seconds.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "tests/support/time_zone.h"

namespace parvello::platform {
namespace {

// A FILETIME tick is 100 nanoseconds.
constexpr uint64_t kTicksPerSecond = 10000000;
// FILETIME counts from 1601, and 11644473600 seconds lie between that start and 1970.
constexpr uint64_t k1970 = 11644473600 * kTicksPerSecond;

// Unix seconds, UTC, as FILETIME ticks.
uint64_t Ticks(int64_t unix_seconds) {
  // A negative time would wrap in the cast, but the sum wraps back, so -1 gives k1970 less one
  // second.
  return k1970 + static_cast<uint64_t>(unix_seconds) * kTicksPerSecond;
}

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetZone(const char* zone) { testing::TimeZoneGuard::Set(zone); }

 private:
  testing::TimeZoneGuard zone_;
};

// POSIX rules count the offset westward, so CET-1 is one hour ahead of UTC: 06:14:48 UTC reads
// 07:14:48 in December and 08:14:48 in July.
TEST_F(LocalTimeTest, UsesTheOffsetInForceOnThatDate) {
  // The POSIX rule string needs no zone database.
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t unix_seconds;  // UTC
    LocalTime expected;
  } cases[] = {
      {1797315288, {2026, 12, 15, 7, 14, 48, 0}},  // 2026-12-15 06:14:48 UTC, winter: +1
      {1784096088, {2026, 7, 15, 8, 14, 48, 0}},   // 2026-07-15 06:14:48 UTC, summer: +2
      {0, {1970, 1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unix_seconds);
    LocalTime local;
    // 1234567 ticks are 123.4567 ms, hence the 123 expected below.
    ASSERT_TRUE(FileTimeToLocal(Ticks(c.unix_seconds) + 1234567, local));
    EXPECT_EQ(local.year, c.expected.year);
    EXPECT_EQ(local.month, c.expected.month);
    EXPECT_EQ(local.day, c.expected.day);
    EXPECT_EQ(local.hour, c.expected.hour);
    EXPECT_EQ(local.minute, c.expected.minute);
    EXPECT_EQ(local.second, c.expected.second);
    EXPECT_EQ(local.millisecond, 123);
  }
}

TEST_F(LocalTimeTest, RefusesYearsBeyond9999) {
  SetZone("UTC0");
  LocalTime local;
  ASSERT_TRUE(FileTimeToLocal(0, local));
  EXPECT_EQ(local.year, 1601);
  EXPECT_EQ(local.month, 1);
  EXPECT_EQ(local.day, 1);
  // 9999-12-31 23:59:59 UTC is the last convertible second.
  ASSERT_TRUE(FileTimeToLocal(Ticks(253402300799), local));
  EXPECT_EQ(local.year, 9999);
  // One second later the year would be 10000.
  EXPECT_FALSE(FileTimeToLocal(Ticks(253402300800), local));
  EXPECT_FALSE(FileTimeToLocal(UINT64_MAX, local));
}

}  // namespace
}  // namespace parvello::platform
