// Per-character case mapping of UTF-8 text, with ICU's simple mappings. A name that is not valid UTF-8 is kept byte for byte:
// every byte that does not begin a well-formed sequence is one character of
// its own, which case mapping leaves alone and which matches only itself.
#pragma once

#include <string>
#include <string_view>

namespace parvello::platform {

// A character that stands for an invalid byte b is kInvalidByteBase + b:
// outside the code-point range, so it can equal no real character.
inline constexpr char32_t kInvalidByteBase = 0x110000;

// Appends the characters of `text` to `out` (well-formed UTF-8 only: no
// overlong forms, no surrogates, nothing above U+10FFFF).
void DecodeUtf8(std::string_view text, std::u32string& out);
// The inverse of DecodeUtf8: encode(decode(t)) == t for every t.
std::string EncodeUtf8(std::u32string_view chars);

// Simple (one to one) case mapping of one character; invalid-byte characters
// and characters without a case form are returned unchanged.
char32_t ToUpperChar(char32_t c);
char32_t ToLowerChar(char32_t c);

}  // namespace parvello::platform
