// Search results made by hand for the window tests: files added group by
// group, in the order the results list shows them.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>

#include "engine/search_result.h"

namespace parvello::testing {

class ResultBuilder {
 public:
  // Starts the next group.
  ResultBuilder& Group() {
    result_.display.StartGroup();
    return *this;
  }
  // Adds a file to the group started last; its folder is stored once.
  engine::FileRecord& Add(const std::string& folder, const std::string& name,
                          platform::FolderIdentity folder_identity = {}) {
    auto [at, added] = folder_index_.try_emplace(folder, result_.folders.size());
    if (added) result_.folders.push_back({folder, folder_identity});
    result_.display.Add(static_cast<uint32_t>(result_.files.size()));
    engine::FileRecord& file = result_.files.emplace_back();
    file.folder = static_cast<uint32_t>(at->second);
    file.name = name;
    file.group = static_cast<int32_t>(result_.display.GroupCount());
    return file;
  }
  // Adds the file at `path` as it is now: what the search would have seen of
  // it and of its folder.
  engine::FileRecord& AddFile(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    struct stat file_status = {};
    struct stat folder_status = {};
    lstat(path.c_str(), &file_status);
    stat(folder.c_str(), &folder_status);
    engine::FileRecord& file =
        Add(folder, path.substr(folder.size()), {folder_status.st_dev, folder_status.st_ino});
    file.SetIdentity(platform::IdentityOf(file_status));
    return file;
  }
  const engine::SearchResult& Result() const { return result_; }

 private:
  engine::SearchResult result_;
  std::map<std::string, size_t> folder_index_;
};

}  // namespace parvello::testing
