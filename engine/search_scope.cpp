#include "engine/search_scope.h"

#include "platform/case_mapping.h"
#include "platform/utf8.h"

namespace parvello::engine {
namespace {

std::string UpperForm(std::string_view name) {
  std::u32string chars;
  platform::DecodeUtf8(name, chars);
  for (char32_t& c : chars) c = platform::ToUpperChar(c);
  return platform::EncodeUtf8(chars);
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
    if (part.Chars.find_first_of(U"*?") == std::u32string::npos) {
      plain_names_.emplace(part.UpperMask, &part);
    } else {
      wildcard_names_.push_back(&part);
    }
  }
}

bool SearchScope::NameExcluded(std::string_view name) const {
  if (plain_names_.empty() && wildcard_names_.empty()) return false;
  if (!plain_names_.empty()) {
    // The hash finds the candidates; the matcher decides, as for any pattern.
    const auto [from, to] = plain_names_.equal_range(UpperForm(name));
    for (auto it = from; it != to; ++it)
      if (MatchMask(name, *it->second)) return true;
  }
  for (const MaskPart* part : wildcard_names_)
    if (MatchMask(name, *part)) return true;
  return false;
}

}  // namespace parvello::engine
