#include "engine/name_order.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/sort_in_parts.h"
#include "engine/task_pool.h"
#include "platform/collation.h"

namespace parvello::engine {
namespace {

// One collator per thread: opening one costs far more than a comparison.
const platform::Collator& ThreadCollator() {
  thread_local platform::Collator collator;
  return collator;
}

}  // namespace

std::vector<uint32_t> NameOrder(const std::vector<FileRecord>& files,
                                std::span<const uint32_t> which, TaskPool* pool) {
  // Building the keys is most of the cost (ICU, a few tenths of a microsecond
  // a name): a list of thousands builds them in parts on the pool, whose
  // threads are there anyway. The keys of a part stand back to back in one
  // block: a string per record would double the memory a large result takes.
  constexpr size_t kRecordsPerPart = 1024;
  const size_t n = which.size();
  // A few names are compared directly: fewer comparisons than keys to build.
  // Equal names keep the order the keys give them, the later one first.
  constexpr size_t kComparedDirectly = 4;
  if (n <= kComparedDirectly) {
    const platform::Collator& collator = ThreadCollator();
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      if (const int c = collator.Compare(files[which[a]].name, files[which[b]].name)) return c < 0;
      return a > b;
    });
    return order;
  }
  const size_t parts =
      pool ? std::clamp<size_t>(n / kRecordsPerPart, 1, pool->ThreadCount()) : size_t{1};
  std::vector<std::string> blocks(parts);
  std::vector<std::vector<uint32_t>> key_ends(parts);
  auto part_begin = [&](size_t part) { return n * part / parts; };
  auto build = [&](size_t part) {
    const platform::Collator& collator = ThreadCollator();
    key_ends[part].reserve(part_begin(part + 1) - part_begin(part) + 1);
    key_ends[part].push_back(0);
    for (size_t i = part_begin(part); i < part_begin(part + 1); ++i) {
      collator.AppendSortKey(files[which[i]].name, blocks[part]);
      key_ends[part].push_back(static_cast<uint32_t>(blocks[part].size()));
    }
  };
  if (parts == 1) {
    build(0);
  } else {
    pool->ParallelFor(parts, build);
  }
  auto key = [&](size_t i) {
    size_t part = std::min(parts - 1, i * parts / n);
    while (part_begin(part) > i) --part;
    while (part + 1 < parts && part_begin(part + 1) <= i) ++part;
    const size_t at = i - part_begin(part);
    const auto& ends = key_ends[part];
    return std::string_view(blocks[part]).substr(ends[at], ends[at + 1] - ends[at]);
  };
  // Sorted as small entries that hold the key's first bytes, so that few
  // comparisons reach the keys. Names often share a start (IMG_, DSC_), so
  // the prefix takes 16 bytes.
  struct Entry {
    uint64_t prefix[2];  // the key's first 16 bytes, big-endian, zero-padded
    uint32_t index;
  };
  std::vector<Entry> entries(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view k = key(i);
    Entry& e = entries[i];
    e = {{0, 0}, static_cast<uint32_t>(i)};
    for (size_t b = 0; b < 16; ++b)
      e.prefix[b / 8] =
          (e.prefix[b / 8] << 8) | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0);
  }
  const auto less = [&](const Entry& a, const Entry& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    if (const int c = key(a.index).compare(key(b.index))) return c < 0;
    return a.index > b.index;
  };
  // A strict total order (the index breaks ties): sorting in parts gives
  // exactly what one sort gives.
  std::vector<uint32_t> order;
  order.reserve(n);
  SortInParts(entries, less, pool, [&](const Entry& entry) { order.push_back(entry.index); });
  return order;
}

}  // namespace parvello::engine
