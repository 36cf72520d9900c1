// Per-character case mapping with ICU's simple mappings, over the characters
// of platform/utf8.h: a character that stands for an invalid byte has no
// case and is left alone.
#pragma once

namespace parvello::platform {

// Simple (one to one) case mapping of one character; invalid-byte characters
// and characters without a case form are returned unchanged.
char32_t ToUpperChar(char32_t c);
char32_t ToLowerChar(char32_t c);

}  // namespace parvello::platform
