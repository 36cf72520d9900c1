// Text forms of dates, numbers and sizes, as the results list and the
// deletion log show them. Core code: no Qt.
#pragma once

#include <cstdint>
#include <string>

#include "engine/find_utility.h"

namespace parvello::shell {

// The local date and time of `time` in the user's regional short date and
// time form, without seconds; "unknown" when it cannot be converted.
std::string FileTimeToText(const engine::FileTime& time);
// `value` with the locale's digit grouping.
std::string FormatNumberText(int64_t value);
// A size in bytes as the size column shows it.
std::string FormatSizeText(int64_t size);
// The CRC column: upper-case hexadecimal, no leading zeros ("0" for zero).
std::string CrcText(uint32_t crc);
// The detail text that follows a path in the deletion log:
// four blanks, date text, two blanks, size text, two blanks, CRC text.
std::string DetailText(const engine::TFileItem& item);

}  // namespace parvello::shell
