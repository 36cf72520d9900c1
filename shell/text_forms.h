// Text forms of dates, numbers and sizes, as the results list and the
// deletion log show them. Core code: no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parvello::shell {

// The local date and time of the file time `ticks` (100-ns ticks since 1601
// UTC, platform::FileTimeTicks; with the offset in force on that date)
// in the user's regional short date form, a four-digit year, one blank and the
// regional medium time form to the minute. A 24-hour time loses its last 3
// characters, the separator and the seconds ("15.12.2026 07:14"); a 12-hour
// time loses its seconds field and keeps its AM/PM mark ("12/15/2026 7:14 AM",
// "2026. 12. 15. 오전 7:14"). A time of exactly 00:00:00 gives the date alone.
// "unknown" when it cannot be converted (a year beyond 9999). The user's
// locale is that of UserTimeLocale(); the forms are built once per locale and
// thread.
std::string FileTimeToText(uint64_t ticks);
// The same in the forms of `locale`, an ICU or POSIX locale name ("de_DE",
// "en_US.UTF-8"); "C", "POSIX" and "" give ICU's root forms (2026-12-15 07:14).
std::string FileTimeToText(uint64_t ticks, const std::string& locale);
// The locale of the user's date and time forms: the first set of LC_ALL,
// LC_TIME and LANG, read on the first call.
const std::string& UserTimeLocale();
// The decimal digits of `value` in groups of three with one blank between
// them ("1 000 000 123", "-1 024"), whatever the locale.
std::string FormatNumberText(int64_t value);
// A size in bytes as the size column shows it: the largest unit the size
// strictly exceeds, the quotient truncated ("1 024" bytes, "1 Kb" for 1025,
// "1 024 Mb" for 2^30, "4 Gb" for 5000000000).
std::string FormatSizeText(int64_t size);
// The CRC column: upper-case hexadecimal, no leading zeros ("0" for zero).
std::string CrcText(uint32_t crc);
// The detail text that follows a path in the deletion log:
// four blanks, date text, two blanks, size text, two blanks, CRC text.
std::string DetailText(uint64_t ticks, int64_t size, uint32_t crc);

// A size typed by the user: digits, then optionally a unit B, K, M or G
// (powers of 1024, either case), blanks allowed around and before the unit
// ("0", "512", "10K", "1.5 m" is refused: whole numbers only). Nothing for
// an empty text, a bad one or a size past the largest file size.
std::optional<int64_t> ParseSizeText(std::string_view text);

}  // namespace parvello::shell
