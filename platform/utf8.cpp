/*
 * Converts between UTF-8 bytes and char32_t characters, losing nothing when the bytes are
 * malformed. IsValidUtf8 and DecodeUtf8 share SequenceLength, so both judge a sequence alike: one
 * stops at the first bad byte, the other turns it into a marker above the code-point range.
 * AppendUtf8 turns such a marker back into its byte.
 */
#include "platform/utf8.h"

#include <cstddef>

namespace parvello::platform {
namespace {

// Length of the well-formed sequence at `p` (at most `left` bytes) with its
// character in `out`, or 0.
std::size_t SequenceLength(const unsigned char* p, std::size_t left, char32_t& out) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t n;
  char32_t c;
  char32_t min;
  // C0 and C1 are left out because they could only begin overlong forms of characters below 0x80,
  // and F5 upward because they would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, below the 0x800 a three-byte form needs, and ED A0 80 to the surrogate
  // 0xD800; both are refused.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return n;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    char32_t c;
    const std::size_t n = SequenceLength(p, left, c);
    if (n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

void DecodeUtf8(std::string_view text, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    char32_t c;
    std::size_t n = SequenceLength(p, left, c);
    if (n == 0) {
      // Only one byte is consumed, so the next may still begin a sequence: C3 41 gives 0x1100C3
      // and then 'A'.
      c = kInvalidByteBase + p[0];
      n = 1;
    }
    out += c;
    p += n;
    left -= n;
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  // Tested first, since a marker would otherwise reach the four-byte branch.
  if (c >= kInvalidByteBase) {
    out += static_cast<char>(c - kInvalidByteBase);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (const char32_t c : chars) AppendUtf8(c, out);
  return out;
}

}  // namespace parvello::platform
