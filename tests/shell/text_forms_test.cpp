/*
 * Pins down the texts shown for dates, numbers, sizes and checksums. Dates begin as Unix seconds,
 * become ticks since 1601 in AtUnixSeconds and reach FileTimeToText with a locale name. What they
 * show depends on the process's time zone, so the tests that need dates use the TextForms fixture,
 * which sets the zone and puts the old one back; the others are plain tests.
 */
#include "shell/text_forms.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <cstdint>
#include <string>

#include "tests/support/time_zone.h"

namespace parvello::shell {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;

// Unix time 0 becomes 11644473600 * 10000000 = 116444736000000000 ticks. extra_ticks adds a part
// of a second, up to 9999999.
uint64_t AtUnixSeconds(int64_t seconds, uint64_t extra_ticks = 0) {
  return (static_cast<uint64_t>(seconds) + 11644473600) * kTicksPerSecond + extra_ticks;
}

// 2026-12-15 06:14:48 UTC, 07:14:48 in Central Europe.
constexpr int64_t kWinterMorning = 1797315288;

// Dates are shown in Central European time whatever the machine's zone.
class TextForms : public ::testing::Test {
 protected:
  // POSIX counts the offset westwards, so CET-1 is one hour ahead of UTC.
  void SetUp() override { testing::TimeZoneGuard::Set("CET-1CEST,M3.5.0,M10.5.0/3"); }

 private:
  // Built before SetUp() runs, so it saves the zone the process had; its destructor puts that back
  // after each test.
  testing::TimeZoneGuard zone_;
};

TEST_F(TextForms, DatesFollowTheRegionAndLoseTheirLastThreeCharacters) {
  const struct {
    const char* locale;
    int64_t utc_seconds;
    const char* text;
  } cases[] = {
      // 24-hour regions: the seconds go.
      {"de_DE", kWinterMorning, "15.12.2026 07:14"},
      {"de_DE.UTF-8", kWinterMorning - 48, "15.12.2026 07:14"},  // 07:14:00 still shows the time
      {"de_DE", kWinterMorning + 12 * 3600, "15.12.2026 19:14"},
      {"de_DE", kWinterMorning - 7 * 3600 - 14 * 60 - 48 + 1, "15.12.2026 00:00"},
      {"fr_FR", kWinterMorning, "15/12/2026 07:14"},
      // The last 3 characters are counted in characters, not bytes: here they
      // are " \u0447." (4 bytes), the hour word after the seconds.
      {"bg_BG", kWinterMorning, "15.12.2026\u202F\u0433. 7:14:48"},
      // The offset in force on that date: summer time in July, whenever the test runs.
      {"de_DE", kWinterMorning - 153 * 86400, "15.07.2026 08:14"},
      // No region: ICU's root forms.
      {"C", kWinterMorning, "2026-12-15 07:14"},
      {"", kWinterMorning, "2026-12-15 07:14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " at " + std::to_string(c.utc_seconds));
    // One tick short of the next second: the time must be cut and not rounded. The bg_BG row,
    // which keeps its seconds, would otherwise read 49.
    EXPECT_EQ(FileTimeToText(AtUnixSeconds(c.utc_seconds, 9999999), c.locale), c.text);
  }
}

TEST_F(TextForms, TwelveHourTimesKeepTheirMarkAndLoseTheirSeconds) {
  const struct {
    const char* locale;
    const char* morning;  // 07:14:48
    const char* evening;  // 19:14:05
  } cases[] = {
      // The mark after the time, after a narrow no-break space or a blank.
      {"en_US", "12/15/2026 7:14\u202FAM", "12/15/2026 7:14\u202FPM"},
      {"en_US.UTF-8", "12/15/2026 7:14\u202FAM", "12/15/2026 7:14\u202FPM"},
      {"hi_IN", "15/12/2026 7:14 am", "15/12/2026 7:14 pm"},
      // The mark before the time, with or without a blank, or with quoted text.
      {"ko_KR", "2026. 12. 15. \uC624\uC804 7:14", "2026. 12. 15. \uC624\uD6C4 7:14"},
      {"zh_TW", "2026/12/15 \u6E05\u66687:14", "2026/12/15 \u665A\u4E0A7:14"},
      {"ee_GH", "12/15/2026 \u014Bdi ga 7:14", "12/15/2026 \u0263etr\u0254 ga 7:14"},
      // 24-hour regions, for contrast.
      {"en_GB", "15/12/2026 07:14", "15/12/2026 19:14"},
      {"it_IT", "15/12/2026 07:14", "15/12/2026 19:14"},
      {"ja_JP", "2026/12/15 7:14", "2026/12/15 19:14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(FileTimeToText(AtUnixSeconds(kWinterMorning), c.locale), c.morning);
    // 07:14:48 plus 12 hours less 43 seconds is 19:14:05, so a second with a leading zero has to
    // go as completely as 48 does.
    EXPECT_EQ(FileTimeToText(AtUnixSeconds(kWinterMorning + 12 * 3600 - 43), c.locale), c.evening);
  }
}

TEST_F(TextForms, MorningAndEveningReadApartInEveryRegion) {
  int32_t count = 0;
  const icu::Locale* locales = icu::DateFormat::getAvailableLocales(count);
  // Without this an ICU with hardly any locale data would let the loop pass having checked next to
  // nothing.
  ASSERT_GT(count, 100);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = locales[i].getName();
    // The two times lie 12 hours apart and share their minute, so in a 12-hour region only the
    // mark tells them apart. Cutting it off with the seconds would make both texts equal.
    EXPECT_NE(FileTimeToText(AtUnixSeconds(kWinterMorning), name),
              FileTimeToText(AtUnixSeconds(kWinterMorning + 12 * 3600), name))
        << name;
  }
}

TEST_F(TextForms, DatesFarInTheFutureKeepTheirYear) {
  const int64_t year_2446 = 15050000000;  // 2446-11-30 19:33:20 UTC, as ext4 can store
  EXPECT_EQ(FileTimeToText(AtUnixSeconds(year_2446), "de_DE"), "30.11.2446 20:33");
  EXPECT_EQ(FileTimeToText(AtUnixSeconds(year_2446), "en_US"), "11/30/2446 8:33\u202FPM");
}

TEST_F(TextForms, MidnightToTheSecondShowsTheWholeDateAlone) {
  const int64_t midnight = kWinterMorning - 7 * 3600 - 14 * 60 - 48;  // 00:00:00 local
  // 5000000 ticks are half a second: anything within the first second of the day counts as
  // midnight.
  EXPECT_EQ(FileTimeToText(AtUnixSeconds(midnight, 5000000), "de_DE"), "15.12.2026");
  EXPECT_EQ(FileTimeToText(AtUnixSeconds(midnight), "en_US"), "12/15/2026");
}

TEST_F(TextForms, ATimeThatCannotBeConvertedIsUnknown) {
  const int64_t year_10000 = 253402300800;  // 10000-01-01 00:00:00 UTC
  for (const char* locale : {"de_DE", "en_US"}) {
    EXPECT_EQ(FileTimeToText(AtUnixSeconds(year_10000), locale), "unknown");
    EXPECT_EQ(FileTimeToText(UINT64_MAX, locale), "unknown");
  }
  EXPECT_NE(FileTimeToText(0, "de_DE"), "unknown") << "1601 is a valid year";
}

TEST(FormatNumberText, GroupsDigitsByThreesWithOneBlank) {
  // The sign is no digit for the grouping: -999 gets no blank. INT64_MIN is in the table because
  // its positive value does not fit in an int64_t.
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1024, "1 024"},
      {999999999, "999 999 999"},
      {1000000123, "1 000 000 123"},
      {-1024, "-1 024"},
      {-999, "-999"},
      {INT64_MAX, "9 223 372 036 854 775 807"},
      {INT64_MIN, "-9 223 372 036 854 775 808"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumberText(c.value), c.text) << c.value;
}

TEST(FormatSizeText, PicksTheUnitTheSizeStrictlyExceedsAndTruncates) {
  // A size equal to a unit stays in the smaller one: 1048576 is "1 024 Kb", one byte more is "1
  // Mb". Fractions are dropped: 5000000000 / 2^30 is about 4.66 and shows as 4.
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1024, "1 024"},
      {1025, "1 Kb"},
      {2047, "1 Kb"},
      {1048576, "1 024 Kb"},
      {1048577, "1 Mb"},
      {1073741824, "1 024 Mb"},
      {1073741825, "1 Gb"},
      {5000000000, "4 Gb"},
      {INT64_MAX, "8 589 934 591 Gb"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.size), c.text) << c.size;
}

TEST(CrcText, IsUpperCaseHexadecimalWithoutLeadingZeros) {
  EXPECT_EQ(CrcText(0), "0");
  EXPECT_EQ(CrcText(0x0000ABCD), "ABCD");
  EXPECT_EQ(CrcText(0xFFFFFFFF), "FFFFFFFF");
}

TEST_F(TextForms, DetailTextJoinsTheRowsTextsAsTheLogWritesThem) {
  // DetailText takes no locale, so the expected date is made with UserTimeLocale() to hold on any
  // machine.
  EXPECT_EQ(DetailText(AtUnixSeconds(kWinterMorning), 1025, 0x00C0FFEE),
            "    " + FileTimeToText(AtUnixSeconds(kWinterMorning), UserTimeLocale()) +
                "  1 Kb  C0FFEE");
}

}  // namespace
}  // namespace parvello::shell
