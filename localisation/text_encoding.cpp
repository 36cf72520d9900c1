/*
 * Converts text one byte at a time, by table or directly, so no input fails and empty input gives
 * empty output.
 */
#include "localisation/text_encoding.h"

#include "platform/utf8.h"

namespace parvello::localisation {

std::string Windows1252ToUtf8(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and miss the range
    // test.
    const auto byte = static_cast<unsigned char>(c);
    // Only 80 to 9F need the table: 0x85 reads kHigh[5], U+2026, while 0xE9 is already U+00E9.
    const char32_t code = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
    platform::AppendUtf8(code, out);
  }
  return out;
}

}  // namespace parvello::localisation
