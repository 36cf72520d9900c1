#include "engine/scan.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "engine/search_scope.h"
#include "platform/folder_listing.h"
#include "platform/open_files.h"

namespace parvello::engine {
namespace {

// A large folder's files go to the store this many at a time.
constexpr size_t kStoredAtOnce = 2048;

struct ScanContext {
  const SearchRequest& request;
  const SearchScope& scope;
  TaskPool& pool;
  SearchProgress& progress;
  const StopToken& stop;
  FailureList& failures;
  FileStore& store;
  std::mutex mutex;
  std::map<std::pair<uint64_t, uint64_t>, ScanNode*> folders;  // by device and inode
  // Folders kept open for reading their files: up to a quarter of the open
  // file limit, which leaves the rest to the comparison.
  std::atomic<size_t> kept_open{0};
  size_t keep_open_budget;
};

// Fills in what the system says of each file listed, dropping those that
// are no regular file now (symbolic links, sockets, FIFOs and devices are
// passed over, also when they turn out to be one only now), have gone, or
// fall outside the sizes asked for. One system call per file is most of a
// folder's listing: the files of a large folder are looked up on the other
// readers while the listing goes on.
class FileLookup {
 public:
  FileLookup(const platform::FolderListing& listing, ScanContext& context)
      : listing_(listing), context_(context) {}
  FileLookup(const FileLookup&) = delete;
  FileLookup& operator=(const FileLookup&) = delete;
  ~FileLookup() { Finish(); }

  // Begins with `files`, which stay untouched until Finish().
  void Start(std::vector<FileRecord>& files) {
    Finish();
    files_ = &files;
    taken_.assign(files.size(), 0);
    const size_t blocks = (files.size() + kPerTask - 1) / kPerTask;
    loop_ = context_.pool.Start(blocks, describe_);
  }

  // Waits for the files begun with, and leaves in them those taken.
  void Finish() {
    if (!loop_) return;
    TaskPool::Finish(*loop_);
    loop_.reset();
    std::vector<FileRecord>& files = *files_;
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      if (!taken_[i]) continue;
      if (kept != i) files[kept] = std::move(files[i]);
      ++kept;
    }
    files.resize(kept);
  }

 private:
  // Small enough that while one reader looks up the last block of a batch,
  // the others wait little for the next batch to be listed.
  static constexpr size_t kPerTask = 128;

  void Describe(size_t block) {
    std::vector<FileRecord>& files = *files_;
    for (size_t i = block * kPerTask; i < std::min(files.size(), (block + 1) * kPerTask); ++i) {
      FileRecord& file = files[i];
      platform::FolderEntry entry;
      entry.name = file.name;  // zero-terminated, as a listing's name
      if (!listing_.Describe(entry) || entry.kind != platform::EntryKind::kFile ||
          !context_.scope.SizeTaken(entry.identity.size))
        continue;
      file.SetIdentity(entry.identity);
      taken_[i] = 1;
    }
  }

  const platform::FolderListing& listing_;
  ScanContext& context_;
  std::vector<FileRecord>* files_ = nullptr;
  std::vector<uint8_t> taken_;
  const std::function<void(size_t)> describe_ = [this](size_t block) { Describe(block); };
  std::shared_ptr<TaskPool::Loop> loop_;
};

// Moves the files looked up to the store.
void StoreFiles(std::vector<FileRecord>& files, ScanNode& node, ScanContext& context) {
  if (files.empty()) return;
  const uint32_t first = context.store.Append(files);
  if (!node.files.empty() && node.files.back().first + node.files.back().second == first) {
    node.files.back().second += static_cast<uint32_t>(files.size());
  } else {
    node.files.emplace_back(first, static_cast<uint32_t>(files.size()));
  }
  node.file_count += files.size();
  files.clear();
}

void ScanFolder(ScanNode& node, ScanContext& context) {
  if (context.stop.StopRequested()) return;
  context.progress.folders.fetch_add(1, std::memory_order_relaxed);
  context.progress.EnteringFolder(node.path);
  platform::FolderListing listing;
  const bool opened = node.parent ? listing.OpenIn(node.parent->Get(), node.name, node.path)
                                  : listing.Open(node.path);
  node.parent.reset();
  if (!opened) {
    context.failures.Add(node.path, listing.Error());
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
  // Kept by the thread from folder to folder: the files listed last, and
  // those being looked up meanwhile.
  thread_local std::vector<FileRecord> thread_listed, thread_looked_up;
  std::vector<FileRecord>& listed = thread_listed;
  std::vector<FileRecord>& looked_up = thread_looked_up;
  listed.clear();
  looked_up.clear();
  FileLookup lookup(listing, context);
  // The files listed so far go to be looked up; those before, to the store.
  auto look_up = [&] {
    lookup.Finish();
    StoreFiles(looked_up, node, context);
    std::swap(listed, looked_up);
    lookup.Start(looked_up);
  };
  while (listing.Next(entry)) {
    if (entry.kind == platform::EntryKind::kFolder) {
      if (context.scope.NameExcluded(entry.name)) continue;
      auto child = std::make_unique<ScanNode>();
      child->name = entry.name;
      child->path.reserve(node.path.size() + entry.name.size() + 1);
      child->path.append(node.path).append(entry.name).append(1, '/');
      if (context.scope.FolderExcluded(child->path)) continue;
      node.children.push_back(std::move(child));
    } else if (entry.kind == platform::EntryKind::kFile) {
      if (!MatchesAnyMask(entry.name, context.request.mask, true)) continue;
      if (context.scope.NameExcluded(entry.name)) continue;
      listed.emplace_back().name = entry.name;  // looked up with its batch
      if (listed.size() == kStoredAtOnce) look_up();
    } else {
      continue;
    }
    if (context.stop.StopRequested()) {
      stopped = true;
      break;
    }
  }
  look_up();
  lookup.Finish();
  StoreFiles(looked_up, node, context);
  context.progress.files.fetch_add(node.file_count, std::memory_order_relaxed);
  if (stopped) {
    node.children.clear();
    return;
  }
  // Opening a file from its folder's descriptor costs no walk along the
  // path, and follows no link swapped in for a folder on the way.
  const bool keep =
      node.file_count > 0 &&
      context.kept_open.fetch_add(1, std::memory_order_relaxed) < context.keep_open_budget;
  if (keep || !node.children.empty()) {
    auto folder = std::make_shared<platform::UniqueFd>(listing.TakeFolder());
    for (auto& child : node.children) child->parent = folder;
    if (keep) node.folder = std::move(folder);
  }
  listing.Close();
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
    ScanNode* child = it->get();
    context.pool.Push([child, &context] { ScanFolder(*child, context); });
  }
}

}  // namespace

uint32_t FileStore::Append(std::vector<FileRecord>& files) {
  std::lock_guard lock(mutex_);
  const auto first = static_cast<uint32_t>(size_);
  for (FileRecord& file : files) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back().reserve(kChunk);
    file.folder = kNoFolder;  // set when the scan order is taken
    chunks_.back().push_back(std::move(file));
  }
  size_ += files.size();
  return first;
}

void FailureList::Add(std::string path, int error) {
  std::lock_guard lock(mutex_);
  failures_.push_back({std::move(path), error});
}

std::vector<SearchFailure> FailureList::Take() {
  std::lock_guard lock(mutex_);
  std::vector<SearchFailure> failures = std::move(failures_);
  failures_.clear();
  std::sort(failures.begin(), failures.end(),
            [](const SearchFailure& a, const SearchFailure& b) { return a.path < b.path; });
  failures.erase(
      std::unique(failures.begin(), failures.end(),
                  [](const SearchFailure& a, const SearchFailure& b) { return a.path == b.path; }),
      failures.end());
  return failures;
}

ScanTree ListPlaces(const SearchRequest& request, TaskPool& pool, SearchProgress& progress,
                    const StopToken& stop, FailureList& failures) {
  ScanTree tree;
  const SearchScope scope(request);
  ScanContext context{request,
                      scope,
                      pool,
                      progress,
                      stop,
                      failures,
                      *tree.files,
                      {},
                      {},
                      {0},
                      platform::OpenFileLimit() / 4};
  for (const std::string& place : request.places) {
    auto node = std::make_unique<ScanNode>();
    node->path = place;
    if (node->path.empty() || node->path.back() != '/') node->path += '/';
    // Excluding a place is taken as leaving it out.
    if (scope.FolderExcluded(node->path)) continue;
    tree.places.push_back(std::move(node));
  }
  // Last pushed runs first: push in reverse so the places start in order.
  for (auto it = tree.places.rbegin(); it != tree.places.rend(); ++it) {
    ScanNode* node = it->get();
    pool.Push([node, &context] { ScanFolder(*node, context); });
  }
  pool.Run();
  return tree;
}

}  // namespace parvello::engine
