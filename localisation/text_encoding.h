// Windows-1252, in which older language files were written (a language
// file that is not valid UTF-8 is taken as such).
#pragma once

#include <string>
#include <string_view>

namespace parvello::localisation {

// Each byte as its Windows-1252 character in UTF-8. The five bytes that
// code page leaves undefined (81, 8D, 8F, 90, 9D) become U+0081 and so on,
// as Windows converts them.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace parvello::localisation
