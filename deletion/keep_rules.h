// Which files of each group to mark for removal: the copy a rule keeps stays
// unmarked, and so does every file under a protected place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/grouped_list.h"

namespace parvello::deletion {

enum class KeepRule {
  kFirst,         // the first of the group in display order
  kNewest,        // the latest modification time
  kOldest,        // the earliest modification time
  kShortestPath,  // the fewest bytes in its full path
};

// A file of a group as the marking sees it.
struct KeepCandidate {
  std::string_view path;  // full path
  platform::StatTime modified;
  bool is_protected = false;
};

// Per file of `groups` (group after group, in display order): whether it is
// marked. In a group with protected files those are kept and every other
// file is marked; in one without, all but the file `rule` picks are marked,
// a tie going to the file that comes first.
std::vector<bool> ChooseMarks(const platform::GroupedList<KeepCandidate>& groups, KeepRule rule);

// Whether `path` lies under one of `places` (folders, each ending with '/').
bool IsInProtectedPlace(std::string_view path, std::span<const std::string> places);

}  // namespace parvello::deletion
