// The duplicate search: the file records, the sorted file list and the search
// thread that lists the places, orders the files and groups identical ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mdFiltres.h"
#include "platform/file_identity.h"
#include "platform/worker_thread.h"

namespace parvello::engine {

class TaskPool;

// A FILETIME: 100-ns ticks since 1601-01-01 UTC, low half first.
struct FileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  uint64_t Ticks() const { return (uint64_t{dwHighDateTime} << 32) | dwLowDateTime; }
  static FileTime FromTicks(uint64_t ticks) {
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  }
};

// A folder path shared by the records of the folder's files: one copy per
// folder instead of one per file, which is most of a large search's memory.
// It carries the device and inode of the folder as the search listed it, so
// that whoever opens the folder later can tell it was not swapped meanwhile.
// Reads as the std::string it holds; immutable, so safe to read from any thread.
class FolderPath {
 public:
  FolderPath() = default;
  FolderPath(std::string path, platform::FolderIdentity identity = {})
      : shared_(std::make_shared<const Shared>(Shared{std::move(path), identity})) {}
  FolderPath(const char* path) : FolderPath(std::string(path)) {}

  const std::string& str() const { return shared_ ? shared_->path : Empty().path; }
  operator const std::string&() const { return str(); }
  const char* data() const { return str().data(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  char back() const { return str().back(); }
  const platform::FolderIdentity& Identity() const {
    return shared_ ? shared_->identity : Empty().identity;
  }

  friend std::string operator+(const FolderPath& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + name.size());
    return path.append(folder.str()).append(name);
  }
  friend bool operator==(const FolderPath& folder, std::string_view text) {
    return std::string_view(folder.str()) == text;
  }

 private:
  struct Shared {
    std::string path;
    platform::FolderIdentity identity;
  };
  static const Shared& Empty() {
    static const Shared empty;
    return empty;
  }
  std::shared_ptr<const Shared> shared_;
};

// One file found by a search.
struct TFileItem {
  FolderPath Folder;      // full folder path, ends with '/'
  std::string FileName;   // name without folder
  int64_t Size = 0;       // bytes, as the listing reported
  FileTime LastWriteTime; // as the listing reported (UTC)
  uint32_t Crc = 0;       // CRC-32 of the content; meaningful only while GroupId != 0
  int32_t GroupId = 0;    // 0: in no group
  // What the listing saw of the file's identity: lets the search take a file
  // reached twice once, and the deletion refuse a file changed since.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  platform::StatTime Modified;  // st_mtim
  platform::StatTime Changed;   // st_ctim

  std::string FullPath() const { return Folder + FileName; }
  platform::FileIdentity Identity() const { return {Device, Inode, Size, Modified, Changed}; }

  // Records come from blocks of their own, without the general heap's
  // per-allocation overhead and scatter (a search may hold millions of
  // them). Thread-safe. The blocks are kept for later records, not given
  // back to the system.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
};

// A locked, ordered list of owned records.
//   SortMode 1: by Size, then by FileName (collation, case ignored).
//   SortMode 2: by FileName alone.
// Among records of equal key, the one added last stands first.
// Threading: every member locks; LockList() gives direct access under the lock.
class TUpThreadList {
 public:
  using Items = std::vector<std::unique_ptr<TFileItem>>;

  int32_t SortMode = 1;

  // Inserts at the lower bound of the item's key. O(log n) search plus the
  // move of the tail: for building a whole list use AddAllSorted.
  void AddSorted(std::unique_ptr<TFileItem> item);
  // Adds every record, in the order given, with the result AddSorted would
  // give one by one; O((n + m) log(n + m)).
  void AddAllSorted(Items items);

  // Direct access under the (re-entrant) lock, released when the guard goes.
  class Locked {
   public:
    explicit Locked(TUpThreadList& list) : lock_(list.mutex_), items_(list.items_) {}
    Items& operator*() { return items_; }
    Items* operator->() { return &items_; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    Items& items_;
  };
  Locked LockList() { return Locked(*this); }

 private:
  std::recursive_mutex mutex_;
  Items items_;
};

// The order in which AddSorted, called for `records` one by one in the order
// given, would leave them in an empty list of `sort_mode`: indices into
// `records`. O(n log n), with ICU sort keys.
std::vector<size_t> SortedOrder(const std::vector<const TFileItem*>& records, int32_t sort_mode);

// Progress counters of a running search, readable from any thread.
struct SearchProgress {
  uint64_t folders = 0;         // folders entered
  uint64_t files = 0;           // files taken into Files
  uint64_t bytes_compared = 0;  // bytes read by the comparison
};

// A place, folder or file the search could not take in, with the errno:
// a folder path ends with '/'.
struct SearchFailure {
  std::string path;
  int error = 0;
};

// One search, on its own thread. Owner's side, on the main thread: create,
// fill Folders, bind the events, SetFileMask, bind OnTerminate, Resume. When
// the termination event has run, Files holds every file found in size-then-
// name order, grouped records carry GroupId and Crc, and Aborted tells
// whether the run was stopped.
//
// Events run on the main thread. They are coalesced: a handler sees the
// folder being entered and the pair being compared at the time it runs, not
// every one of them, so the worker never waits for the window.
//
// Algorithm: the worker lists the places and the folders below them on a
// pool of readers (one per core, at most 16), then puts the files in the
// order one depth-first scan would have found them, so Files, the groups,
// their numbers and CRCs are those of the one described search. Symbolic
// links, sockets, FIFOs and devices are passed over; a folder or file
// reached twice (overlapping places, hard links) is taken at its first
// path. Files of one size are read in lock step, each only until it is known
// to differ from all others, compared byte for byte; a read that delivers
// less than the listed size is a difference. O(n log n) in the files found,
// plus the bytes read.
//
// Threading: Files is written by the worker only and is to be read after
// the termination event. A Hold() takes effect at the readers' next check
// point, where they hold no lock.
class TFindUtility : public platform::WorkerThread {
 public:
  explicit TFindUtility(platform::Dispatcher& dispatcher);
  ~TFindUtility() override;

  TUpThreadList Files;
  std::vector<std::string> Folders;  // the places, in order; '/' appended when missing

  std::function<void(TFindUtility& sender, const std::string& folder)> OnScanFolder;
  std::function<void(TFindUtility& sender, const std::string& path1, const std::string& path2)>
      OnCompareFiles;

  bool Done = false;     // set by the owner's termination handler
  bool Aborted = false;  // set at the end of Execute: whether a stop was requested
  // What could not be listed or read, in no particular order; written by the
  // worker, to be read after the termination event.
  std::vector<SearchFailure> Unreadable;

  void SetFileMask(const std::string& mask);
  const std::string& MaskText() const { return mask_text_; }

  SearchProgress Progress() const;

 protected:
  void Execute() override;

 private:
  struct ScanNode;
  struct ScanContext;
  struct RunJob;
  struct Comparison;
  struct ClassState;

  // The stages of a search, in the order Execute runs them: list the places
  // (on the reader pool), put what was found in scan order and drop what was
  // reached twice, order by size and name, compare the runs of equal size
  // (on the reader pool) and number the groups.
  std::unique_ptr<ScanNode> ListPlaces(TaskPool& pool);
  void ScanFolder(ScanNode& node, ScanContext& context);
  TUpThreadList::Items OrderFound(ScanNode& root, TaskPool& pool);
  void FindDuplicates(TaskPool& pool);
  void CompareRun(const Comparison& run, uint64_t offset, ClassState part, TaskPool& pool);
  void MergeRanges(RunJob& job, const std::unique_ptr<TFileItem>* members, uint32_t count);

  // Progress for the coalesced events: the latest folder and pair, written
  // by the readers and read by the main thread when the event runs.
  void ReportFolder(const std::string& folder);
  void ReportPair(const TFileItem& a, const TFileItem& b);
  // Whether an event may be posted now, at most one per kEventGapNs.
  static bool TakeEventTurn(std::atomic<int64_t>& next_ns);
  void AddUnreadable(std::string path, int error);

  std::mutex unreadable_mutex_;
  std::mutex progress_mutex_;
  std::string current_folder_;
  std::string compare_path1_;
  std::string compare_path2_;
  std::atomic<int64_t> next_folder_event_ns_{0};
  std::atomic<int64_t> next_pair_event_ns_{0};

  std::string mask_text_;
  MaskList masks_;
  bool has_masks_ = false;
  std::atomic<uint64_t> folders_{0};
  std::atomic<uint64_t> files_{0};
  std::atomic<uint64_t> bytes_compared_{0};
};

// The CRC-32 table (reflected polynomial 0xEDB88320), filled by InitCrcTable.
extern uint32_t CrcTable[256];
void InitCrcTable();

}  // namespace parvello::engine
