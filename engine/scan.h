// Listing the places: every folder below them, on the reader pool, each
// folder's entries in the order the file system gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/search_request.h"
#include "engine/search_result.h"
#include "engine/task_pool.h"
#include "platform/safe_open.h"

namespace parvello::engine {

// The files the listing found, folder after folder as their listings end,
// in large chunks. Moved on a chunk at a time, a chunk's pages go back as
// one: a block of records per folder would leave pages half used by the
// folders listed around it, and a large result would be held twice.
class FileStore {
 public:
  static constexpr uint32_t kNoFolder = UINT32_MAX;

  // Moves `files` in, one after another; returns the place of the first.
  uint32_t Append(std::vector<FileRecord>& files);
  size_t size() const { return size_; }
  // Not while files are appended.
  FileRecord& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  // Moves the records, in store order, to the end of `to`, leaving out those
  // whose folder is kNoFolder; each chunk is freed once moved, calling
  // freed() after it. kept(i) is called for each record moved, with its
  // place in the store.
  template <typename Kept, typename Freed>
  void MoveTo(std::vector<FileRecord>& to, Kept&& kept, Freed&& freed) {
    size_t i = 0;
    for (std::vector<FileRecord>& chunk : chunks_) {
      for (FileRecord& file : chunk) {
        if (file.folder != kNoFolder) {
          kept(i);
          to.push_back(std::move(file));
        }
        ++i;
      }
      std::vector<FileRecord>().swap(chunk);
      freed();
    }
    chunks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kChunk = 1 << 14;
  std::mutex mutex_;
  std::vector<std::vector<FileRecord>> chunks_;
  size_t size_ = 0;
};

// One folder as its listing gave it.
struct ScanNode {
  std::string path;                                 // as listed, with '/'
  std::string name;                                 // entry name in the parent folder
  std::vector<std::unique_ptr<ScanNode>> children;  // subfolders, in listing order
  // Its files, in listing order: ranges of places in the store (one unless
  // the folder is large, or other folders were appended meanwhile).
  std::vector<std::pair<uint32_t, uint32_t>> files;  // first, count
  size_t file_count = 0;
  // The parent folder, open until this folder is opened from it: a link
  // swapped in for this folder since the parent was listed is not followed.
  std::shared_ptr<platform::UniqueFd> parent;
  // This folder, kept open for reading its files, within a budget of
  // descriptors; else empty.
  std::shared_ptr<platform::UniqueFd> folder;
  platform::FolderIdentity identity;
  ScanNode* alias = nullptr;  // the node that lists the same folder
  bool taken = false;         // put in scan order already
};

// Per folder of a search result: the folder, open for reading its files,
// or empty where the descriptors kept open would have run over a budget
// (its files are then opened by path).
using OpenFolders = std::vector<platform::UniqueFd>;

// The places, in the order of the request, and the files found below them.
struct ScanTree {
  std::vector<std::unique_ptr<ScanNode>> places;
  std::unique_ptr<FileStore> files = std::make_unique<FileStore>();
};

// Failures collected from several threads.
class FailureList {
 public:
  void Add(std::string path, int error);
  // Sorted by path, each path once (a file may fail in several tasks).
  std::vector<SearchFailure> Take();

 private:
  std::mutex mutex_;
  std::vector<SearchFailure> failures_;
};

// Lists every place and the folders below it. Symbolic links, sockets,
// FIFOs and devices are passed over; a folder reached again (the same place
// twice, overlapping places, a bind mount) is listed once, the other nodes
// becoming its aliases. The request's exclusions and size limits are
// applied as the entries are met. A stop seen while a folder is listed ends the
// listing after the entry it is on, and enters none of its subfolders.
ScanTree ListPlaces(const SearchRequest& request, TaskPool& pool, SearchProgress& progress,
                    const StopToken& stop, FailureList& failures);

}  // namespace parvello::engine
