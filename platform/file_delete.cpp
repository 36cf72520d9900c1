#include "platform/file_delete.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace parvello::platform {
namespace {

std::function<int(const std::string&)>& UnlinkOverride() {
  static std::function<int(const std::string&)> fn;
  return fn;
}

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  return false;
}

}  // namespace

bool FileStatus::IsRegular() const { return S_ISREG(mode); }
bool FileStatus::IsSymlink() const { return S_ISLNK(mode); }

int StatNoFollow(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.size = st.st_size;
  status.modified = StatTimeOf(st.st_mtim);
  status.changed = StatTimeOf(st.st_ctim);
  status.mode = st.st_mode;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  return 0;
}

bool MayWrite(const FileStatus& status) {
  const uid_t user = geteuid();
  if (user == 0) return (status.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (status.owner == user) return (status.mode & S_IWUSR) != 0;
  if (InGroup(status.group)) return (status.mode & S_IWGRP) != 0;
  return (status.mode & S_IWOTH) != 0;
}

int DeleteFile(const std::string& path) {
  FileStatus status;
  if (const int error = StatNoFollow(path, status)) return error;
  // A link carries no permission bits of its own: it is deleted like Windows deletes one.
  if (!status.IsSymlink() && !MayWrite(status)) return EACCES;
  if (const auto& fn = UnlinkOverride()) return fn(path);
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

void SetUnlinkForTesting(std::function<int(const std::string& path)> unlink_fn) {
  UnlinkOverride() = std::move(unlink_fn);
}

}  // namespace parvello::platform
