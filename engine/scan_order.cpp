#include "engine/scan_order.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace parvello::engine {

namespace {

constexpr size_t kReleaseFrom = 50'000;

// Records are large beside a pointer: growing the vector by doubling would
// hold two copies of a large result at once.
size_t CountFiles(const ScanTree& tree) {
  size_t count = 0;
  std::vector<const ScanNode*> stack;
  for (const auto& place : tree.places) stack.push_back(place.get());
  while (!stack.empty()) {
    const ScanNode* node = stack.back();
    stack.pop_back();
    count += node->files.size();
    for (const auto& child : node->children) stack.push_back(child.get());
  }
  return count;
}

}  // namespace

OpenFolders TakeInScanOrder(ScanTree& tree, SearchResult& result) {
  OpenFolders open;
  open.resize(result.folders.size());
  const size_t count = CountFiles(tree);
  result.files.reserve(result.files.size() + count);
  // The records move from the folders' small arrays into one large one: the
  // small ones are handed back as they empty, a part at a time, so that a
  // large result is not held twice.
  const size_t release_every = count >= kReleaseFrom ? count / 8 : SIZE_MAX;
  size_t moved_since_release = 0;
  // An explicit stack, so that deep trees cost no deep recursion. The path
  // is the one this walk reached the folder by, also for an alias.
  std::vector<std::pair<ScanNode*, std::string>> stack;
  for (auto it = tree.places.rbegin(); it != tree.places.rend(); ++it)
    stack.emplace_back(it->get(), (*it)->path);
  while (!stack.empty()) {
    auto [node, path] = std::move(stack.back());
    stack.pop_back();
    ScanNode* real = node->alias ? node->alias : node;
    if (real->taken) continue;
    real->taken = true;
    moved_since_release += real->files.size();
    real->files.MoveTo(result.files, static_cast<uint32_t>(result.folders.size()));
    if (moved_since_release >= release_every) {
      platform::ReleaseFreeMemory();
      moved_since_release = 0;
    }
    for (auto it = real->children.rbegin(); it != real->children.rend(); ++it)
      stack.emplace_back(it->get(), path + (*it)->name + '/');
    result.folders.push_back({std::move(path), real->identity});
    // The descriptor alone: a shared pointer's block left here and there in
    // the heap would keep the pages of the freed tree around it.
    open.emplace_back(real->folder ? real->folder->Release() : -1);
  }
  return open;
}

}  // namespace parvello::engine
