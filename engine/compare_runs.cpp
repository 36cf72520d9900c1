#include "engine/compare_runs.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "engine/crc32.h"
#include "platform/file_reader.h"

namespace parvello::engine {
namespace {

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
// A class of more files than are kept open that has matched over this many
// bytes, with at least kStreamRest left to read, is read as streams: each
// file once, sequentially, in large blocks (and once more to confirm).
// Smaller files gain nothing from it: they stay in lock step.
constexpr uint64_t kStreamFrom = 4096;
constexpr uint64_t kStreamRest = 256 * 1024;
constexpr size_t kStreamBlock = 1 << 20;
// Files kept open per task; above it each chunk opens and closes its file,
// so a run of thousands of files stays within the descriptor limit.
constexpr size_t kMaxOpenPerTask = 32;
// From this many files on, one chunk of each is read on all readers.
constexpr size_t kParallelReadFrom = 256;
// Files larger than this are compared in ranges on several readers at once.
constexpr uint64_t kMinRange = 16ull << 20;

}  // namespace

// The comparison of one search: the runs of equal size and the classes of
// files not yet told apart within them, as tasks on the reader pool.
class RunComparer {
 public:
  RunComparer(SearchResult& result, TaskPool& pool, SearchProgress& progress, const StopToken& stop,
              FailureList& failures, std::vector<uint32_t>& classes)
      : result_(result),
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
    std::unique_ptr<std::atomic<uint8_t>[]> state;  // MemberState per member
    std::mutex mutex;
    std::vector<std::vector<Found>> found;  // per range: the classes left at its end
  };

  // What one comparison task works on: a run of equal size, or one range of it.
  struct Comparison {
    FileRecord* members = nullptr;  // the run, in list order
    uint32_t first = 0;             // the run's first file in the list
    uint32_t count = 0;
    int64_t size = 0;
    uint64_t end = 0;                       // end of the range compared
    std::atomic<uint8_t>* state = nullptr;  // shared by the ranges of a run; else the task's own
    RunJob* job = nullptr;                  // set when the run is compared in ranges
    size_t range = 0;
    std::atomic<bool>* cut = nullptr;  // set when a stop left part of the run undone
  };

  void CompareRun(const Comparison& run, uint64_t offset, ClassState part);
  void MergeRanges(RunJob& job, uint32_t first_file, uint32_t count);
  // Finishes class `c` of `run` from `offset` on: every member read once as
  // a stream with the CRC of each block, the class split by that sequence
  // (which gives the CRC of the whole too), then each part confirmed byte
  // for byte against its first member.
  void StreamClass(const Comparison& run, uint64_t offset, const ClassState& c,
                   std::atomic<uint8_t>* state);
  // Groups the members of `part` that equal its first member byte for byte
  // from `offset` on, and goes on with those that do not, until none is left.
  // `crc`: the CRC-32 of the content of every member of the part.
  void ConfirmPart(const Comparison& run, uint64_t offset, uint32_t crc, std::vector<uint32_t> part,
                   std::atomic<uint8_t>* state);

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
    if (!file.IsOpen() && !file.Open(result_.FullPath(run.members[m]), seen)) return false;
    for (uint64_t at = offset; at < run.end; at += kStreamBlock) {
      if (stop_.StopRequested()) return false;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kStreamBlock, run.end - at));
      if (file.ReadAt(block, n, static_cast<int64_t>(at)) != static_cast<int64_t>(n)) return false;
      if (!each(at, n)) return false;
    }
    return file.StillAsListed(seen);
  }

  SearchResult& result_;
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
        run.job->state = std::make_unique<std::atomic<uint8_t>[]>(run.count);
        run.job->found.resize(run.job->ranges);
      }
      runs.push_back(std::move(run));
    }
    begin = end;
  }
  progress_.bytes_to_compare.store(to_compare, std::memory_order_relaxed);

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
    ClassState all;
    all.members.resize(run.count);
    for (uint32_t i = 0; i < run.count; ++i) all.members[i] = i;
    if (!run.job) {
      c.end = static_cast<uint64_t>(c.size);
      CompareRun(c, 0, std::move(all));
      return;
    }
    c.job = run.job.get();
    c.state = c.job->state.get();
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
      MergeRanges(*run.job, run.begin, run.count);
    }
  }
}

void RunComparer::MergeRanges(RunJob& job, uint32_t first_file, uint32_t count) {
  FileRecord* members = result_.files.data() + first_file;
  constexpr uint32_t kNone = UINT32_MAX;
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
    if (job.state[m].load() != kLive || std::find(t.begin(), t.end(), kNone) != t.end()) continue;
    // Checked once every range has been read: a change while another range
    // was read shows in the times.
    platform::FileReader file;
    const platform::FileIdentity seen = members[m].Identity();
    if (!file.Open(result_.FullPath(members[m]), seen) || !file.StillAsListed(seen)) {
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
  auto path_of = [&](uint32_t m) { return result_.FullPath(run.members[m]); };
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
    NoteUnreadable(run.members[m], file);
  };
  if (run.size == 0) {
    for (uint32_t m : classes[0].members) {
      platform::FileReader file;
      if (!file.Open(path_of(m), run.members[m].Identity()) ||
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
    // chunk: once it has matched over its start, it is read as streams.
    if (!run.job && classes.size() == 1 && live_count > kMaxOpenPerTask && offset >= kStreamFrom &&
        end - offset >= kStreamRest) {
      StreamClass(run, offset, classes[0], state);
      return;
    }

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
      progress_.Comparing(result_, run.first + c.members[0], run.first + c.members[1]);
      reading.insert(reading.end(), c.members.begin(), c.members.end());
    }
    // The last chunk of a run compared whole: each file is checked right
    // after it, on the descriptor it was read through.
    const bool last = !run.job && offset + chunk == end;
    auto read = [&](size_t slot) {
      const uint32_t m = reading[slot];
      platform::FileReader once;
      platform::FileReader& file = keep_open ? open_files[m] : once;
      const platform::FileIdentity seen = run.members[m].Identity();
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
    for (ClassState& c : classes) {
      std::erase_if(c.members, [&](uint32_t m) { return !live(m); });
      std::vector<ClassState> parts;
      auto place = [&](const std::vector<uint32_t>& members) {
        const size_t first_part = parts.size();
        for (uint32_t m : members) {
          auto same = std::find_if(
              parts.begin() + static_cast<long>(first_part), parts.end(), [&](const ClassState& p) {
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

void RunComparer::StreamClass(const Comparison& run, uint64_t offset, const ClassState& c,
                              std::atomic<uint8_t>* state) {
  const std::vector<uint32_t>& members = c.members;
  const uint64_t end = run.end;
  const size_t blocks = (end - offset + kStreamBlock - 1) / kStreamBlock;
  std::vector<uint32_t> digests(members.size() * blocks);  // the blocks' CRCs
  progress_.Comparing(result_, run.first + members[0], run.first + members[1]);
  pool_.ParallelFor(members.size(), [&](size_t k) {
    const uint32_t m = members[k];
    thread_local std::unique_ptr<char[]> block;
    if (!block) block = std::make_unique_for_overwrite<char[]>(kStreamBlock);
    platform::FileReader file;
    uint32_t* crc = digests.data() + k * blocks;
    if (!ReadStream(run, m, offset, file, block.get(), [&](uint64_t, size_t n) {
          *crc++ = CrcFinish(CrcUpdate(kCrcStart, block.get(), n));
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
  std::vector<size_t> order;
  for (size_t k = 0; k < members.size(); ++k)
    if (state[members[k]].load(std::memory_order_relaxed) == kLive) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::ranges::lexicographical_compare(sequence(a), sequence(b));
  });
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && std::ranges::equal(sequence(order[j]), sequence(order[i]))) ++j;
    std::vector<uint32_t> part;
    for (size_t k = i; k < j; ++k) part.push_back(members[order[k]]);
    std::sort(part.begin(), part.end());
    if (part.size() == 1) {
      state[part[0]].store(kDistinct, std::memory_order_relaxed);
    } else {
      // Equal block CRCs give one CRC of the whole content, whichever
      // members of the part turn out equal.
      uint32_t crc = CrcFinish(c.crc);
      for (size_t b = 0; b < blocks; ++b)
        crc = CrcCombine(crc, sequence(order[i])[b],
                         std::min<uint64_t>(kStreamBlock, end - offset - b * kStreamBlock));
      ConfirmPart(run, offset, crc, std::move(part), state);
    }
    i = j;
  }
}

void RunComparer::ConfirmPart(const Comparison& run, uint64_t offset, uint32_t crc,
                              std::vector<uint32_t> part, std::atomic<uint8_t>* state) {
  while (part.size() >= 2) {
    const uint32_t first = part[0];
    std::vector<uint32_t> rest(part.begin() + 1, part.end());
    part.clear();
    std::vector<uint8_t> same(rest.size(), 0);
    std::atomic<bool> first_changed{false};
    pool_.ParallelFor(rest.size(), [&](size_t i) {
      thread_local std::unique_ptr<char[]> mine, theirs;
      if (!mine) {
        mine = std::make_unique_for_overwrite<char[]>(kStreamBlock);
        theirs = std::make_unique_for_overwrite<char[]>(kStreamBlock);
      }
      platform::FileReader reference;
      if (!reference.Open(result_.FullPath(run.members[first]), run.members[first].Identity())) {
        first_changed.store(true);
        return;
      }
      platform::FileReader file;
      bool differs = false;
      const bool whole =
          ReadStream(run, rest[i], offset, file, mine.get(), [&](uint64_t at, size_t n) {
            if (reference.ReadAt(theirs.get(), n, static_cast<int64_t>(at)) !=
                    static_cast<int64_t>(n) ||
                std::memcmp(mine.get(), theirs.get(), n) != 0) {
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

std::vector<uint32_t> CompareRuns(SearchResult& result, TaskPool& pool, SearchProgress& progress,
                                  const StopToken& stop, FailureList& failures) {
  std::vector<uint32_t> classes(result.files.size(), kNoClass);
  RunComparer(result, pool, progress, stop, failures, classes).CompareAll();
  return classes;
}

}  // namespace parvello::engine
