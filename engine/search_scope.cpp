#include "engine/search_scope.h"

#include "platform/case_mapping.h"
#include "platform/utf8.h"

namespace parvello::engine {
namespace {

// One form for every character a pattern character accepts in a name: the
// pattern's upper, lower and written forms must fold alike for the pattern
// to be looked up by its folded form.
char32_t Folded(char32_t c) { return platform::ToUpperChar(platform::ToLowerChar(c)); }

std::string FoldedForm(std::u32string chars) {
  for (char32_t& c : chars) c = Folded(c);
  return platform::EncodeUtf8(chars);
}

bool FoldsAlike(const MaskPart& part) {
  // A pattern of dots only matches the empty name as well.
  if (part.Chars.back() == U'.') return false;
  for (size_t k = 0; k < part.Chars.size(); ++k) {
    const char32_t c = part.Chars[k];
    if (c == U'*' || c == U'?') return false;
    if (Folded(part.UpperChars[k]) != Folded(c) || Folded(part.LowerChars[k]) != Folded(c))
      return false;
  }
  return true;
}

}  // namespace

SearchScope::SearchScope(const SearchRequest& request)
    : min_size_(request.min_size),
      max_size_(request.max_size),
      leave_out_empty_(request.leave_out_empty) {
  for (std::string path : request.excluded_folders) {
    while (path.size() > 1 && path.ends_with("//")) path.pop_back();
    if (!path.ends_with('/')) path += '/';
    folders_.insert(std::move(path));
  }
  for (const MaskPart& part : request.excluded_names) {
    if (FoldsAlike(part)) {
      plain_names_.emplace(FoldedForm(part.Chars), &part);
    } else {
      wildcard_names_.push_back(&part);
    }
  }
}

bool SearchScope::NameExcluded(std::string_view name) const {
  if (plain_names_.empty() && wildcard_names_.empty()) return false;
  if (!plain_names_.empty()) {
    // The hash finds the candidates; the matcher decides, as for any pattern.
    std::u32string chars;
    platform::DecodeUtf8(name, chars);
    const auto [from, to] = plain_names_.equal_range(FoldedForm(std::move(chars)));
    for (auto it = from; it != to; ++it)
      if (MatchMask(name, *it->second)) return true;
  }
  for (const MaskPart* part : wildcard_names_)
    if (MatchMask(name, *part)) return true;
  return false;
}

}  // namespace parvello::engine
