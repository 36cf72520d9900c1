// Moving files to the trash in the freedesktop.org trash layout that file
// managers share, so that they list them and can put them back: the home
// trash for the file system of $XDG_DATA_HOME, the top directory's trash for
// any other. The trash folders are opened without following a link and
// used only when they are the user's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/safe_open.h"

namespace parvello::platform {

// Where the trashes are.
struct TrashLocations {
  std::string home_trash;    // the home trash folder, "$XDG_DATA_HOME/Trash"
  uint64_t home_device = 0;  // the device of the file system it is on
  // The top directory (with a trailing '/') of the file system `device`
  // that holds `path`, or empty when none is known.
  std::function<std::string(uint64_t device, const std::string& path)> top_directory;
};

// The user's: $XDG_DATA_HOME (else ~/.local/share) for the home trash, the
// mount points of /proc/self/mountinfo for the top directories.
TrashLocations SystemTrashLocations();

// The reasons MoveToTrash gives beside the system's texts.
inline constexpr char kNoTrash[] = "no trash can be used on its file system";
inline constexpr char kTrashNotUsable[] = "its trash folder is a link or not the user's";
inline constexpr char kTrashOnOtherDevice[] = "its trash is on another file system";

// The trash folders of one run, opened once per file system and kept open.
class Trash {
 public:
  explicit Trash(TrashLocations locations) : locations_(std::move(locations)) {}

  // Moves `name` of the open folder `folder_fd` (`path` in full, on
  // `device`) into its trash: its .trashinfo is created first under a name
  // no other has, then the file is renamed into files/ under the same name.
  // Empty once moved, else the reason, and then the file is where it was
  // and no .trashinfo of it is left.
  std::string MoveToTrash(int folder_fd, const char* name, const std::string& path,
                          uint64_t device);

 private:
  struct Can {
    UniqueFd files, info;
    std::string top;     // the top directory; empty for the home trash
    std::string reason;  // why it cannot be used; empty when it can
  };
  Can& CanFor(uint64_t device, const std::string& path);
  Can OpenHomeCan() const;
  Can OpenTopCan(const std::string& top) const;
  // Opens files/ and info/ of the trash folder `trash` into `can`.
  static void OpenParts(UniqueFd trash, Can& can);

  TrashLocations locations_;
  std::map<uint64_t, Can> cans_;  // by device
};

// `path` with every byte but the unreserved characters of a URL and '/'
// written as %XX, as a .trashinfo's Path holds it.
std::string PercentEncoded(std::string_view path);

}  // namespace parvello::platform
