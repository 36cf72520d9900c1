#include "engine/find_utility.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <span>
#include <utility>

#include "engine/crc32.h"
#include "engine/task_pool.h"
#include "platform/collation.h"
#include "platform/file_reader.h"
#include "platform/folder_listing.h"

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

FileTime FileTimeOfUnixNs(int64_t ns) {
  // FILETIME counts 100-ns ticks from 1601; the Unix epoch is 11644473600 s later.
  constexpr int64_t kEpochTicks = 116444736000000000;
  const int64_t ticks = ns / 100 + kEpochTicks;
  return FileTime::FromTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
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

// Reading budget of one comparison task: a chunk per live member.
constexpr size_t kTaskBuffer = 1 << 20;
constexpr size_t kMinChunk = 4096;
constexpr size_t kMaxChunk = 256 * 1024;
// Files kept open per task; above it each chunk opens and closes its file,
// so a run of thousands of files stays within the descriptor limit.
constexpr size_t kMaxOpenPerTask = 32;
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
  struct Keyed {
    int64_t size;
    std::string key;
    size_t index;
  };
  const platform::Collator& collator = ThreadCollator();
  std::vector<Keyed> keyed(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    keyed[i].size = sort_mode == 2 ? 0 : records[i]->Size;
    collator.AppendSortKey(records[i]->FileName, keyed[i].key);
    keyed[i].index = i;
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.size != b.size) return a.size < b.size;
    if (const int c = a.key.compare(b.key)) return c < 0;
    return a.index > b.index;
  });
  std::vector<size_t> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.index);
  return order;
}

// ---------------------------------------------------------------- TFindUtility

// One folder of the scan: what its listing gave, in listing order.
struct TFindUtility::ScanNode {
  std::string path;  // as listed, with '/'
  std::string name;  // entry name in the parent folder
  std::vector<std::unique_ptr<ScanNode>> children;
  TUpThreadList::Items files;
  std::string keys;                // sort keys of the files' names, back to back
  std::vector<uint32_t> key_ends;  // end of each file's key in `keys`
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

// One run of files of equal size, compared in one or more ranges.
struct TFindUtility::RunJob {
  struct Found {
    std::vector<uint32_t> members;
    uint32_t crc;  // CRC-32 of the range's bytes
  };
  std::vector<TFileItem*> members;  // in list order
  int64_t size = 0;
  uint64_t range_length = 0;
  size_t ranges = 1;
  std::unique_ptr<std::atomic<uint8_t>[]> state;  // MemberState per member
  std::mutex mutex;
  std::vector<std::vector<Found>> found;  // per range: the classes left at its end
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

void TFindUtility::ReportFolder(const std::string& folder) {
  {
    std::lock_guard lock(progress_mutex_);
    current_folder_ = folder;
  }
  folders_.fetch_add(1, std::memory_order_relaxed);
  if (folder_posted_.exchange(true)) return;
  PostLatest(0, [this] {
    folder_posted_.store(false);
    std::string folder_now;
    {
      std::lock_guard lock(progress_mutex_);
      folder_now = current_folder_;
    }
    if (OnScanFolder) OnScanFolder(*this, folder_now);
  });
}

void TFindUtility::ReportPair(const TFileItem& a, const TFileItem& b) {
  if (pair_posted_.load(std::memory_order_relaxed)) {
    // A pair is already on its way; only keep the latest one current.
    std::unique_lock lock(progress_mutex_, std::try_to_lock);
    if (!lock) return;
    compare_path1_.assign(a.Folder).append(a.FileName);
    compare_path2_.assign(b.Folder).append(b.FileName);
    return;
  }
  {
    std::lock_guard lock(progress_mutex_);
    compare_path1_.assign(a.Folder).append(a.FileName);
    compare_path2_.assign(b.Folder).append(b.FileName);
  }
  if (pair_posted_.exchange(true)) return;
  PostLatest(1, [this] {
    pair_posted_.store(false);
    std::string path1, path2;
    {
      std::lock_guard lock(progress_mutex_);
      path1 = compare_path1_;
      path2 = compare_path2_;
    }
    if (OnCompareFiles) OnCompareFiles(*this, path1, path2);
  });
}

void TFindUtility::Execute() {
  std::unique_ptr<ScanNode> root = ListPlaces();
  TUpThreadList::Items ordered = OrderFound(*root);
  root.reset();
  {
    auto files = Files.LockList();
    if (files->empty()) {
      *files = std::move(ordered);
      ordered.clear();
    }
  }
  if (!ordered.empty()) Files.AddAllSorted(std::move(ordered));
  if (!CheckPoint()) FindDuplicates();
  Aborted = Terminated();
}

std::unique_ptr<TFindUtility::ScanNode> TFindUtility::ListPlaces() {
  auto root = std::make_unique<ScanNode>();
  TaskPool pool(ReaderThreadCount());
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
  if (!listing.Open(node.path)) return;
  {
    std::lock_guard lock(context.mutex);
    auto [at, added] = context.folders.try_emplace({listing.Device(), listing.Inode()}, &node);
    if (!added) {
      node.alias = at->second;
      return;
    }
  }
  const platform::Collator& collator = ThreadCollator();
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
      item->Size = entry.size;
      item->LastWriteTime = FileTimeOfUnixNs(entry.modified_ns);
      item->Device = entry.device;
      item->Inode = entry.inode;
      item->ModifiedNs = entry.modified_ns;
      node.files.push_back(std::move(item));
      collator.AppendSortKey(entry.name, node.keys);
      node.key_ends.push_back(static_cast<uint32_t>(node.keys.size()));
    } else {
      continue;
    }
    if (CheckPoint()) {
      stopped = true;
      break;
    }
  }
  listing.Close();
  files_.fetch_add(node.files.size(), std::memory_order_relaxed);
  if (stopped) {
    node.children.clear();
    return;
  }
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
    ScanNode* child = it->get();
    context.pool.Push([this, child, &context] { ScanFolder(*child, context); });
  }
}

TUpThreadList::Items TFindUtility::OrderFound(ScanNode& root) {
  struct Found {
    int64_t size;
    std::string_view key;
    uint32_t seq;  // place in the order of the one described scan
    std::unique_ptr<TFileItem>* slot;
  };
  std::vector<Found> found;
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
    uint32_t key_begin = 0;
    for (size_t i = 0; i < real->files.size(); ++i) {
      TFileItem& item = *real->files[i];
      item.Folder = path;
      const uint32_t key_end = real->key_ends[i];
      found.push_back({item.Size,
                       std::string_view(real->keys).substr(key_begin, key_end - key_begin),
                       static_cast<uint32_t>(found.size()), &real->files[i]});
      key_begin = key_end;
    }
    for (auto it = real->children.rbegin(); it != real->children.rend(); ++it)
      stack.emplace_back(it->get(), path + (*it)->name + '/');
  }

  // A file reached by two paths (hard links) is taken once, at the first.
  {
    std::vector<uint32_t> by_identity(found.size());
    for (uint32_t i = 0; i < by_identity.size(); ++i) by_identity[i] = i;
    auto identity = [&](uint32_t i) {
      const TFileItem& item = **found[i].slot;
      return std::pair(item.Device, item.Inode);
    };
    std::sort(by_identity.begin(), by_identity.end(), [&](uint32_t a, uint32_t b) {
      const auto ia = identity(a), ib = identity(b);
      return ia != ib ? ia < ib : a < b;
    });
    std::vector<bool> again(found.size(), false);
    bool dropped = false;
    for (size_t i = 1; i < by_identity.size(); ++i) {
      if (identity(by_identity[i]) == identity(by_identity[i - 1])) {
        again[by_identity[i]] = true;
        dropped = true;
      }
    }
    if (dropped) {
      size_t kept = 0;
      for (size_t i = 0; i < found.size(); ++i)
        if (!again[i]) found[kept++] = found[i];
      found.resize(kept);
    }
  }

  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.size != b.size) return a.size < b.size;
    if (const int c = a.key.compare(b.key)) return c < 0;
    return a.seq > b.seq;  // among equal keys the record inserted last stands first
  });
  TUpThreadList::Items items;
  items.reserve(found.size());
  for (Found& f : found) items.push_back(std::move(*f.slot));
  return items;
}

void TFindUtility::FindDuplicates() {
  std::vector<TFileItem*> list;
  {
    // The records stay where they are; the main thread reads Files only
    // after the run, so the comparison needs no lock (and a hold at a check
    // point never keeps one).
    auto files = Files.LockList();
    list.reserve(files->size());
    for (auto& item : *files) list.push_back(item.get());
  }
  std::vector<std::unique_ptr<RunJob>> jobs;
  const size_t readers = ReaderThreadCount();
  for (size_t begin = 0; begin < list.size();) {
    size_t end = begin + 1;
    while (end < list.size() && list[end]->Size == list[begin]->Size) ++end;
    if (end - begin >= 2) {
      auto job = std::make_unique<RunJob>();
      job->members.assign(list.begin() + begin, list.begin() + end);
      job->size = list[begin]->Size;
      const uint64_t size = static_cast<uint64_t>(job->size);
      job->range_length = std::max<uint64_t>(kMinRange, (size / (2 * readers) + 0xFFFFF) & ~0xFFFFFull);
      job->ranges = size == 0 ? 1 : (size + job->range_length - 1) / job->range_length;
      job->state = std::make_unique<std::atomic<uint8_t>[]>(job->members.size());
      job->found.resize(job->ranges);
      jobs.push_back(std::move(job));
    }
    begin = end;
  }

  TaskPool pool(readers);
  // Last pushed runs first: the largest files start first, which balances
  // the readers best.
  for (auto& job : jobs) {
    ClassState all;
    all.members.resize(job->members.size());
    for (uint32_t i = 0; i < all.members.size(); ++i) all.members[i] = i;
    for (size_t range = 0; range < job->ranges; ++range) {
      RunJob* run = job.get();
      pool.Push([this, run, range, part = all, &pool]() mutable {
        CompareRun(*run, range, run->range_length * range, std::move(part), pool);
      });
    }
  }
  pool.Run();
  if (Terminated()) return;

  // Groups in the order the pairwise search finds them: by ascending size,
  // then by the list position of their first member (the pivot).
  int32_t next_group = 1;
  for (auto& job : jobs) {
    struct Group {
      std::vector<uint32_t> members;
      uint32_t crc;
    };
    std::vector<Group> groups;
    auto live = [&](uint32_t m) { return job->state[m].load() == kLive; };
    if (job->ranges == 1) {
      for (auto& f : job->found[0]) {
        std::erase_if(f.members, [&](uint32_t m) { return !live(m); });
        if (f.members.size() >= 2) groups.push_back({std::move(f.members), f.crc});
      }
    } else {
      // A file's class in every range; equal classes in all ranges: equal files.
      const size_t n = job->members.size();
      constexpr uint32_t kNone = UINT32_MAX;
      std::vector<uint32_t> ids(n * job->ranges, kNone);
      for (size_t r = 0; r < job->ranges; ++r)
        for (uint32_t c = 0; c < job->found[r].size(); ++c)
          for (uint32_t m : job->found[r][c].members) ids[m * job->ranges + r] = c;
      std::vector<uint32_t> order;
      for (uint32_t m = 0; m < n; ++m) {
        const auto first = ids.begin() + m * job->ranges;
        if (live(m) && std::find(first, first + job->ranges, kNone) == first + job->ranges)
          order.push_back(m);
      }
      auto tuple_of = [&](uint32_t m) {
        return std::span<const uint32_t>(ids.data() + m * job->ranges, job->ranges);
      };
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::ranges::lexicographical_compare(tuple_of(a), tuple_of(b));
      });
      for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && std::ranges::equal(tuple_of(order[j]), tuple_of(order[i]))) ++j;
        if (j - i >= 2) {
          Group g{{order.begin() + i, order.begin() + j}, 0};
          std::sort(g.members.begin(), g.members.end());
          const auto t = tuple_of(g.members[0]);
          g.crc = job->found[0][t[0]].crc;
          for (size_t r = 1; r < job->ranges; ++r) {
            const uint64_t length = std::min<uint64_t>(
                job->range_length, static_cast<uint64_t>(job->size) - r * job->range_length);
            g.crc = CrcCombine(g.crc, job->found[r][t[r]].crc, length);
          }
          groups.push_back(std::move(g));
        }
        i = j;
      }
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.members[0] < b.members[0]; });
    for (const Group& g : groups) {
      for (uint32_t m : g.members) {
        job->members[m]->GroupId = next_group;
        job->members[m]->Crc = g.crc;
      }
      ++next_group;
    }
  }
}

void TFindUtility::CompareRun(RunJob& job, size_t range, uint64_t offset, ClassState part,
                              TaskPool& pool) {
  const uint64_t end =
      std::min<uint64_t>(static_cast<uint64_t>(job.size), job.range_length * (range + 1));
  auto flag = [&](uint32_t m, MemberState s) { job.state[m].store(s, std::memory_order_relaxed); };
  auto live = [&](uint32_t m) { return job.state[m].load(std::memory_order_relaxed) == kLive; };
  std::vector<ClassState> classes;
  classes.push_back(std::move(part));
  std::vector<platform::FileReader> open_files;  // by member, while few are live
  std::vector<char> buffer;
  std::vector<const char*> chunk_of(job.members.size(), nullptr);

  if (job.size == 0) {
    // Nothing to compare, but a file that cannot be opened is in no group.
    for (uint32_t m : classes[0].members) {
      platform::FileReader file;
      if (!file.Open(job.members[m]->FullPath())) flag(m, kBad);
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
    size_t chunk = std::clamp(kTaskBuffer / live_count, kMinChunk, kMaxChunk) & ~(kMinChunk - 1);
    chunk = static_cast<size_t>(std::min<uint64_t>(chunk, end - offset));
    const bool keep_open = live_count <= kMaxOpenPerTask;
    if (keep_open && open_files.empty()) open_files.resize(job.members.size());
    buffer.resize(live_count * chunk);
    size_t slot = 0;
    for (const ClassState& c : classes) {
      ReportPair(*job.members[c.members[0]], *job.members[c.members[1]]);
      for (uint32_t m : c.members) {
        platform::FileReader once;
        platform::FileReader& file = keep_open ? open_files[m] : once;
        if (!file.IsOpen() && !file.Open(job.members[m]->FullPath())) {
          flag(m, kBad);
          continue;
        }
        char* into = buffer.data() + slot++ * chunk;
        // A read that delivers fewer bytes than the listing promised (a file
        // shortened since) is a difference, not a match over what was read.
        if (file.ReadAt(into, chunk, static_cast<int64_t>(offset)) != static_cast<int64_t>(chunk)) {
          flag(m, kBad);
          continue;
        }
        chunk_of[m] = into;
      }
    }
    bytes_compared_.fetch_add(slot * chunk, std::memory_order_relaxed);

    // Partition every class by the content of this chunk.
    std::vector<ClassState> next;
    for (ClassState& c : classes) {
      std::erase_if(c.members, [&](uint32_t m) { return !live(m); });
      std::vector<ClassState> parts;
      auto place = [&](const std::vector<uint32_t>& members) {
        const size_t first_part = parts.size();
        for (uint32_t m : members) {
          auto same = std::find_if(parts.begin() + first_part, parts.end(), [&](const ClassState& p) {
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
        std::sort(parts.begin(), parts.end(), [](const ClassState& a, const ClassState& b) {
          return a.members[0] < b.members[0];
        });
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
        pool.Push([this, &job, range, offset, split = std::move(classes.back()), &pool]() mutable {
          CompareRun(job, range, offset, std::move(split), pool);
        });
        classes.pop_back();
      }
    }
  }
  if (classes.empty()) return;
  std::lock_guard lock(job.mutex);
  for (ClassState& c : classes) job.found[range].push_back({std::move(c.members), CrcFinish(c.crc)});
}

}  // namespace parvello::engine
