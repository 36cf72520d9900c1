// The file-mask filter: a mask text such as "*.gif;*.jpg" becomes a list of
// patterns with the wildcards '*' and '?'; letters match in either case.
// Text is UTF-8; an invalid byte is one character that matches only itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::engine {

// One pattern of a mask. Both case forms are made once when the mask is
// parsed, so matching never converts the name.
struct MaskPart {
  std::string UpperMask;      // the trimmed pattern in upper case
  std::string LowerMask;      // the same in lower case
  int32_t MaskLength = 0;     // characters of the pattern; > 0
  std::u32string UpperChars;  // UpperMask as characters, for matching
  std::u32string LowerChars;  // LowerMask as characters
  // The pattern as written: a title-case letter (U+01C5) is neither its
  // upper nor its lower form, and must still match itself.
  std::u32string Chars;
};

// A parsed mask, patterns in the order of the mask text. Owns its records.
using MaskList = std::vector<MaskPart>;

// Appends a record for every non-empty pattern of `mask_text`. Patterns are
// separated by ';' only and trimmed of every byte <= 32 on both sides.
void ParseFileMask(std::string_view mask_text, MaskList& list);

// Whether `name` matches the single pattern `item`. Until the first '*' the
// pattern is anchored at the start of the name; after it each segment is
// fixed at its first occurrence; a rest of the pattern made only of '.' and
// '*' may match nothing, so "*.*" matches names without a dot.
// Thread-safe for concurrent calls on the same item; O(M * L) at worst.
bool MatchMask(std::string_view name, const MaskPart& item);

// `default_result` for an empty list, else whether some pattern matches.
bool MatchesAnyMask(std::string_view name, const MaskList& list, bool default_result);

}  // namespace parvello::engine
