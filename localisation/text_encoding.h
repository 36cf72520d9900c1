// The two encodings a language file may come in: UTF-8, and Windows-1252,
// in which older language files were written.
#pragma once

#include <string>
#include <string_view>

namespace parvello::localisation {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Each byte as its Windows-1252 character in UTF-8. The five bytes that
// code page leaves undefined (81, 8D, 8F, 90, 9D) become U+0081 and so on,
// as Windows converts them.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace parvello::localisation
