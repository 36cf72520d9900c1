#include "engine/find_utility.h"

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>
#include <span>
#include <utility>

#include "engine/crc32.h"
#include "engine/task_pool.h"
#include "platform/collation.h"
#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "platform/memory.h"
#include "platform/open_files.h"

namespace parvello::engine {
namespace {

// One collator per thread: opening one costs far more than a comparison.
const platform::Collator& ThreadCollator() {
  thread_local platform::Collator collator;
  return collator;
}

bool KeyLess(int32_t mode, const TFileItem& a, const TFileItem& b) {
  if (mode != 2 && a.Size != b.Size) return a.Size < b.Size;
  return ThreadCollator().Less(a.FileName, b.FileName);
}

FileTime FileTimeOf(const platform::StatTime& time) {
  // FILETIME counts 100-ns ticks from 1601; the Unix epoch is 11644473600 s later.
  // 64 bits of ticks reach the year 30828, far past any file system's dates.
  constexpr int64_t kEpochSeconds = 11644473600;
  if (time.seconds < -kEpochSeconds) return FileTime::FromTicks(0);
  const auto ticks = static_cast<uint64_t>(time.seconds + kEpochSeconds) * 10'000'000u +
                     time.nanoseconds / 100;
  return FileTime::FromTicks(ticks);
}

// Bucketing of chunks before the byte-for-byte comparison, so that a class of
// k files is split in O(k log k) and not by comparing every pair.
uint64_t ChunkHash(const char* p, size_t n) {
  uint64_t h = n * 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
  return h;
}

// Per member of a run: still compared, known to differ from every other
// file of the run, or unreadable.
enum MemberState : uint8_t { kLive = 0, kDistinct = 1, kBad = 2 };

// Reading budget of one comparison task, a chunk per live member: small for
// runs of many small files, which all readers work on at once, larger for a
// pair and for the ranges of large files, where the size of a read sets the
// speed.
constexpr size_t kTaskBuffer = 128 * 1024;
constexpr size_t kPairTaskBuffer = 512 * 1024;
constexpr size_t kRangeTaskBuffer = 1024 * 1024;
constexpr size_t kReopenTaskBuffer = 8 * 1024 * 1024;
constexpr size_t kMinChunk = 512;
constexpr size_t kMaxChunk = 256 * 1024;
// Files kept open per task; above it each chunk opens and closes its file,
// so a run of thousands of files stays within the descriptor limit.
constexpr size_t kMaxOpenPerTask = 32;
// From this many files on, one chunk of each is read on all readers.
constexpr size_t kParallelReadFrom = 256;
// Events are posted at most this often (each costs the main thread a
// wake-up); the handler shows the latest folder or pair when it runs.
constexpr int64_t kEventGapNs = 10'000'000;
// From this many files found on, freed memory is handed back between stages.
constexpr uint64_t kReleaseMemoryFrom = 50'000;
// Files larger than this are compared in ranges on several readers at once.
constexpr uint64_t kMinRange = 16ull << 20;

}  // namespace

// ---------------------------------------------------------------- TUpThreadList

void TUpThreadList::AddSorted(std::unique_ptr<TFileItem> item) {
  std::lock_guard lock(mutex_);
  const auto at = std::partition_point(items_.begin(), items_.end(), [&](const auto& p) {
    return KeyLess(SortMode, *p, *item);
  });
  items_.insert(at, std::move(item));
}

void TUpThreadList::AddAllSorted(Items items) {
  std::lock_guard lock(mutex_);
  // Adding the records already here in reverse order and then the new ones,
  // one by one, gives the list as it stands followed by the additions.
  Items all;
  all.reserve(items_.size() + items.size());
  std::move(items_.rbegin(), items_.rend(), std::back_inserter(all));
  std::move(items.begin(), items.end(), std::back_inserter(all));
  std::vector<const TFileItem*> records;
  records.reserve(all.size());
  for (const auto& item : all) records.push_back(item.get());
  items_.clear();
  items_.reserve(all.size());
  for (size_t i : SortedOrder(records, SortMode)) items_.push_back(std::move(all[i]));
}

std::vector<size_t> SortedOrder(const std::vector<const TFileItem*>& records, int32_t sort_mode) {
  // Building the keys is most of the cost (ICU, about a microsecond a name):
  // a large list builds them in parts on the readers. The keys of a part
  // stand back to back in one block: a string per record would double the
  // memory a large result takes.
  constexpr size_t kRecordsPerPart = 1 << 15;
  const size_t n = records.size();
  const size_t parts = std::max<size_t>(1, std::min(ReaderThreadCount(), n / kRecordsPerPart));
  std::vector<std::string> blocks(parts);
  std::vector<std::vector<uint32_t>> key_ends(parts);
  auto part_begin = [&](size_t part) { return n * part / parts; };
  auto build = [&](size_t part) {
    const platform::Collator& collator = ThreadCollator();
    key_ends[part].reserve(part_begin(part + 1) - part_begin(part) + 1);
    key_ends[part].push_back(0);
    for (size_t i = part_begin(part); i < part_begin(part + 1); ++i) {
      collator.AppendSortKey(records[i]->FileName, blocks[part]);
      key_ends[part].push_back(static_cast<uint32_t>(blocks[part].size()));
    }
  };
  if (parts == 1) {
    build(0);
  } else {
    TaskPool pool(parts);
    pool.ParallelFor(parts, build);
  }
  auto key = [&](size_t i) {
    size_t part = std::min(parts - 1, i * parts / n);
    while (part_begin(part) > i) --part;
    while (part + 1 < parts && part_begin(part + 1) <= i) ++part;
    const size_t at = i - part_begin(part);
    const auto& ends = key_ends[part];
    return std::string_view(blocks[part]).substr(ends[at], ends[at + 1] - ends[at]);
  };
  // Sorted as small entries that hold what decides most comparisons (the
  // size and the key's first bytes), so that few comparisons reach the keys.
  // Names often share a start (IMG_, DSC_), so the prefix takes 16 bytes.
  struct Entry {
    int64_t size;
    uint64_t prefix[2];  // the key's first 16 bytes, big-endian, zero-padded
    size_t index;
  };
  std::vector<Entry> entries(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view k = key(i);
    Entry& e = entries[i];
    e = {sort_mode == 2 ? 0 : records[i]->Size, {0, 0}, i};
    for (size_t b = 0; b < 16; ++b)
      e.prefix[b / 8] = (e.prefix[b / 8] << 8) | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0);
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.size != b.size) return a.size < b.size;
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    if (const int c = key(a.index).compare(key(b.index))) return c < 0;
    return a.index > b.index;
  });
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = entries[i].index;
  return order;
}

// ---------------------------------------------------------------- TFindUtility

// One folder of the scan: what its listing gave, in listing order.
struct TFindUtility::ScanNode {
  std::string path;  // as listed, with '/'
  std::string name;  // entry name in the parent folder
  std::vector<std::unique_ptr<ScanNode>> children;
  TUpThreadList::Items files;
  // The parent folder, open until this folder is opened from it: a link
  // swapped in for this folder since the parent was listed is not followed.
  std::shared_ptr<platform::UniqueFd> parent;
  platform::FolderIdentity identity;
  ScanNode* alias = nullptr;       // the node that lists the same folder
  bool taken = false;              // put in scan order already
};

struct TFindUtility::ScanContext {
  TaskPool& pool;
  std::mutex mutex;
  std::map<std::pair<uint64_t, uint64_t>, ScanNode*> folders;  // by device and inode
};

// A class of files not yet told apart over one range, and the CRC state of
// the bytes they share so far.
struct TFindUtility::ClassState {
  std::vector<uint32_t> members;  // positions in the run, ascending
  uint32_t crc = kCrcStart;
};

// A run of large files, compared in ranges on several readers at once: what
// each range found, put together at the end.
struct TFindUtility::RunJob {
  struct Found {
    std::vector<uint32_t> members;
    uint32_t crc;  // CRC-32 of the range's bytes
  };
  uint64_t range_length = 0;
  size_t ranges = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> state;  // MemberState per member
  std::mutex mutex;
  std::vector<std::vector<Found>> found;  // per range: the classes left at its end
};

// What one comparison task works on: a run of equal size, or one range of it.
struct TFindUtility::Comparison {
  const std::unique_ptr<TFileItem>* members = nullptr;  // the run, in list order
  uint32_t count = 0;
  int64_t size = 0;
  uint64_t end = 0;                    // end of the range compared
  std::atomic<uint8_t>* state = nullptr;  // shared by the ranges of a run; else the task's own
  RunJob* job = nullptr;                  // set when the run is compared in ranges
  size_t range = 0;
};

TFindUtility::TFindUtility(platform::Dispatcher& dispatcher) : WorkerThread(dispatcher) {
  InitCrcTable();
}

TFindUtility::~TFindUtility() {
  // The records must not go while a run still works on them.
  if (Started() && !Finished()) {
    Terminate();
    Resume();
    WaitFor();
  }
  Files.LockList()->clear();
}

void TFindUtility::SetFileMask(const std::string& mask) {
  mask_text_ = mask;
  masks_.clear();
  ParseFileMask(mask_text_, masks_);
  has_masks_ = true;
}

SearchProgress TFindUtility::Progress() const {
  return {folders_.load(std::memory_order_relaxed), files_.load(std::memory_order_relaxed),
          bytes_compared_.load(std::memory_order_relaxed)};
}

bool TFindUtility::TakeEventTurn(std::atomic<int64_t>& next_ns) {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t next = next_ns.load(std::memory_order_relaxed);
  return now >= next && next_ns.compare_exchange_strong(next, now + kEventGapNs);
}

void TFindUtility::ReportFolder(const std::string& folder) {
  folders_.fetch_add(1, std::memory_order_relaxed);
  if (!OnScanFolder) return;
  {
    std::lock_guard lock(progress_mutex_);
    current_folder_ = folder;
  }
  if (!TakeEventTurn(next_folder_event_ns_)) return;
  PostLatest(0, [this] {
    std::string folder_now;
    {
      std::lock_guard lock(progress_mutex_);
      folder_now = current_folder_;
    }
    OnScanFolder(*this, folder_now);
  });
}

void TFindUtility::ReportPair(const TFileItem& a, const TFileItem& b) {
  if (!OnCompareFiles) return;
  {
    // Readers that find the pair being written by another pass on.
    std::unique_lock lock(progress_mutex_, std::try_to_lock);
    if (!lock) return;
    compare_path1_.assign(a.Folder).append(a.FileName);
    compare_path2_.assign(b.Folder).append(b.FileName);
  }
  if (!TakeEventTurn(next_pair_event_ns_)) return;
  PostLatest(1, [this] {
    std::string path1, path2;
    {
      std::lock_guard lock(progress_mutex_);
      path1 = compare_path1_;
      path2 = compare_path2_;
    }
    OnCompareFiles(*this, path1, path2);
  });
}

void TFindUtility::AddUnreadable(std::string path, int error) {
  std::lock_guard lock(unreadable_mutex_);
  Unreadable.push_back({std::move(path), error});
}

void TFindUtility::Execute() {
  // Folders stay open while their subfolders wait to be listed, and a large
  // class of files is read with its files open.
  platform::RaiseOpenFileLimit();
  TaskPool pool(ReaderThreadCount());
  std::unique_ptr<ScanNode> root = ListPlaces(pool);
  TUpThreadList::Items ordered = OrderFound(*root, pool);
  root.reset();
  {
    auto files = Files.LockList();
    if (files->empty()) {
      *files = std::move(ordered);
      ordered.clear();
    }
  }
  if (!ordered.empty()) Files.AddAllSorted(std::move(ordered));
  // Handing freed pages back costs every core a TLB flush while the readers
  // live: worth it only where the stages above left much memory free.
  const bool large = Progress().files >= kReleaseMemoryFrom;
  if (large) platform::ReleaseFreeMemory();
  if (!CheckPoint()) FindDuplicates(pool);
  if (large) platform::ReleaseFreeMemory();
  // A file compared in ranges, or in several runs' tasks, may fail more than once.
  std::sort(Unreadable.begin(), Unreadable.end(),
            [](const SearchFailure& a, const SearchFailure& b) { return a.path < b.path; });
  Unreadable.erase(std::unique(Unreadable.begin(), Unreadable.end(),
                               [](const SearchFailure& a, const SearchFailure& b) {
                                 return a.path == b.path;
                               }),
                   Unreadable.end());
  Aborted = Terminated();
}

std::unique_ptr<TFindUtility::ScanNode> TFindUtility::ListPlaces(TaskPool& pool) {
  auto root = std::make_unique<ScanNode>();
  ScanContext context{pool, {}, {}};
  for (const std::string& place : Folders) {
    auto node = std::make_unique<ScanNode>();
    node->path = place;
    if (node->path.empty() || node->path.back() != '/') node->path += '/';
    root->children.push_back(std::move(node));
  }
  // Last pushed runs first: push in reverse so the places start in order.
  for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
    ScanNode* node = it->get();
    pool.Push([this, node, &context] { ScanFolder(*node, context); });
  }
  pool.Run();
  return root;
}

void TFindUtility::ScanFolder(ScanNode& node, ScanContext& context) {
  if (CheckPoint()) return;
  ReportFolder(node.path);
  platform::FolderListing listing;
  const bool opened = node.parent ? listing.OpenIn(node.parent->Get(), node.name, node.path)
                                  : listing.Open(node.path);
  node.parent.reset();
  if (!opened) {
    AddUnreadable(node.path, listing.Error());
    return;
  }
  node.identity = {listing.Device(), listing.Inode()};
  {
    std::lock_guard lock(context.mutex);
    auto [at, added] = context.folders.try_emplace({listing.Device(), listing.Inode()}, &node);
    if (!added) {
      node.alias = at->second;
      return;
    }
  }
  platform::FolderEntry entry;
  bool stopped = false;
  while (listing.Next(entry)) {
    if (entry.kind == platform::EntryKind::kFolder) {
      auto child = std::make_unique<ScanNode>();
      child->name = entry.name;
      child->path.reserve(node.path.size() + entry.name.size() + 1);
      child->path.append(node.path).append(entry.name).append(1, '/');
      node.children.push_back(std::move(child));
    } else if (entry.kind == platform::EntryKind::kFile) {
      if (has_masks_ && !MatchesAnyMask(entry.name, masks_, true)) continue;
      // Symbolic links, sockets, FIFOs and devices are passed over, also
      // when they turn out to be one only now.
      if (!listing.Describe(entry) || entry.kind != platform::EntryKind::kFile) continue;
      auto item = std::make_unique<TFileItem>();
      item->FileName = entry.name;
      item->Size = entry.identity.size;
      item->LastWriteTime = FileTimeOf(entry.identity.modified);
      item->Device = entry.identity.device;
      item->Inode = entry.identity.inode;
      item->Modified = entry.identity.modified;
      item->Changed = entry.identity.changed;
      node.files.push_back(std::move(item));
    } else {
      continue;
    }
    if (CheckPoint()) {
      stopped = true;
      break;
    }
  }
  files_.fetch_add(node.files.size(), std::memory_order_relaxed);
  if (stopped) {
    node.children.clear();
    return;
  }
  if (!node.children.empty()) {
    auto folder = std::make_shared<platform::UniqueFd>(listing.TakeFolder());
    for (auto& child : node.children) child->parent = folder;
  }
  listing.Close();
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
    ScanNode* child = it->get();
    context.pool.Push([this, child, &context] { ScanFolder(*child, context); });
  }
}

TUpThreadList::Items TFindUtility::OrderFound(ScanNode& root, TaskPool& pool) {
  TUpThreadList::Items found;  // in the order of the one described scan
  std::vector<std::pair<int64_t, uint32_t>> order;  // size and place in `found`
  // One shared text per folder, given to the records once they are in order.
  std::vector<FolderPath> folders;
  std::vector<uint32_t> folder_of;  // per record in `found`
  // Depth first in listing order, a folder's files before its subfolders: the
  // order in which one thread scanning alone would have met the files. An
  // explicit stack, so that deep trees cost no deep recursion.
  std::vector<std::pair<ScanNode*, std::string>> stack;
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it)
    stack.emplace_back(it->get(), (*it)->path);
  while (!stack.empty()) {
    auto [node, path] = std::move(stack.back());
    stack.pop_back();
    // The same folder reached again (the same place twice, overlapping places,
    // a bind mount) adds nothing: its files were taken at the first path.
    ScanNode* real = node->alias ? node->alias : node;
    if (real->taken) continue;
    real->taken = true;
    for (std::unique_ptr<TFileItem>& item : real->files) {
      order.emplace_back(item->Size, static_cast<uint32_t>(found.size()));
      folder_of.push_back(static_cast<uint32_t>(folders.size()));
      found.push_back(std::move(item));
    }
    TUpThreadList::Items().swap(real->files);
    for (auto it = real->children.rbegin(); it != real->children.rend(); ++it)
      stack.emplace_back(it->get(), path + (*it)->name + '/');
    folders.emplace_back(std::move(path), real->identity);
  }

  // By size, then names within each run of equal size: few files need a
  // sort key at a time, and the runs are keyed on all readers.
  std::sort(order.begin(), order.end());
  std::vector<std::pair<uint32_t, uint32_t>> ties;  // runs of equal size: begin, end
  for (uint32_t begin = 0; begin < order.size();) {
    uint32_t end = begin + 1;
    while (end < order.size() && order[end].first == order[begin].first) ++end;
    if (end - begin >= 2) ties.emplace_back(begin, end);
    begin = end;
  }
  // One file reached at two paths (hard links, a bind mount of a file, which
  // shows one link only) is taken at the path the scan met first. Such paths
  // share a size, so looking within each run of equal size finds them all.
  std::vector<uint8_t> dropped(found.size(), 0);
  std::atomic<bool> any_dropped{false};
  pool.ParallelFor(ties.size(), [&](size_t t) {
    const auto [begin, end] = ties[t];
    thread_local std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> identities;
    identities.clear();
    for (uint32_t i = begin; i < end; ++i) {
      const TFileItem& item = *found[order[i].second];
      identities.emplace_back(item.Device, item.Inode, order[i].second);
    }
    std::sort(identities.begin(), identities.end());
    for (size_t i = 1; i < identities.size(); ++i) {
      if (std::get<0>(identities[i]) == std::get<0>(identities[i - 1]) &&
          std::get<1>(identities[i]) == std::get<1>(identities[i - 1])) {
        dropped[std::get<2>(identities[i])] = 1;
        any_dropped.store(true, std::memory_order_relaxed);
      }
    }
    const platform::Collator& collator = ThreadCollator();
    thread_local std::string keys;
    thread_local std::vector<uint32_t> key_ends;
    thread_local std::vector<uint32_t> by_name;
    keys.clear();
    key_ends.assign(1, 0);
    by_name.clear();
    for (uint32_t i = begin; i < end; ++i) {
      collator.AppendSortKey(found[order[i].second]->FileName, keys);
      key_ends.push_back(static_cast<uint32_t>(keys.size()));
      by_name.push_back(i - begin);
    }
    auto key = [&](uint32_t k) {
      return std::string_view(keys).substr(key_ends[k], key_ends[k + 1] - key_ends[k]);
    };
    std::sort(by_name.begin(), by_name.end(), [&](uint32_t a, uint32_t b) {
      if (const int c = key(a).compare(key(b))) return c < 0;
      return a > b;  // among equal names the record inserted last stands first
    });
    std::vector<std::pair<int64_t, uint32_t>> sorted;
    sorted.reserve(end - begin);
    for (uint32_t k : by_name) sorted.push_back(order[begin + k]);
    std::copy(sorted.begin(), sorted.end(), order.begin() + begin);
  });
  if (any_dropped.load()) {
    std::erase_if(order, [&](const auto& entry) { return dropped[entry.second] != 0; });
    std::vector<uint32_t> kept_index(found.size());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < found.size(); ++i) {
      if (dropped[i]) continue;
      kept_index[i] = kept;
      found[kept] = std::move(found[i]);
      folder_of[kept] = folder_of[i];
      ++kept;
    }
    found.resize(kept);
    folder_of.resize(kept);
    for (auto& entry : order) entry.second = kept_index[entry.second];
  }
  std::vector<uint8_t>().swap(dropped);
  // Put `found` in that order in place: a second array of n pointers is
  // memory the largest searches feel.
  for (uint32_t k = 0; k < order.size(); ++k) {
    // Cycle: position k takes the record from order[k].second, and so on round.
    uint32_t hole = k;
    std::unique_ptr<TFileItem> held = std::move(found[k]);
    const uint32_t held_folder = folder_of[k];
    while (order[hole].second != k) {
      const uint32_t from = order[hole].second;
      found[hole] = std::move(found[from]);
      folder_of[hole] = folder_of[from];
      order[hole].second = hole;
      hole = from;
    }
    found[hole] = std::move(held);
    folder_of[hole] = held_folder;
    order[hole].second = hole;
  }
  std::vector<std::pair<int64_t, uint32_t>>().swap(order);
  for (size_t k = 0; k < found.size(); ++k) found[k]->Folder = folders[folder_of[k]];
  return found;
}

void TFindUtility::FindDuplicates(TaskPool& pool) {
  // Only this thread changes Files during the run, and the main thread reads
  // it only after the run: the comparison needs no lock (and a hold at a
  // check point never keeps one).
  const TUpThreadList::Items& list = *Files.LockList();
  struct Run {
    uint32_t begin, count;
    std::unique_ptr<RunJob> job;
  };
  std::vector<Run> runs;
  const size_t readers = ReaderThreadCount();
  for (uint32_t begin = 0; begin < list.size();) {
    uint32_t end = begin + 1;
    while (end < list.size() && list[end]->Size == list[begin]->Size) ++end;
    if (end - begin >= 2) {
      Run run{begin, end - begin, nullptr};
      const auto size = static_cast<uint64_t>(list[begin]->Size);
      const uint64_t range = std::max<uint64_t>(kMinRange, (size / (2 * readers) + 0xFFFFF) & ~0xFFFFFull);
      if (size > range) {
        run.job = std::make_unique<RunJob>();
        run.job->range_length = range;
        run.job->ranges = (size + range - 1) / range;
        run.job->state = std::make_unique<std::atomic<uint8_t>[]>(run.count);
        run.job->found.resize(run.job->ranges);
      }
      runs.push_back(std::move(run));
    }
    begin = end;
  }

  // Runs of large files first, in ranges on all readers; then each reader
  // takes the next run in list order, which mixes sizes and keeps the
  // buffers in use at once small. Classes told apart within a run go back
  // to the pool.
  std::atomic<size_t> next_run{0};
  auto start = [&](const Run& run) {
    Comparison c;
    c.members = list.data() + run.begin;
    c.count = run.count;
    c.size = list[run.begin]->Size;
    ClassState all;
    all.members.resize(run.count);
    for (uint32_t i = 0; i < run.count; ++i) all.members[i] = i;
    if (!run.job) {
      c.end = static_cast<uint64_t>(c.size);
      CompareRun(c, 0, std::move(all), pool);
      return;
    }
    c.job = run.job.get();
    c.state = c.job->state.get();
    for (size_t r = 0; r < c.job->ranges; ++r) {
      c.range = r;
      c.end = std::min(static_cast<uint64_t>(c.size), c.job->range_length * (r + 1));
      pool.Push([this, c, part = all, &pool]() mutable {
        CompareRun(c, c.job->range_length * c.range, std::move(part), pool);
      });
    }
  };
  for (size_t t = 0; t < std::min(readers, runs.size()); ++t) {
    pool.Push([&] {
      for (size_t i; (i = next_run.fetch_add(1)) < runs.size();)
        if (!runs[i].job) start(runs[i]);
    });
  }
  for (const Run& run : runs)
    if (run.job) start(run);
  pool.Run();

  // Runs of large files: a file's class in every range; equal classes in
  // all ranges, equal files. Left out when the comparison was stopped.
  if (!Terminated()) {
    for (Run& run : runs) {
      if (run.job) MergeRanges(*run.job, list.data() + run.begin, run.count);
    }
  }

  // Groups in the order the pairwise search finds them: by ascending size,
  // then by the list position of their first member (the pivot). Each class
  // carries the position of its first member (as -1 - position) until here.
  int32_t next_group = 1;
  std::vector<int32_t> number;
  for (const Run& run : runs) {
    number.assign(run.count, 0);
    for (uint32_t m = 0; m < run.count; ++m) {
      TFileItem& item = *list[run.begin + m];
      if (item.GroupId >= 0) continue;
      const auto first = static_cast<uint32_t>(-1 - item.GroupId);
      if (first == m) number[m] = next_group++;
      item.GroupId = number[first];
    }
  }
}

void TFindUtility::MergeRanges(RunJob& job, const std::unique_ptr<TFileItem>* members, uint32_t count) {
  constexpr uint32_t kNone = UINT32_MAX;
  const size_t ranges = job.ranges;
  std::vector<uint32_t> ids(count * ranges, kNone);
  for (size_t r = 0; r < ranges; ++r)
    for (uint32_t c = 0; c < job.found[r].size(); ++c)
      for (uint32_t m : job.found[r][c].members) ids[m * ranges + r] = c;
  auto tuple_of = [&](uint32_t m) { return std::span<const uint32_t>(ids.data() + m * ranges, ranges); };
  std::vector<uint32_t> order;
  for (uint32_t m = 0; m < count; ++m) {
    const auto t = tuple_of(m);
    if (job.state[m].load() != kLive || std::find(t.begin(), t.end(), kNone) != t.end()) continue;
    // Checked once every range has been read: a change while another range
    // was read shows in the times.
    platform::FileReader file;
    const platform::FileIdentity seen = members[m]->Identity();
    if (!file.Open(members[m]->FullPath(), seen) || !file.StillAsListed(seen)) {
      if (file.Error() != ESTALE) AddUnreadable(members[m]->FullPath(), file.Error());
      continue;
    }
    order.push_back(m);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::ranges::lexicographical_compare(tuple_of(a), tuple_of(b));
  });
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && std::ranges::equal(tuple_of(order[j]), tuple_of(order[i]))) ++j;
    if (j - i >= 2) {
      const auto t = tuple_of(order[i]);
      uint32_t crc = job.found[0][t[0]].crc;
      const uint64_t size = static_cast<uint64_t>(members[0]->Size);
      for (size_t r = 1; r < ranges; ++r)
        crc = CrcCombine(crc, job.found[r][t[r]].crc,
                         std::min(job.range_length, size - r * job.range_length));
      const uint32_t first = *std::min_element(order.begin() + i, order.begin() + j);
      for (size_t k = i; k < j; ++k) {
        members[order[k]]->GroupId = -1 - static_cast<int32_t>(first);
        members[order[k]]->Crc = crc;
      }
    }
    i = j;
  }
}

void TFindUtility::CompareRun(const Comparison& run, uint64_t offset, ClassState part, TaskPool& pool) {
  const uint64_t end = run.end;
  // A run compared whole keeps its members' states to itself: the classes of
  // its tasks are disjoint.
  std::unique_ptr<std::atomic<uint8_t>[]> own_state;
  std::atomic<uint8_t>* state = run.state;
  if (!state) {
    own_state = std::make_unique<std::atomic<uint8_t>[]>(run.count);
    state = own_state.get();
  }
  auto flag = [&](uint32_t m, MemberState s) { state[m].store(s, std::memory_order_relaxed); };
  auto live = [&](uint32_t m) { return state[m].load(std::memory_order_relaxed) == kLive; };
  auto path_of = [&](uint32_t m) { return run.members[m]->FullPath(); };
  std::vector<ClassState> classes;
  classes.push_back(std::move(part));
  std::vector<platform::FileReader> open_files;  // by member, while few are live
  // Kept by the thread from task to task: one heap shared by all readers
  // would otherwise fill with holes between buffers of ever other sizes.
  thread_local std::unique_ptr<char[]> thread_buffer;
  thread_local size_t thread_buffer_size = 0;
  thread_local std::vector<const char*> thread_chunk_of;
  thread_local std::vector<uint32_t> thread_reading;
  // Named here, as this thread's: the chunk reads may run on other threads.
  std::unique_ptr<char[]>& buffer = thread_buffer;
  size_t& buffer_size = thread_buffer_size;
  std::vector<const char*>& chunk_of = thread_chunk_of;
  std::vector<uint32_t>& reading = thread_reading;  // live members, in slot order
  chunk_of.assign(run.count, nullptr);

  // A file is grouped only if it is still as listed once all of it has been
  // read: changed meanwhile, grown, or with content the listed size hides
  // (files under /proc list as empty), it is a difference.
  auto fail = [&](uint32_t m, const platform::FileReader& file) {
    flag(m, kBad);
    if (file.Error() != ESTALE) AddUnreadable(path_of(m), file.Error());
  };
  if (run.size == 0) {
    for (uint32_t m : classes[0].members) {
      platform::FileReader file;
      if (!file.Open(path_of(m), run.members[m]->Identity()) ||
          !file.StillAsListed(run.members[m]->Identity()))
        fail(m, file);
    }
  }
  for (;;) {
    // Files found to differ or unreadable by another task leave the classes;
    // a file left alone differs from every other file of the run.
    std::vector<ClassState> kept;
    size_t live_count = 0;
    for (ClassState& c : classes) {
      std::erase_if(c.members, [&](uint32_t m) { return !live(m); });
      if (c.members.size() == 1) flag(c.members[0], kDistinct);
      if (c.members.size() >= 2) {
        live_count += c.members.size();
        kept.push_back(std::move(c));
      }
    }
    classes = std::move(kept);
    if (classes.empty() || offset >= end) break;
    if (CheckPoint()) return;

    // Reading: every live file's next chunk, in lock step.
    const bool keep_open = live_count <= kMaxOpenPerTask;
    size_t budget = run.job ? kRangeTaskBuffer : live_count <= 2 ? kPairTaskBuffer : kTaskBuffer;
    // A file reopened for every chunk pays an open and a close per read:
    // once the files have matched over a first chunk, read more at a time.
    if (!keep_open && offset > 0) budget = kReopenTaskBuffer;
    size_t chunk = std::clamp(budget / live_count, kMinChunk, kMaxChunk) & ~(kMinChunk - 1);
    chunk = static_cast<size_t>(std::min<uint64_t>(chunk, end - offset));
    if (keep_open && open_files.empty()) open_files.resize(run.count);
    if (buffer_size < live_count * chunk) {
      // Not zeroed: every byte used is read into first.
      buffer_size = live_count * chunk;
      buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    }
    reading.clear();
    for (const ClassState& c : classes) {
      ReportPair(*run.members[c.members[0]], *run.members[c.members[1]]);
      reading.insert(reading.end(), c.members.begin(), c.members.end());
    }
    // The last chunk of a run compared whole: each file is checked right
    // after it, on the descriptor it was read through.
    const bool last = !run.job && offset + chunk == end;
    auto read = [&](size_t slot) {
      const uint32_t m = reading[slot];
      platform::FileReader once;
      platform::FileReader& file = keep_open ? open_files[m] : once;
      const platform::FileIdentity seen = run.members[m]->Identity();
      if (!file.IsOpen() && !file.Open(path_of(m), seen)) {
        fail(m, file);
        return;
      }
      char* into = buffer.get() + slot * chunk;
      // A read that delivers fewer bytes than the listing promised (a file
      // shortened since) is a difference, not a match over what was read.
      const int64_t got = file.ReadAt(into, chunk, static_cast<int64_t>(offset));
      if (got != static_cast<int64_t>(chunk) || (last && !file.StillAsListed(seen))) {
        if (got < 0) {
          fail(m, file);
        } else {
          flag(m, kBad);
        }
        return;
      }
      chunk_of[m] = into;
    };
    if (reading.size() >= kParallelReadFrom) {
      // Thousands of files of one size: their first chunks on all readers.
      constexpr size_t kBlock = 64;
      pool.ParallelFor((reading.size() + kBlock - 1) / kBlock, [&](size_t block) {
        for (size_t i = block * kBlock; i < std::min(reading.size(), (block + 1) * kBlock); ++i) read(i);
      });
    } else {
      for (size_t i = 0; i < reading.size(); ++i) read(i);
    }
    bytes_compared_.fetch_add(reading.size() * chunk, std::memory_order_relaxed);

    // Partition every class by the content of this chunk.
    std::vector<ClassState> next;
    for (ClassState& c : classes) {
      std::erase_if(c.members, [&](uint32_t m) { return !live(m); });
      std::vector<ClassState> parts;
      auto place = [&](const std::vector<uint32_t>& members) {
        const size_t first_part = parts.size();
        for (uint32_t m : members) {
          auto same = std::find_if(parts.begin() + static_cast<long>(first_part), parts.end(),
                                   [&](const ClassState& p) {
                                     return std::memcmp(chunk_of[p.members[0]], chunk_of[m], chunk) == 0;
                                   });
          if (same == parts.end()) {
            parts.push_back({{m}, c.crc});
          } else {
            same->members.push_back(m);
          }
        }
      };
      if (c.members.size() <= 8) {
        place(c.members);
      } else {
        std::vector<std::pair<uint64_t, uint32_t>> hashed;
        hashed.reserve(c.members.size());
        for (uint32_t m : c.members) hashed.emplace_back(ChunkHash(chunk_of[m], chunk), m);
        std::sort(hashed.begin(), hashed.end());
        std::vector<uint32_t> bucket;
        for (size_t i = 0; i < hashed.size();) {
          bucket.clear();
          size_t j = i;
          for (; j < hashed.size() && hashed[j].first == hashed[i].first; ++j)
            bucket.push_back(hashed[j].second);
          place(bucket);
          i = j;
        }
      }
      for (ClassState& p : parts) {
        if (p.members.size() == 1) {
          flag(p.members[0], kDistinct);
          continue;
        }
        // Only bytes that two files still share go into a CRC.
        p.crc = CrcUpdate(p.crc, chunk_of[p.members[0]], chunk);
        next.push_back(std::move(p));
      }
    }
    classes = std::move(next);
    offset += chunk;
    // Classes told apart are independent now: spread them over the readers.
    if (offset < end) {
      while (classes.size() > 1) {
        pool.Push([this, run, offset, split = std::move(classes.back()), &pool]() mutable {
          CompareRun(run, offset, std::move(split), pool);
        });
        classes.pop_back();
      }
    }
  }
  if (classes.empty()) return;
  if (run.job) {
    std::lock_guard lock(run.job->mutex);
    for (ClassState& c : classes)
      run.job->found[run.range].push_back({std::move(c.members), CrcFinish(c.crc)});
    return;
  }
  for (const ClassState& c : classes) {
    for (uint32_t m : c.members) {
      run.members[m]->GroupId = -1 - static_cast<int32_t>(c.members.front());
      run.members[m]->Crc = CrcFinish(c.crc);
    }
  }
}

}  // namespace parvello::engine
