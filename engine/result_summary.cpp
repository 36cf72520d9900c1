/*
 * Totals a search's groups and puts them in another order, leaving the search result itself
 * unchanged. GroupOrder works out one value per group and sorts group indices by it; ReorderGroups
 * then builds a new display from those indices. The totals, and every key but the date, read a
 * group's first member unchecked, so no group may be empty.
 */
#include "engine/result_summary.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "platform/collation.h"

namespace parvello::engine {

GroupSummary SummariseGroups(const SearchResult& result) {
  GroupSummary summary;
  summary.groups = result.display.GroupCount();
  for (uint32_t g = 0; g < result.display.GroupCount(); ++g) {
    const auto members = result.display.Of(g);
    summary.files += members.size();
    // The first member's size stands for the whole group: three files of 10 bytes add 20.
    summary.bytes_to_free +=
        (members.size() - 1) * static_cast<uint64_t>(result.files[members[0]].size);
  }
  return summary;
}

std::vector<uint32_t> GroupOrder(const SearchResult& result, GroupSortKey key, bool descending) {
  const DisplayGroups& display = result.display;
  const uint32_t groups = display.GroupCount();
  std::vector<uint32_t> order(groups);
  std::iota(order.begin(), order.end(), 0u);
  auto first = [&](uint32_t g) -> const FileRecord& { return result.files[display.Of(g)[0]]; };
  auto sort_by = [&](const auto& values) {
    // Descending swaps the operands instead of reversing the sorted list, which would also reverse
    // groups of equal value.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return descending ? values[b] < values[a] : values[a] < values[b];
    });
  };
  switch (key) {
    case GroupSortKey::kSize:
    case GroupSortKey::kSpaceToFree: {
      std::vector<uint64_t> values(groups);
      for (uint32_t g = 0; g < groups; ++g) {
        const auto size = static_cast<uint64_t>(first(g).size);
        // Two files of 15 bytes outrank three of 10 by size, but free 15 against 20.
        values[g] = key == GroupSortKey::kSize ? size : size * (display.Of(g).size() - 1);
      }
      sort_by(values);
      break;
    }
    case GroupSortKey::kDate: {
      std::vector<platform::StatTime> values(groups);
      for (uint32_t g = 0; g < groups; ++g)
        for (uint32_t i : display.Of(g)) values[g] = std::max(values[g], result.files[i].modified);
      sort_by(values);
      break;
    }
    case GroupSortKey::kName:
    case GroupSortKey::kFolder: {
      // Sort keys once per group: a collator call per comparison is slow.
      const platform::Collator collator;
      std::vector<std::string> values(groups);
      for (uint32_t g = 0; g < groups; ++g) {
        const FileRecord& file = first(g);
        // Keys compare bytewise as plain strings, so the sort needs no collator.
        collator.AppendSortKey(
            key == GroupSortKey::kName ? file.name : result.folders[file.folder].path, values[g]);
      }
      sort_by(values);
      break;
    }
  }
  return order;
}

DisplayGroups ReorderGroups(const DisplayGroups& display, const std::vector<uint32_t>& order) {
  DisplayGroups reordered;
  // A group missing from the order would be dropped, and one named twice shown twice.
  for (uint32_t g : order) {
    reordered.StartGroup();
    for (uint32_t i : display.Of(g)) reordered.Add(i);
  }
  return reordered;
}

}  // namespace parvello::engine
