#include "engine/scan_order.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace parvello::engine {

namespace {

// From this many files on, the store's chunks are handed back as they are
// moved (each a part of the whole), so that a large result is not held twice.
constexpr size_t kReleaseFrom = 50'000;

}  // namespace

TakenScan TakeScan(ScanTree& tree, SearchResult& result) {
  TakenScan taken;
  taken.open_folders.resize(result.folders.size());
  FileStore& store = *tree.files;
  // The walk gives each folder its number and each file its place in the
  // scan; the records stay where the store has them until they move.
  std::vector<uint32_t> position_of(store.size());
  const auto already = static_cast<uint32_t>(result.files.size());
  uint32_t next_position = already;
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
    const auto folder = static_cast<uint32_t>(result.folders.size());
    for (const auto& [first, count] : real->files) {
      for (uint32_t i = first; i < first + count; ++i) {
        store[i].folder = folder;
        position_of[i] = next_position++;
      }
    }
    for (auto it = real->children.rbegin(); it != real->children.rend(); ++it)
      stack.emplace_back(it->get(), path + (*it)->name + '/');
    result.folders.push_back({std::move(path), real->identity});
    // The descriptor alone: a shared pointer's block left here and there in
    // the heap would keep the pages of the freed tree around it.
    taken.open_folders.emplace_back(real->folder ? real->folder->Release() : -1);
  }
  const size_t count = next_position - already;
  // Records are large beside a pointer: growing the vector by doubling would
  // hold two copies of a large result at once.
  result.files.reserve(result.files.size() + count);
  taken.scan_positions.reserve(result.files.size() + count);
  for (uint32_t i = 0; i < already; ++i) taken.scan_positions.push_back(i);
  // Chunks large enough are the system's own pages, back as each is freed;
  // a chunk in the heap goes back when the heap is trimmed.
  size_t freed = 0;
  store.MoveTo(
      result.files, [&](size_t i) { taken.scan_positions.push_back(position_of[i]); },
      [&] {
        if (count >= kReleaseFrom && ++freed % 8 == 0) platform::ReleaseFreeMemory();
      });
  return taken;
}

}  // namespace parvello::engine
