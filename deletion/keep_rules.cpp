/*
 * Turns groups of candidates into one flat list of marks, settling each group by itself, with
 * protected files overruling the rule.
 */
#include "deletion/keep_rules.h"

#include <algorithm>

namespace parvello::deletion {
namespace {

// Whether `a` is to be kept rather than `b`, which comes before it.
bool Better(const KeepCandidate& a, const KeepCandidate& b, KeepRule rule) {
  switch (rule) {
    case KeepRule::kFirst:
      return false;
    case KeepRule::kNewest:
      return a.modified > b.modified;
    case KeepRule::kOldest:
      return a.modified < b.modified;
    case KeepRule::kShortestPath:
      return a.path.size() < b.path.size();
  }
  return false;
}

}  // namespace

std::vector<bool> ChooseMarks(const platform::GroupedList<KeepCandidate>& groups, KeepRule rule) {
  std::vector<bool> marks;
  marks.reserve(groups.All().size());
  for (uint32_t g = 0; g < groups.GroupCount(); ++g) {
    const std::span<const KeepCandidate> files = groups.Of(g);
    const bool has_protected = std::any_of(files.begin(), files.end(),
                                           [](const KeepCandidate& f) { return f.is_protected; });
    std::size_t kept = 0;
    // Better compares strictly, so a tie leaves the earlier file: path lengths 9, 5, 5 under
    // kShortestPath move kept from 0 to 1, where it stays.
    for (std::size_t i = 1; i < files.size(); ++i)
      if (Better(files[i], files[kept], rule)) kept = i;
    // Once a file is protected, kept no longer counts: flags no, yes, yes give marked, unmarked,
    // unmarked.
    for (std::size_t i = 0; i < files.size(); ++i)
      marks.push_back(has_protected ? !files[i].is_protected : i != kept);
  }
  return marks;
}

// A plain byte prefix test, so the closing '/' matters: "/a/b/" does not match "/a/bc/x", while
// "/a/b" would.
bool IsInProtectedPlace(std::string_view path, std::span<const std::string> places) {
  return std::any_of(places.begin(), places.end(),
                     [path](const std::string& place) { return path.starts_with(place); });
}

}  // namespace parvello::deletion
