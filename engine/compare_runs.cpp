#include "engine/compare_runs.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "engine/crc32.h"
#include "engine/sort_in_parts.h"
#include "platform/file_reader.h"

namespace parvello::engine {
namespace {

// Bucketing of chunks before the byte-for-byte comparison, so that a class of
// k files is split in O(k log k) and not by comparing every pair: their
// CRC, which is the fastest to compute.
uint32_t ChunkHash(const char* p, size_t n) { return CrcUpdate(kCrcStart, p, n); }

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
// A class of more files than are kept open is read as streams, each file
// once, sequentially, in large blocks, once it has matched over a first
// chunk with one block left, or over this many bytes: lock-step rounds
// would reopen every file for every chunk. Files up to kStreamWhole are
// streamed from the start: reading one whole costs about what a first
// chunk and a second open would.
constexpr uint64_t kStreamFrom = 4096;
constexpr uint64_t kStreamWhole = 16 * 1024;
constexpr size_t kStreamBlock = 1 << 20;
// Bytes held of the files of a streamed class read last, per reader (at
// most 16 readers, so 32 MiB in all), and how many files at most: a copy
// read soon after one of them is compared with them at once, not read a
// second time. Copies are mostly read while their twin is on another
// reader, so a few blocks a reader do; each block held is memory the system
// must first hand over, a page fault every 4 KiB (32 MiB held took 8% of
// the time of 3,000 files of 1 MiB on 2 cores). Few readers still hold
// 8 MiB in all: with 4 MiB (four files of 1 MiB, in two shards) a twin read
// a few files later by the other of two readers had often lost its place,
// and one file in nine was read again (1,500 pairs of 1 MiB on 2 cores).
constexpr size_t kHeldBytesPerReader = 2 << 20;
constexpr size_t kHeldBytesAtLeast = 8 << 20;
constexpr size_t kHeldFiles = 8192;
// Files kept open per task; above it each chunk opens and closes its file,
// so a run of thousands of files stays within the descriptor limit.
constexpr size_t kMaxOpenPerTask = 32;
// From this many files on, one chunk of each is read on all readers.
constexpr size_t kParallelReadFrom = 256;
// Files larger than this are compared in ranges on several readers at once.
constexpr uint64_t kMinRange = 16ull << 20;

constexpr uint32_t kNone = UINT32_MAX;

// The first look at each file of a run: this many bytes tell most files
// that differ from all others (in a large class, by their hash).
constexpr size_t kPrefix = 4096;

// A buffer kept by a reader thread from task to task, grown to what is asked
// (not zeroed: every byte used is read into first).
class ThreadBuffer {
 public:
  char* Get(size_t size) {
    if (size > size_) {
      data_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
};

// The content of the files of a class read last, each of one block, within
// a budget: a file read is compared with those of its digest at once. The
// oldest make room for new ones. In shards by digest, so that readers
// seldom wait for each other, with two slots at least in each: one slot
// alone is taken over by the next content of its shard.
class HeldContents {
 public:
  HeldContents(size_t slots, size_t length)
      : shard_count_(std::clamp<size_t>(std::bit_floor(slots / 2), 1, kShards)), length_(length) {
    if (slots == 0) return;
    for (size_t s = 0; s < shard_count_; ++s) {
      shards_[s].slots.resize(std::max<size_t>(1, slots / shard_count_));
      shards_[s].buckets.assign(std::bit_ceil(2 * shards_[s].slots.size()), kNone);
    }
  }

  bool Holds() const { return !shards_[0].slots.empty(); }

  using Bytes = std::shared_ptr<std::vector<char>>;

  // The bytes a block of `size` takes. Blocks pass from reader to reader and
  // are freed on other threads than theirs; glibc keeps freed blocks of each
  // size apart, per thread for the smallest: small blocks of a few sizes
  // only (powers of two) cut the memory 15 readers keep by 3 MB.
  static size_t Capacity(size_t size) {
    return size <= kStreamWhole ? std::bit_ceil(std::max<size_t>(size, 64)) : size;
  }

  static Bytes NewBlock(size_t size) {
    auto block = std::make_shared<std::vector<char>>();
    block->reserve(Capacity(size));
    block->resize(size);
    return block;
  }

  // The member whose held content equals the first bytes of `block` (the
  // class's length, with CRC `digest`); else `k`, whose content is held
  // from now on: `block` is taken for it, and another given in its place.
  uint32_t Match(uint32_t digest, uint32_t k, Bytes& block) {
    const char* bytes = block->data();
    Shard& shard = shards_[digest % shard_count_];
    const size_t bucket = (digest / shard_count_) & (shard.buckets.size() - 1);
    // Kept by the thread, emptied before each return: a block it held on
    // to would be copied for nothing when its slot is taken over.
    thread_local std::vector<Candidate> thread_candidates;
    std::vector<Candidate>& candidates = thread_candidates;
    auto found = [&](uint32_t member) {
      candidates.clear();
      return member;
    };
    {
      std::lock_guard lock(shard.mutex);
      for (uint32_t at = shard.buckets[bucket]; at != kNone; at = shard.slots[at].next) {
        const Slot& slot = shard.slots[at];
        if (slot.digest == digest) candidates.push_back({slot.bytes, slot.k, at, slot.generation});
      }
    }
    // Compared outside the lock: a slot taken over meanwhile gets new bytes,
    // those held here stay.
    for (const Candidate& held : candidates)
      if (std::memcmp(held.bytes->data(), bytes, length_) == 0) return found(held.k);
    std::lock_guard lock(shard.mutex);
    for (uint32_t at = shard.buckets[bucket]; at != kNone; at = shard.slots[at].next) {
      const Slot& slot = shard.slots[at];
      if (slot.digest == digest &&
          std::none_of(candidates.begin(), candidates.end(),
                       [&](const Candidate& c) {
                         return c.slot == at && c.generation == slot.generation;
                       }) &&
          std::memcmp(slot.bytes->data(), bytes, length_) == 0)
        return found(slot.k);
    }
    candidates.clear();
    const uint32_t at = shard.next;
    shard.next = static_cast<uint32_t>((shard.next + 1) % shard.slots.size());
    Slot& slot = shard.slots[at];
    if (slot.bytes) {  // out of its bucket's chain
      uint32_t* link =
          &shard.buckets[(slot.digest / shard_count_) & (shard.buckets.size() - 1)];
      while (*link != at) link = &shard.slots[*link].next;
      *link = slot.next;
    }
    // The block read is held as it is; the bytes it replaces become the
    // reader's, unless a comparison outside the lock still holds them.
    std::swap(slot.bytes, block);
    if (!block || block.use_count() > 1) block = NewBlock(length_);
    slot.digest = digest;
    slot.k = k;
    ++slot.generation;
    slot.next = shard.buckets[bucket];
    shard.buckets[bucket] = at;
    return k;
  }

 private:
  static constexpr size_t kShards = 16;
  struct Slot {
    uint32_t digest = 0;
    uint32_t k = 0;
    uint32_t next = kNone;  // the next slot in its bucket's chain
    uint64_t generation = 0;
    Bytes bytes;
  };
  // A held content found for a digest, and the slot's generation then.
  struct Candidate {
    Bytes bytes;
    uint32_t k;
    uint32_t slot;
    uint64_t generation;
  };
  struct Shard {
    std::mutex mutex;
    std::vector<Slot> slots;
    // The first slot of each chain, by digest: a table that allocates
    // nothing as slots are taken over, one per file read.
    std::vector<uint32_t> buckets;
    uint32_t next = 0;  // the oldest slot
  };
  std::array<Shard, kShards> shards_;
  size_t shard_count_;
  size_t length_;
};

}  // namespace

// The comparison of one search: the runs of equal size and the classes of
// files not yet told apart within them, as tasks on the reader pool.
class RunComparer {
 public:
  RunComparer(SearchResult& result, const OpenFolders& open_folders, TaskPool& pool,
              SearchProgress& progress, const StopToken& stop, FailureList& failures,
              std::vector<uint32_t>& classes)
      : result_(result),
        open_folders_(open_folders),
        pool_(pool),
        progress_(progress),
        stop_(stop),
        failures_(failures),
        classes_(classes) {}

  void CompareAll();

 private:
  // A class of files not yet told apart over one range, and the CRC state of
  // the bytes they share so far.
  struct ClassState {
    std::vector<uint32_t> members;  // positions in the run, ascending
    uint32_t crc = kCrcStart;
    bool prefix_hashed = false;  // its members' first bytes have one hash: streamed at once
  };

  // A run of large files, compared in ranges on several readers at once: what
  // each range found, put together at the end.
  struct RunJob {
    struct Found {
      std::vector<uint32_t> members;
      uint32_t crc;  // CRC-32 of the range's bytes
    };
    uint64_t range_length = 0;
    size_t ranges = 0;
    std::mutex mutex;
    std::vector<std::vector<Found>> found;  // per range: the classes left at its end
  };

  // What one comparison task works on: a run of equal size, or one range of it.
  struct Comparison {
    FileRecord* members = nullptr;  // the run, in list order
    uint32_t first = 0;             // the run's first file in the list
    uint32_t count = 0;
    int64_t size = 0;
    uint64_t end = 0;  // end of the range compared
    // MemberState per member, shared by the tasks of the run: each task
    // touches only the members of its classes, or of its range.
    std::atomic<uint8_t>* state = nullptr;
    RunJob* job = nullptr;  // set when the run is compared in ranges
    size_t range = 0;
    std::atomic<bool>* cut = nullptr;  // set when a stop left part of the run undone
  };

  void CompareRun(const Comparison& run, uint64_t offset, ClassState part);
  void MergeRanges(RunJob& job, uint32_t first_file, uint32_t count,
                   const std::atomic<uint8_t>* state);
  // Finishes class `c` of `run` from `offset` on: every member read once as
  // a stream with the CRC of each block, the class split by that sequence
  // (which gives the CRC of the whole too), then each part confirmed byte
  // for byte against its first member, unless the files of one block were
  // all found equal to one held content as they were read.
  void StreamClass(const Comparison& run, uint64_t offset, const ClassState& c);
  // A class of many files first split by a hash of each file's start:
  // files alone in their hash differ from all others; the rest go on from
  // the start, byte for byte.
  void SiftByPrefix(const Comparison& run, std::vector<uint32_t> members);
  // Groups the members of `part` that equal its first member byte for byte
  // from `offset` on, and goes on with those that do not, until none is left.
  // `crc`: the CRC-32 of the content of every member of the part.
  void ConfirmPart(const Comparison& run, uint64_t offset, uint32_t crc,
                   std::vector<uint32_t> part);

  // Opens `file` from its folder where that is kept open, else by its path.
  bool Open(platform::FileReader& reader, const FileRecord& file,
            platform::FileReader::Check check = platform::FileReader::Check::kNow) const {
    return reader.Open(open_folders_[file.folder].Get(), result_.folders[file.folder].path,
                       file.name, file.Identity(), check);
  }
  // Names a file that could not be opened or read, with the system's
  // reason; one that changed since the listing is only left out.
  void NoteUnreadable(const FileRecord& file, const platform::FileReader& reader) {
    if (reader.Error() != 0 && reader.Error() != ESTALE)
      failures_.Add(result_.FullPath(file), reader.Error());
  }
  // Reads [offset, run.end) of member `m` through `file` (opened here unless
  // it is open) in blocks of kStreamBlock into `block`, calling
  // each(at, length) after every read, then checks that the file is still as
  // listed. False when it cannot be opened or read whole, has changed, when
  // `each` says so, or on a stop.
  template <typename Each>
  bool ReadStream(const Comparison& run, uint32_t m, uint64_t offset, platform::FileReader& file,
                  char* block, Each&& each) {
    const platform::FileIdentity seen = run.members[m].Identity();
    // Read in one block, the file is checked at its end.
    const auto check = run.end - offset <= kStreamBlock ? platform::FileReader::Check::kAtEnd
                                                        : platform::FileReader::Check::kNow;
    if (!file.IsOpen() && !Open(file, run.members[m], check)) return false;
    if (offset >= run.end) return file.StillAsListed(seen);
    for (uint64_t at = offset; at < run.end; at += kStreamBlock) {
      if (stop_.StopRequested()) return false;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kStreamBlock, run.end - at));
      const auto from = static_cast<int64_t>(at);
      if (at + n == run.end ? !file.ReadEnd(block, n, from, seen)
                            : file.ReadAt(block, n, from) != static_cast<int64_t>(n))
        return false;
      if (!each(at, n)) return false;
    }
    return true;
  }

  SearchResult& result_;
  const OpenFolders& open_folders_;
  TaskPool& pool_;
  SearchProgress& progress_;
  const StopToken& stop_;
  FailureList& failures_;
  std::vector<uint32_t>& classes_;
};

void RunComparer::CompareAll() {
  std::vector<FileRecord>& list = result_.files;
  TaskPool& pool = pool_;
  struct Run {
    uint32_t begin, count;
    std::unique_ptr<RunJob> job;
    std::unique_ptr<std::atomic<bool>> cut = std::make_unique<std::atomic<bool>>(false);
  };
  std::vector<Run> runs;
  const size_t readers = ReaderThreadCount();
  uint64_t to_compare = 0;
  for (uint32_t begin = 0; begin < list.size();) {
    uint32_t end = begin + 1;
    while (end < list.size() && list[end].size == list[begin].size) ++end;
    if (end - begin >= 2) {
      Run run{begin, end - begin, nullptr};
      const auto size = static_cast<uint64_t>(list[begin].size);
      to_compare += run.count * size;
      const uint64_t range =
          std::max<uint64_t>(kMinRange, (size / (2 * readers) + 0xFFFFF) & ~0xFFFFFull);
      if (size > range) {
        run.job = std::make_unique<RunJob>();
        run.job->range_length = range;
        run.job->ranges = (size + range - 1) / range;
        run.job->found.resize(run.job->ranges);
      }
      runs.push_back(std::move(run));
    }
    begin = end;
  }
  progress_.bytes_to_compare.store(to_compare, std::memory_order_relaxed);
  // Every file's MemberState, zero (live) to begin with.
  const auto states = std::make_unique<std::atomic<uint8_t>[]>(list.size());

  // Runs of large files first, in ranges on all readers; then each reader
  // takes the next run in list order, which mixes sizes and keeps the
  // buffers in use at once small. Classes told apart within a run go back
  // to the pool.
  std::atomic<size_t> next_run{0};
  auto start = [&](const Run& run) {
    Comparison c;
    c.members = list.data() + run.begin;
    c.count = run.count;
    c.size = list[run.begin].size;
    c.first = run.begin;
    c.cut = run.cut.get();
    c.state = states.get() + run.begin;
    ClassState all;
    all.members.resize(run.count);
    for (uint32_t i = 0; i < run.count; ++i) all.members[i] = i;
    if (!run.job) {
      c.end = static_cast<uint64_t>(c.size);
      CompareRun(c, 0, std::move(all));
      return;
    }
    c.job = run.job.get();
    for (size_t r = 0; r < c.job->ranges; ++r) {
      c.range = r;
      c.end = std::min(static_cast<uint64_t>(c.size), c.job->range_length * (r + 1));
      pool.Push([this, c, part = all]() mutable {
        CompareRun(c, c.job->range_length * c.range, std::move(part));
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

  // A run that a stop left unfinished keeps no class: the groups of the
  // runs finished stay whole and exact.
  for (Run& run : runs) {
    if (run.cut->load(std::memory_order_relaxed)) {
      std::fill_n(classes_.begin() + run.begin, run.count, kNoClass);
    } else if (run.job) {
      // A file's class in every range; equal classes in all ranges, equal files.
      MergeRanges(*run.job, run.begin, run.count, states.get() + run.begin);
    }
  }
}

void RunComparer::MergeRanges(RunJob& job, uint32_t first_file, uint32_t count,
                              const std::atomic<uint8_t>* state) {
  FileRecord* members = result_.files.data() + first_file;
  const size_t ranges = job.ranges;
  std::vector<uint32_t> ids(count * ranges, kNone);
  for (size_t r = 0; r < ranges; ++r)
    for (uint32_t c = 0; c < job.found[r].size(); ++c)
      for (uint32_t m : job.found[r][c].members) ids[m * ranges + r] = c;
  auto tuple_of = [&](uint32_t m) {
    return std::span<const uint32_t>(ids.data() + m * ranges, ranges);
  };
  std::vector<uint32_t> order;
  for (uint32_t m = 0; m < count; ++m) {
    const auto t = tuple_of(m);
    if (state[m].load() != kLive || std::find(t.begin(), t.end(), kNone) != t.end()) continue;
    // Checked once every range has been read: a change while another range
    // was read shows in the times.
    platform::FileReader file;
    if (!Open(file, members[m], platform::FileReader::Check::kAtEnd) ||
        !file.StillAsListed(members[m].Identity())) {
      NoteUnreadable(members[m], file);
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
      const uint64_t size = static_cast<uint64_t>(members[0].size);
      for (size_t r = 1; r < ranges; ++r)
        crc = CrcCombine(crc, job.found[r][t[r]].crc,
                         std::min(job.range_length, size - r * job.range_length));
      const uint32_t first = *std::min_element(order.begin() + i, order.begin() + j);
      for (size_t k = i; k < j; ++k) {
        classes_[first_file + order[k]] = first_file + first;
        members[order[k]].crc = crc;
      }
    }
    i = j;
  }
}

void RunComparer::CompareRun(const Comparison& run, uint64_t offset, ClassState part) {
  TaskPool& pool = pool_;
  const uint64_t end = run.end;
  std::atomic<uint8_t>* state = run.state;
  auto flag = [&](uint32_t m, MemberState s) { state[m].store(s, std::memory_order_relaxed); };
  auto live = [&](uint32_t m) { return state[m].load(std::memory_order_relaxed) == kLive; };
  std::vector<ClassState> classes;
  classes.push_back(std::move(part));
  // The files kept open while few are live, with their members.
  std::vector<std::pair<uint32_t, platform::FileReader>> open_files;
  // Kept by the thread from task to task: one heap shared by all readers
  // would otherwise fill with holes between buffers of ever other sizes.
  thread_local ThreadBuffer thread_buffer;
  thread_local std::vector<uint32_t> thread_reading;
  // Named here, as this thread's: the chunk reads may run on other threads.
  ThreadBuffer& buffer = thread_buffer;
  std::vector<uint32_t>& reading = thread_reading;  // live members, in slot order

  // A file is grouped only if it is still as listed once all of it has been
  // read: changed meanwhile, grown, or with content the listed size hides
  // (files under /proc list as empty), it is a difference.
  auto fail = [&](uint32_t m, const platform::FileReader& file) {
    flag(m, kBad);
    NoteUnreadable(run.members[m], file);
  };
  if (run.size == 0) {
    for (uint32_t m : classes[0].members) {
      platform::FileReader file;
      if (!Open(file, run.members[m], platform::FileReader::Check::kAtEnd) ||
          !file.StillAsListed(run.members[m].Identity()))
        fail(m, file);
    }
  }
  for (;;) {
    // Files found to differ or unreadable by another task leave the classes;
    // a file left alone differs from every other file of the run.
    std::vector<ClassState> kept;
    size_t live_count = 0;
    uint64_t listed = 0;  // members before those left are taken out
    for (ClassState& c : classes) {
      listed += c.members.size();
      std::erase_if(c.members, [&](uint32_t m) { return !live(m); });
      if (c.members.size() == 1) flag(c.members[0], kDistinct);
      if (c.members.size() >= 2) {
        live_count += c.members.size();
        kept.push_back(std::move(c));
      }
    }
    progress_.bytes_done.fetch_add((listed - live_count) * (end - offset),
                                   std::memory_order_relaxed);
    classes = std::move(kept);
    if (classes.empty() || offset >= end) break;
    if (stop_.StopRequested()) {
      run.cut->store(true, std::memory_order_relaxed);
      return;
    }
    // Lock-step rounds would reopen every file of a large class for every
    // chunk, and hold a chunk of each: it is read as streams instead, after
    // a first look at the start of each file unless it is small.
    if (!run.job && classes.size() == 1 && live_count > kMaxOpenPerTask) {
      if (offset == 0 && end > kStreamWhole && !classes[0].prefix_hashed) {
        SiftByPrefix(run, std::move(classes[0].members));
      } else {
        StreamClass(run, offset, classes[0]);
      }
      return;
    }

    // Reading: every live file's next chunk, in lock step.
    const bool keep_open = live_count <= kMaxOpenPerTask;
    size_t budget = run.job ? kRangeTaskBuffer : live_count <= 2 ? kPairTaskBuffer : kTaskBuffer;
    // A file reopened for every chunk pays an open and a close per read:
    // once the files have matched over a first chunk, read more at a time.
    if (!keep_open && offset > 0) budget = kReopenTaskBuffer;
    size_t chunk = std::clamp(budget / live_count, kMinChunk, kMaxChunk) & ~(kMinChunk - 1);
    // Most files of one size but other content differ in their first bytes:
    // a first look at those spares reading the rest of each, at the cost of
    // a second read for the files that go on.
    if (offset == 0 && end > kStreamWhole && !run.job && !classes[0].prefix_hashed)
      chunk = std::min(chunk, kPrefix);
    chunk = static_cast<size_t>(std::min<uint64_t>(chunk, end - offset));
    char* const data = buffer.Get(live_count * chunk);
    auto data_of = [&](size_t slot) { return data + slot * chunk; };
    reading.clear();
    for (const ClassState& c : classes) {
      progress_.Comparing(result_, run.first + c.members[0], run.first + c.members[1]);
      reading.insert(reading.end(), c.members.begin(), c.members.end());
    }
    if (keep_open && open_files.empty())
      for (uint32_t m : reading) open_files.emplace_back(m, platform::FileReader());
    auto open_file = [&](uint32_t m) -> platform::FileReader& {
      return std::find_if(open_files.begin(), open_files.end(),
                          [&](const auto& f) { return f.first == m; })
          ->second;
    };
    // The last chunk of a run compared whole: each file is checked right
    // after it, on the descriptor it was read through.
    const bool last = !run.job && offset + chunk == end;
    auto read = [&](size_t slot) {
      const uint32_t m = reading[slot];
      platform::FileReader once;
      platform::FileReader& file = keep_open ? open_file(m) : once;
      // A file kept open, or opened for its last chunk, is read through this
      // descriptor to its end, or left as differing before: the check at
      // the end covers what was opened.
      if (!file.IsOpen() && !Open(file, run.members[m],
                                  keep_open || last ? platform::FileReader::Check::kAtEnd
                                                    : platform::FileReader::Check::kNow)) {
        fail(m, file);
        return;
      }
      const auto from = static_cast<int64_t>(offset);
      if (last) {
        // A file kept open is checked once it is found equal to another:
        // one found to differ from all needs no check.
        const platform::FileIdentity seen = run.members[m].Identity();
        if (keep_open ? !file.ReadLast(data_of(slot), chunk, from)
                      : !file.ReadEnd(data_of(slot), chunk, from, seen)) {
          if (keep_open) file.Unchanged(seen);  // a file changed is not named unreadable
          fail(m, file);
        }
        return;
      }
      // A read that delivers fewer bytes than the listing promised (a file
      // shortened since) is a difference, not a match over what was read.
      const int64_t got = file.ReadAt(data_of(slot), chunk, from);
      if (got < 0) {
        fail(m, file);
      } else if (got != static_cast<int64_t>(chunk)) {
        flag(m, kBad);
      }
    };
    if (reading.size() >= kParallelReadFrom) {
      // Thousands of files of one size: their first chunks on all readers.
      constexpr size_t kBlock = 64;
      pool.ParallelFor((reading.size() + kBlock - 1) / kBlock, [&](size_t block) {
        for (size_t i = block * kBlock; i < std::min(reading.size(), (block + 1) * kBlock); ++i)
          read(i);
      });
    } else {
      for (size_t i = 0; i < reading.size(); ++i) read(i);
    }
    progress_.bytes_compared.fetch_add(reading.size() * chunk, std::memory_order_relaxed);
    progress_.bytes_done.fetch_add(reading.size() * chunk, std::memory_order_relaxed);

    // Partition every class by the content of this chunk.
    std::vector<ClassState> next;
    std::vector<std::pair<uint32_t, const char*>> in;  // a class's live members and their chunks
    size_t first_slot = 0;
    for (ClassState& c : classes) {
      in.clear();
      for (size_t j = 0; j < c.members.size(); ++j)
        if (live(c.members[j])) in.emplace_back(c.members[j], data_of(first_slot + j));
      first_slot += c.members.size();
      std::vector<ClassState> parts;
      std::vector<const char*> part_chunk;  // each part's first member's chunk
      auto place = [&](auto begin, auto end_of) {
        const size_t first_part = parts.size();
        for (auto it = begin; it != end_of; ++it) {
          const auto [m, bytes] = *it;
          size_t p = first_part;
          while (p < parts.size() && std::memcmp(part_chunk[p], bytes, chunk) != 0) ++p;
          if (p == parts.size()) {
            parts.push_back({{m}, c.crc});
            part_chunk.push_back(bytes);
          } else {
            parts[p].members.push_back(m);
          }
        }
      };
      if (in.size() <= 8) {
        place(in.begin(), in.end());
      } else {
        std::vector<std::tuple<uint32_t, uint32_t, const char*>> hashed;
        hashed.reserve(in.size());
        for (const auto& [m, bytes] : in) hashed.emplace_back(ChunkHash(bytes, chunk), m, bytes);
        std::sort(hashed.begin(), hashed.end());
        std::vector<std::pair<uint32_t, const char*>> bucket;
        for (size_t i = 0; i < hashed.size();) {
          bucket.clear();
          size_t j = i;
          for (; j < hashed.size() && std::get<0>(hashed[j]) == std::get<0>(hashed[i]); ++j)
            bucket.emplace_back(std::get<1>(hashed[j]), std::get<2>(hashed[j]));
          place(bucket.begin(), bucket.end());
          i = j;
        }
      }
      for (size_t p = 0; p < parts.size(); ++p) {
        if (last && keep_open && parts[p].members.size() >= 2) {
          std::erase_if(parts[p].members, [&](uint32_t m) {
            platform::FileReader& file = open_file(m);
            if (file.Unchanged(run.members[m].Identity())) return false;
            fail(m, file);
            return true;
          });
        }
        if (parts[p].members.empty()) continue;
        if (parts[p].members.size() == 1) {
          flag(parts[p].members[0], kDistinct);
          continue;
        }
        // Only bytes that two files still share go into a CRC.
        parts[p].crc = CrcUpdate(parts[p].crc, part_chunk[p], chunk);
        std::sort(parts[p].members.begin(), parts[p].members.end());
        next.push_back(std::move(parts[p]));
      }
    }
    // Members told apart by this chunk need none of their remaining bytes.
    uint64_t still = 0;
    for (const ClassState& c : next) still += c.members.size();
    classes = std::move(next);
    offset += chunk;
    progress_.bytes_done.fetch_add((reading.size() - still) * (end - offset),
                                   std::memory_order_relaxed);
    // Classes told apart are independent now: spread them over the readers.
    if (offset < end) {
      while (classes.size() > 1) {
        pool.Push([this, run, offset, split = std::move(classes.back())]() mutable {
          CompareRun(run, offset, std::move(split));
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
      classes_[run.first + m] = run.first + c.members.front();
      run.members[m].crc = CrcFinish(c.crc);
    }
  }
}

void RunComparer::SiftByPrefix(const Comparison& run, std::vector<uint32_t> members) {
  std::atomic<uint8_t>* state = run.state;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kPrefix, run.end));
  std::vector<std::pair<uint32_t, uint32_t>> hashed(members.size());  // prefix hash, member
  pool_.ParallelFor(members.size(), [&](size_t k) {
    const uint32_t m = members[k];
    thread_local ThreadBuffer prefix;
    char* bytes = prefix.Get(length);
    // Only looked into: the file goes on from the start, checked, or is
    // left as differing.
    platform::FileReader file;
    hashed[k] = {0, m};
    if (!Open(file, run.members[m], platform::FileReader::Check::kAtEnd) ||
        file.ReadAt(bytes, length, 0) != static_cast<int64_t>(length)) {
      state[m].store(kBad, std::memory_order_relaxed);
      NoteUnreadable(run.members[m], file);
      return;
    }
    hashed[k].first = ChunkHash(bytes, length);
  });
  if (stop_.StopRequested()) {
    run.cut->store(true, std::memory_order_relaxed);
    return;
  }
  std::sort(hashed.begin(), hashed.end());
  std::vector<ClassState> parts;
  for (size_t i = 0; i < hashed.size();) {
    size_t j = i;
    ClassState part;
    for (; j < hashed.size() && hashed[j].first == hashed[i].first; ++j)
      if (state[hashed[j].second].load(std::memory_order_relaxed) == kLive)
        part.members.push_back(hashed[j].second);
    if (part.members.size() == 1) {
      state[part.members[0]].store(kDistinct, std::memory_order_relaxed);
      progress_.bytes_done.fetch_add(run.end, std::memory_order_relaxed);
    } else if (part.members.size() >= 2) {
      part.prefix_hashed = true;
      parts.push_back(std::move(part));
    }
    i = j;
  }
  // Each part from the start again, on the readers: the hash only told
  // which files may be equal.
  for (ClassState& part : parts)
    pool_.Push(
        [this, run, split = std::move(part)]() mutable { CompareRun(run, 0, std::move(split)); });
}

void RunComparer::StreamClass(const Comparison& run, uint64_t offset, const ClassState& c) {
  std::atomic<uint8_t>* state = run.state;
  const std::vector<uint32_t>& members = c.members;
  const uint64_t end = run.end;
  const size_t blocks = (end - offset + kStreamBlock - 1) / kStreamBlock;
  std::vector<uint32_t> digests(members.size() * blocks);  // the blocks' CRCs
  // Files of one block: the member whose held content each one equals.
  const size_t length = static_cast<size_t>(end - offset);
  // Four slots a member: the members spread over the shards by digest, and
  // a shard seldom fills; a small class does not pay for a large one's.
  const size_t budget = std::max(kHeldBytesAtLeast, kHeldBytesPerReader * ReaderThreadCount());
  HeldContents held(blocks == 1 ? std::clamp<size_t>(budget / HeldContents::Capacity(length), 1,
                                                     std::min(kHeldFiles, 4 * members.size()))
                                : 0,
                    length);
  std::vector<uint32_t> equal_to(held.Holds() ? members.size() : 0, kNone);
  progress_.Comparing(result_, run.first + members[0], run.first + members[1]);
  pool_.ParallelFor(members.size(), [&](size_t k) {
    const uint32_t m = members[k];
    // Kept by the thread from class to class; handed to the held contents
    // for another when its content is held.
    thread_local HeldContents::Bytes thread_block;
    const size_t need = std::min<size_t>(kStreamBlock, length);
    if (!thread_block || thread_block->size() < need) thread_block = HeldContents::NewBlock(need);
    char* block = thread_block->data();
    platform::FileReader file;
    uint32_t* crc = digests.data() + k * blocks;
    if (!ReadStream(run, m, offset, file, block, [&](uint64_t, size_t n) {
          *crc = CrcFinish(CrcUpdate(kCrcStart, block, n));
          if (held.Holds()) equal_to[k] = held.Match(*crc, static_cast<uint32_t>(k), thread_block);
          ++crc;
          progress_.bytes_compared.fetch_add(n, std::memory_order_relaxed);
          progress_.bytes_done.fetch_add(n, std::memory_order_relaxed);
          return true;
        })) {
      state[m].store(kBad, std::memory_order_relaxed);
      NoteUnreadable(run.members[m], file);
    }
  });
  if (stop_.StopRequested()) {
    run.cut->store(true, std::memory_order_relaxed);
    return;
  }
  auto sequence = [&](size_t k) {
    return std::span<const uint32_t>(digests.data() + k * blocks, blocks);
  };
  // The live members by digest sequence, in member order among equals. Of
  // files of one block, as keys of digest and member: a million of them sort
  // in a fraction of the time.
  std::vector<uint32_t> order;
  for (size_t k = 0; k < members.size(); ++k)
    if (state[members[k]].load(std::memory_order_relaxed) == kLive)
      order.push_back(static_cast<uint32_t>(k));
  if (blocks == 1) {
    std::vector<uint64_t> keyed(order.size());
    for (size_t i = 0; i < order.size(); ++i)
      keyed[i] = uint64_t{digests[order[i]]} << 32 | order[i];
    size_t at = 0;
    SortInParts(keyed, std::less<uint64_t>(), &pool_,
                [&](uint64_t key) { order[at++] = static_cast<uint32_t>(key); });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return std::ranges::lexicographical_compare(sequence(a), sequence(b));
    });
  }
  // The class and CRC of each member grouped here, written to the list in
  // member order at the end: in digest order, every write is a cache miss.
  std::vector<std::pair<uint32_t, uint32_t>> grouped_as(held.Holds() ? members.size() : 0,
                                                        {kNone, 0});
  std::vector<uint32_t> part;
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && std::ranges::equal(sequence(order[j]), sequence(order[i]))) ++j;
    part.clear();
    for (size_t k = i; k < j; ++k) part.push_back(members[order[k]]);  // ascending, as members
    if (part.size() == 1) {
      state[part[0]].store(kDistinct, std::memory_order_relaxed);
    } else {
      // Equal block CRCs give one CRC of the whole content, whichever
      // members of the part turn out equal.
      uint32_t crc = CrcFinish(c.crc);
      for (size_t b = 0; b < blocks; ++b)
        crc = CrcCombine(crc, sequence(order[i])[b],
                         std::min<uint64_t>(kStreamBlock, end - offset - b * kStreamBlock));
      // Every member found equal to one held content: equal byte for byte
      // already. Else (a copy read after its twin's content made room, or
      // two contents of one CRC) the part is compared again.
      const bool one_content =
          held.Holds() && std::all_of(order.begin() + i, order.begin() + j, [&](uint32_t k) {
            return equal_to[k] == equal_to[order[i]];
          });
      if (one_content) {
        for (size_t k = i; k < j; ++k) grouped_as[order[k]] = {run.first + part[0], crc};
      } else {
        ConfirmPart(run, offset, crc, part);
      }
    }
    i = j;
  }
  for (size_t k = 0; k < grouped_as.size(); ++k) {
    if (grouped_as[k].first == kNone) continue;
    classes_[run.first + members[k]] = grouped_as[k].first;
    run.members[members[k]].crc = grouped_as[k].second;
  }
}

void RunComparer::ConfirmPart(const Comparison& run, uint64_t offset, uint32_t crc,
                              std::vector<uint32_t> part) {
  std::atomic<uint8_t>* state = run.state;
  const size_t block = static_cast<size_t>(std::min<uint64_t>(kStreamBlock, run.end - offset));
  while (part.size() >= 2) {
    const uint32_t first = part[0];
    std::vector<uint32_t> rest(part.begin() + 1, part.end());
    part.clear();
    std::vector<uint8_t> same(rest.size(), 0);
    std::atomic<bool> first_changed{false};
    pool_.ParallelFor(rest.size(), [&](size_t i) {
      thread_local ThreadBuffer thread_mine, thread_theirs;
      char* mine = thread_mine.Get(block);
      char* theirs = thread_theirs.Get(block);
      platform::FileReader reference;
      if (!Open(reference, run.members[first])) {
        first_changed.store(true);
        return;
      }
      platform::FileReader file;
      bool differs = false;
      const bool whole = ReadStream(run, rest[i], offset, file, mine, [&](uint64_t at, size_t n) {
        if (reference.ReadAt(theirs, n, static_cast<int64_t>(at)) != static_cast<int64_t>(n) ||
            std::memcmp(mine, theirs, n) != 0) {
          differs = true;
          return false;
        }
        progress_.bytes_compared.fetch_add(2 * n, std::memory_order_relaxed);
        return true;
      });
      if (!reference.StillAsListed(run.members[first].Identity())) {
        first_changed.store(true);
      } else if (whole) {
        same[i] = 1;
      } else if (!differs) {
        state[rest[i]].store(kBad, std::memory_order_relaxed);
      }
    });
    if (stop_.StopRequested()) {
      run.cut->store(true, std::memory_order_relaxed);
      return;
    }
    if (first_changed.load()) {
      // What the others matched is gone from the first: they start again.
      state[first].store(kBad, std::memory_order_relaxed);
      for (uint32_t m : rest)
        if (state[m].load(std::memory_order_relaxed) == kLive) part.push_back(m);
      continue;
    }
    bool grouped = false;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (same[i]) {
        classes_[run.first + rest[i]] = run.first + first;
        run.members[rest[i]].crc = crc;
        grouped = true;
      } else if (state[rest[i]].load(std::memory_order_relaxed) == kLive) {
        part.push_back(rest[i]);  // equal digests, other bytes: may equal another
      }
    }
    if (grouped) {
      classes_[run.first + first] = run.first + first;
      run.members[first].crc = crc;
    } else {
      state[first].store(kDistinct, std::memory_order_relaxed);
    }
  }
  if (part.size() == 1) state[part[0]].store(kDistinct, std::memory_order_relaxed);
}

std::vector<uint32_t> CompareRuns(SearchResult& result, const OpenFolders& open_folders,
                                  TaskPool& pool, SearchProgress& progress, const StopToken& stop,
                                  FailureList& failures) {
  std::vector<uint32_t> classes(result.files.size(), kNoClass);
  RunComparer(result, open_folders, pool, progress, stop, failures, classes).CompareAll();
  return classes;
}

}  // namespace parvello::engine
