#include "engine/name_order.h"

#include <algorithm>
#include <atomic>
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

void PrepareNameOrder() { platform::AsciiCollation::OfUserLocale(); }

std::vector<uint32_t> NameOrder(const std::vector<FileRecord>& files,
                                std::span<const uint32_t> which, TaskPool* pool) {
  const size_t n = which.size();
  std::vector<uint32_t> order;
  order.reserve(n);
  if (n <= 1) {
    if (n == 1) order.push_back(0);
    return order;
  }
  // Names of ASCII characters alone, as most are, take keys of a byte a
  // character where the locale allows (about ten times faster than ICU's);
  // a list with any other name takes ICU's keys for all.
  const platform::AsciiCollation& ascii = platform::AsciiCollation::OfUserLocale();
  // A few names are compared directly: fewer comparisons than keys to build.
  // Equal names keep the order the keys give them, the later one first.
  constexpr size_t kComparedDirectly = 4;
  if (n <= kComparedDirectly) {
    std::string keys[kComparedDirectly];
    bool plain = ascii.Available();
    for (size_t i = 0; i < n && plain; ++i)
      plain = ascii.AppendSortKey(files[which[i]].name, keys[i]);
    const platform::Collator* collator = plain ? nullptr : &ThreadCollator();
    for (uint32_t i = 0; i < n; ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const int c = plain ? keys[a].compare(keys[b])
                          : collator->Compare(files[which[a]].name, files[which[b]].name);
      return c != 0 ? c < 0 : a > b;
    });
    return order;
  }
  // Building the keys is most of the cost (ICU, a few tenths of a microsecond
  // a name; the short keys, a few hundredths): a list of thousands builds
  // them in parts on the pool, whose threads are there anyway. The keys of a
  // part stand back to back in one block: a string per record would double
  // the memory a large result takes.
  size_t parts = 1;
  std::vector<std::string> blocks;
  std::vector<std::vector<uint32_t>> key_ends;
  auto part_begin = [&](size_t part) { return n * part / parts; };
  // False where a name is not all ASCII and the keys are to be ICU's.
  auto build_keys = [&](bool plain) {
    const size_t per_part = plain ? 16384 : 1024;
    parts = pool ? std::clamp<size_t>(n / per_part, 1, pool->ThreadCount()) : size_t{1};
    blocks.assign(parts, {});
    key_ends.assign(parts, {});
    std::atomic<bool> not_ascii{false};
    auto build = [&](size_t part) {
      const platform::Collator* collator = plain ? nullptr : &ThreadCollator();
      key_ends[part].reserve(part_begin(part + 1) - part_begin(part) + 1);
      key_ends[part].push_back(0);
      for (size_t i = part_begin(part); i < part_begin(part + 1); ++i) {
        const std::string& name = files[which[i]].name;
        if (plain) {
          if (!ascii.AppendSortKey(name, blocks[part]) ||
              ((i & 1023) == 0 && not_ascii.load(std::memory_order_relaxed))) {
            not_ascii.store(true, std::memory_order_relaxed);
            return;
          }
        } else {
          collator->AppendSortKey(name, blocks[part]);
        }
        key_ends[part].push_back(static_cast<uint32_t>(blocks[part].size()));
      }
    };
    if (parts == 1) {
      build(0);
    } else {
      pool->ParallelFor(parts, build);
    }
    return !not_ascii.load();
  };
  if (!ascii.Available() || !build_keys(true)) build_keys(false);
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
  SortInParts(entries, less, pool, [&](const Entry& entry) { order.push_back(entry.index); });
  return order;
}

}  // namespace parvello::engine
