// Listing the places: every folder below them, on the reader pool, each
// folder's entries in the order the file system gives them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/search_request.h"
#include "engine/search_result.h"
#include "engine/task_pool.h"
#include "platform/safe_open.h"

namespace parvello::engine {

// A folder's files in blocks of a bounded size, so that a folder of a
// million files is never held twice over while its array grows.
class FileBlocks {
 public:
  FileRecord& Add() {
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back();
      if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
    }
    ++size_;
    return blocks_.back().emplace_back();
  }
  size_t size() const { return size_; }
  FileRecord& operator[](size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  // Keeps the first `n` records.
  void Truncate(size_t n) {
    while (size_ > n) {
      blocks_.back().pop_back();
      if (blocks_.back().empty()) blocks_.pop_back();
      --size_;
    }
  }
  // Once the folder is listed: its last block holds no room it will not use.
  void Shrink() {
    if (!blocks_.empty()) blocks_.back().shrink_to_fit();
  }
  // Moves every record, in order, to the end of `to`, setting its folder,
  // and frees the blocks.
  void MoveTo(std::vector<FileRecord>& to, uint32_t folder) {
    for (std::vector<FileRecord>& block : blocks_) {
      for (FileRecord& file : block) {
        file.folder = folder;
        to.push_back(std::move(file));
      }
      std::vector<FileRecord>().swap(block);
    }
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kBlock = 4096;
  std::vector<std::vector<FileRecord>> blocks_;
  size_t size_ = 0;
};

// One folder as its listing gave it.
struct ScanNode {
  std::string path;                                 // as listed, with '/'
  std::string name;                                 // entry name in the parent folder
  std::vector<std::unique_ptr<ScanNode>> children;  // subfolders, in listing order
  FileBlocks files;                                 // files that matched the mask, in listing order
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

// The places, in the order of the request.
struct ScanTree {
  std::vector<std::unique_ptr<ScanNode>> places;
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
