/*
 * Decides whether a file may be removed and removes it, working through a folder descriptor
 * instead of the full path. Each step builds on the one before: LookAt opens the folder and
 * compares the file's identity, MayRemove adds the permission test, and DeleteIfUnchanged adds the
 * unlink. The SearchedFolder passed in carries the open folder from call to call, so files handled
 * folder by folder need one open per folder.
 */
#include "platform/file_delete.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace parvello::platform {
namespace {

std::function<int(const std::string&)>& UnlinkFault() {
  static std::function<int(const std::string&)> fn;
  return fn;
}

bool InGroup(gid_t group) {
  // Tested apart because getgroups need not list the effective group.
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  return false;
}

void Fill(const struct stat& st, FileStatus& status) {
  status.identity = IdentityOf(st);
  status.mode = st.st_mode;
  status.owner = st.st_uid;
  status.group = st.st_gid;
}

// IsUnchanged, and the name of the file within `path` with its status.
int LookAt(SearchedFolder& folder, const std::string& path, const FolderIdentity& folder_seen,
           const FileIdentity& seen, const char*& name, FileStatus& status) {
  // For "/a/b.txt" this is 3: the folder is "/a/" and the name "b.txt". `name` points into `path`,
  // so `path` must outlive its use.
  const std::size_t name_at = path.rfind('/') + 1;  // 0 without a '/'
  name = path.c_str() + name_at;
  int error = folder.Open(std::string_view(path).substr(0, name_at), folder_seen);
  if (error == 0) error = folder.Stat(name, status);
  if (error == ESTALE) return kFileChanged;  // the path leads to another folder
  if (error != 0) return error;
  // The type is tested too, since a link or folder now bearing the name must not pass.
  return status.IsRegular() && status.identity == seen ? 0 : kFileChanged;
}

}  // namespace

bool FileStatus::IsRegular() const { return S_ISREG(mode); }

int StatNoFollow(const std::string& path, FileStatus& status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  Fill(st, status);
  return 0;
}

bool MayWrite(const FileStatus& status) {
  const uid_t user = geteuid();
  if (user == 0) return (status.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // The first class that fits decides alone, as in the kernel: an owner of a file with mode 0464
  // is refused although the group may write.
  if (status.owner == user) return (status.mode & S_IWUSR) != 0;
  if (InGroup(status.group)) return (status.mode & S_IWGRP) != 0;
  return (status.mode & S_IWOTH) != 0;
}

int SearchedFolder::Open(std::string_view folder, const FolderIdentity& seen) {
  // The path alone is not enough: the same path seen with another identity must be opened and
  // checked again.
  if (fd_.IsOpen() && folder == path_ && seen == identity_) return 0;
  // Cleared before the open, so that a failure leaves no path that a later call could match.
  path_.clear();
  const int fd = OpenSameFolder(std::string(folder), seen);
  fd_.Reset(fd < 0 ? -1 : fd);
  // OpenSameFolder's negative result is an errno with its sign turned.
  if (fd < 0) return -fd;
  path_ = folder;
  identity_ = seen;
  return 0;
}

int SearchedFolder::Stat(const char* name, FileStatus& status) const {
  struct stat st;
  if (fstatat(fd_.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  Fill(st, status);
  return 0;
}

int SearchedFolder::Remove(const char* name) const {
  if (const auto& fault = UnlinkFault())
    if (const int error = fault(path_ + name)) return error;
  // With flags 0 unlinkat does not remove a directory.
  return unlinkat(fd_.Get(), name, 0) == 0 ? 0 : errno;
}

int IsUnchanged(SearchedFolder& folder, const std::string& path, const FolderIdentity& folder_seen,
                const FileIdentity& seen) {
  const char* name = nullptr;
  FileStatus status;
  return LookAt(folder, path, folder_seen, seen, name, status);
}

int MayRemove(SearchedFolder& folder, const std::string& path, const FolderIdentity& folder_seen,
              const FileIdentity& seen, const char*& name, FileStatus& status) {
  // `status` is filled only if the look got as far as Stat; callers should use it only after 0 or
  // EACCES.
  if (const int error = LookAt(folder, path, folder_seen, seen, name, status)) return error;
  return MayWrite(status) ? 0 : EACCES;
}

int DeleteIfUnchanged(SearchedFolder& folder, const std::string& path,
                      const FolderIdentity& folder_seen, const FileIdentity& seen) {
  const char* name = nullptr;
  FileStatus status;
  if (const int error = MayRemove(folder, path, folder_seen, seen, name, status)) return error;
  // The look left the folder open and `name` set, so the removal goes to the very folder that was
  // checked.
  return folder.Remove(name);
}

void SetUnlinkForTesting(std::function<int(const std::string& path)> unlink_fault) {
  UnlinkFault() = std::move(unlink_fault);
}

}  // namespace parvello::platform
