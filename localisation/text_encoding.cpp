/*
 * Two independent functions over raw bytes: one tests for strict UTF-8, the other turns
 * single-byte Windows-1252 text into UTF-8. Neither keeps state or calls the other.
 */
#include "localisation/text_encoding.h"

namespace parvello::localisation {

// The lead byte fixes how many trail bytes follow and the range of the first one; the later ones
// need only the form 10xxxxxx. Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int trail;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      // Stray trail bytes (80 to BF), C0 and C1 (overlong only), and F5 and above end here.
      return false;
    }
    // Must come before the trail bytes are read: a final E2 82 wants two and has one.
    if (end - p < trail) return false;
    if (*p < low || *p > high) return false;
    for (int i = 1; i < trail; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += trail;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  // Indexed by byte minus 0x80; outside 80 to 9F a byte equals its code point.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char16_t code = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Byte 80 maps to 20AC and is written as E2 82 AC.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

}  // namespace parvello::localisation
