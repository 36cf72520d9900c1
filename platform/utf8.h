// UTF-8, the encoding of all text in the program. A name that is not valid
// UTF-8 is kept byte for byte: decoding makes every byte that does not begin
// a well-formed sequence one character of its own, which matches only itself
// and which encoding turns back into that byte.
#pragma once

#include <string>
#include <string_view>

namespace parvello::platform {

// A character that stands for an invalid byte b is kInvalidByteBase + b:
// outside the code-point range, so it can equal no real character.
inline constexpr char32_t kInvalidByteBase = 0x110000;

// Whether `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// Appends the characters of `text` to `out`, each invalid byte as one
// character kInvalidByteBase + byte.
void DecodeUtf8(std::string_view text, std::u32string& out);

// Appends `c` in UTF-8 to `out`; an invalid-byte character as its byte.
void AppendUtf8(char32_t c, std::string& out);
// The inverse of DecodeUtf8: EncodeUtf8(decoded t) == t for every t.
std::string EncodeUtf8(std::u32string_view chars);

}  // namespace parvello::platform
