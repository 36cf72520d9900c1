// Items in groups, group after group in one array: a million items in half
// as many groups cost two allocations, not one per group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace parvello::platform {

template <typename T>
class GroupedList {
 public:
  // Starts the next group (numbered 0, 1, 2 ...) and returns its number.
  uint32_t StartGroup() {
    starts_.push_back(items_.size());
    return GroupCount() - 1;
  }
  // Adds an item to the group started last.
  void Add(T item) { items_.push_back(std::move(item)); }

  uint32_t GroupCount() const { return static_cast<uint32_t>(starts_.size()); }
  // The items of group `group`, in the order added.
  std::span<const T> Of(size_t group) const {
    return std::span<const T>(items_).subspan(starts_[group], Size(group));
  }
  // The same, to change in place.
  std::span<T> Of(size_t group) {
    return std::span<T>(items_).subspan(starts_[group], Size(group));
  }
  // Every item, group after group.
  const std::vector<T>& All() const { return items_; }

 private:
  size_t Size(size_t group) const {
    const size_t end = group + 1 < starts_.size() ? starts_[group + 1] : items_.size();
    return end - starts_[group];
  }

  std::vector<T> items_;
  std::vector<size_t> starts_;  // per group: its first item
};

}  // namespace parvello::platform
