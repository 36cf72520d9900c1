/*
 * Maps one character to upper or lower case, answering ASCII by arithmetic and leaving the rest to
 * ICU.
 */
#include "platform/case_mapping.h"

#include <unicode/uchar.h>

#include "platform/utf8.h"

namespace parvello::platform {

char32_t ToUpperChar(char32_t c) {
  if (c >= kInvalidByteBase) return c;
  // The two letter ranges lie 32 apart: 'a' (97) gives 'A' (65).
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t ToLowerChar(char32_t c) {
  if (c >= kInvalidByteBase) return c;
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

}  // namespace parvello::platform
