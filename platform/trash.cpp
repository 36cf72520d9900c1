#include "platform/trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>

#include "platform/error_text.h"
#include "platform/whole_file.h"

namespace parvello::platform {
namespace {

// A trash file name plus ".NNNN.trashinfo" must stay within NAME_MAX (255).
constexpr std::size_t kLongestBase = 255 - sizeof(".trashinfo") - 6;
constexpr int kMostNames = 10000;

// Opens the folder `name` of `parent`, made 0700 when missing, never through
// a link: the descriptor, or -errno; -EPERM when it is not the user's.
int OpenOwnFolder(int parent, const std::string& name) {
  int fd = OpenAt(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd == -ENOENT) {
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
    fd = OpenAt(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  }
  if (fd < 0) return fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
    close(fd);
    return -EPERM;
  }
  return fd;
}

std::string ReasonOf(int error) {
  if (error == ELOOP || error == ENOTDIR || error == EPERM) return kTrashNotUsable;
  return ErrorText(error);
}

int MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

std::string LocalDateNow() {
  const time_t now = time(nullptr);
  struct tm local;
  char text[32] = "";
  if (localtime_r(&now, &local)) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The name the file gets in the trash, cut at a character's start when long.
std::string TrashBase(std::string_view name) {
  if (name.size() <= kLongestBase) return std::string(name);
  std::size_t cut = kLongestBase;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

// rename without replacing what is at the new name.
int RenameNoReplace(int from_fd, const char* from, int to_fd, const char* to) {
  if (renameat2(from_fd, from, to_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without RENAME_NOREPLACE: look first.
  struct stat st;
  if (fstatat(to_fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from_fd, from, to_fd, to) == 0 ? 0 : errno;
}

// "\040" and the like of a mount point in /proc/self/mountinfo.
std::string Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string octal(field.substr(i + 1, 3));
      text += static_cast<char>(std::strtol(octal.c_str(), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::string MountPointOf(uint64_t device, const std::string& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line, found;
  bool found_on_path = false;
  while (std::getline(mounts, line)) {
    // Fields: id, parent id, major:minor, root, mount point, ...
    std::size_t start = 0;
    for (int field = 0; field < 4 && start != std::string::npos; ++field) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    const std::size_t end = start == std::string::npos ? start : line.find(' ', start);
    if (end == std::string::npos) continue;
    std::string point = Unescaped(std::string_view(line).substr(start, end - start));
    struct stat st;
    if (stat(point.c_str(), &st) != 0 || st.st_dev != device) continue;
    if (point.back() != '/') point += '/';
    // Of several (bind mounts), the longest that the path goes through.
    const bool on_path = path.starts_with(point);
    if (found.empty() || (on_path && (!found_on_path || point.size() > found.size()))) {
      found = point;
      found_on_path = on_path;
    }
  }
  return found;
}

// `path` as an absolute path: one relative to the working folder gets that
// folder in front (a leading "./" dropped).
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string folder(PATH_MAX, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  if (!folder.ends_with('/')) folder += '/';
  return folder + (path.starts_with("./") ? path.substr(2) : path);
}

}  // namespace

TrashLocations SystemTrashLocations() {
  TrashLocations locations;
  locations.top_directory = MountPointOf;
  const char* xdg = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  const auto without_end_slash = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  std::string data_home;
  if (xdg && xdg[0] == '/')
    data_home = without_end_slash(xdg);
  else if (home && home[0] == '/')
    data_home = without_end_slash(home) + "/.local/share";
  else
    return locations;  // no home trash
  locations.home_trash = data_home + "/Trash";
  // The folder may not exist yet: the nearest one up the path tells the file system.
  struct stat st;
  std::string probe = data_home;
  while (stat(probe.c_str(), &st) != 0 && probe.size() > 1)
    probe.resize(std::max<std::size_t>(probe.rfind('/'), 1));
  locations.home_device = st.st_dev;
  return locations;
}

std::string PercentEncoded(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

Trash::Can& Trash::CanFor(uint64_t device, const std::string& path) {
  if (const auto it = cans_.find(device); it != cans_.end()) return it->second;
  Can can;
  if (device == locations_.home_device && !locations_.home_trash.empty()) {
    can = OpenHomeCan();
  } else {
    const std::string top =
        locations_.top_directory ? locations_.top_directory(device, path) : std::string();
    if (top.empty())
      can.reason = kNoTrash;
    else
      can = OpenTopCan(top);
  }
  return cans_.emplace(device, std::move(can)).first->second;
}

void Trash::OpenParts(UniqueFd trash, Can& can) {
  const int files = OpenOwnFolder(trash.Get(), "files");
  const int info = files < 0 ? files : OpenOwnFolder(trash.Get(), "info");
  can.files.Reset(files < 0 ? -1 : files);
  can.info.Reset(info < 0 ? -1 : info);
  if (info < 0) can.reason = ReasonOf(-info);
}

Trash::Can Trash::OpenHomeCan() const {
  Can can;
  const std::string& trash_path = locations_.home_trash;
  const std::string data_home = trash_path.substr(0, trash_path.rfind('/'));
  const std::string trash_name = trash_path.substr(data_home.size() + 1);
  // $XDG_DATA_HOME is the user's own setting: a link there is followed.
  int parent = OpenAt(AT_FDCWD, data_home.empty() ? "/" : data_home, O_RDONLY | O_DIRECTORY);
  if (parent == -ENOENT) {
    if (const int error = MakeFolders(data_home)) {
      can.reason = ErrorText(error);
      return can;
    }
    parent = OpenAt(AT_FDCWD, data_home, O_RDONLY | O_DIRECTORY);
  }
  if (parent < 0) {
    can.reason = ErrorText(-parent);
    return can;
  }
  const UniqueFd parent_fd(parent);
  const int trash = OpenOwnFolder(parent, trash_name);
  if (trash < 0) {
    can.reason = ReasonOf(-trash);
    return can;
  }
  OpenParts(UniqueFd(trash), can);
  return can;
}

Trash::Can Trash::OpenTopCan(const std::string& top) const {
  Can can;
  can.top = top;
  // The top directory is a mount point the system named: no link to swap in.
  const int top_opened = OpenAt(AT_FDCWD, top, O_RDONLY | O_DIRECTORY);
  if (top_opened < 0) {
    can.reason = ErrorText(-top_opened);
    return can;
  }
  UniqueFd top_fd(top_opened);
  const std::string uid = std::to_string(geteuid());
  // $top/.Trash/$uid when $top/.Trash is a sticky folder (not a link) ...
  int trash = -1;
  UniqueFd shared(OpenAt(top_fd.Get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  struct stat st;
  if (shared.IsOpen() && fstat(shared.Get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0)
    trash = OpenOwnFolder(shared.Get(), uid);
  // ... else $top/.Trash-$uid.
  if (trash < 0) trash = OpenOwnFolder(top_fd.Get(), ".Trash-" + uid);
  if (trash < 0) {
    can.reason = ReasonOf(-trash);
    return can;
  }
  OpenParts(UniqueFd(trash), can);
  return can;
}

std::string Trash::MoveToTrash(int folder_fd, const char* name, const std::string& given_path,
                               uint64_t device) {
  // A .trashinfo names the file by its absolute path (or one relative to the
  // top directory): a path relative to the working folder would be put back
  // wherever the file manager happens to run.
  const std::string path = AbsolutePath(given_path);
  Can& can = CanFor(device, path);
  if (!can.reason.empty()) return can.reason;
  // Relative to the top directory where the path goes through it.
  const bool relative = !can.top.empty() && path.starts_with(can.top);
  const std::string text =
      "[Trash Info]\nPath=" + PercentEncoded(relative ? path.substr(can.top.size()) : path) +
      "\nDeletionDate=" + LocalDateNow() + "\n";
  const std::string base = TrashBase(name);
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string trash_name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info_name = trash_name + ".trashinfo";
    const int fd =
        OpenAt(can.info.Get(), info_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd == -EEXIST) continue;
    if (fd < 0) return ErrorText(-fd);
    UniqueFd info(fd);
    int error = WriteAll(fd, text);
    if (const int closed = info.Close(); error == 0) error = closed;
    if (error == 0) error = RenameNoReplace(folder_fd, name, can.files.Get(), trash_name.c_str());
    if (error == 0) return {};
    unlinkat(can.info.Get(), info_name.c_str(), 0);
    if (error == EEXIST) continue;  // files/ holds that name without its .trashinfo
    return error == EXDEV ? kTrashOnOtherDevice : ErrorText(error);
  }
  return ErrorText(EEXIST);
}

}  // namespace parvello::platform
