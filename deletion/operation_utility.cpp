#include "deletion/operation_utility.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/error_text.h"
#include "platform/safe_open.h"

namespace parvello::deletion {
namespace {

bool SameAsSearched(const platform::FileStatus& now, const platform::FileIdentity& seen) {
  return now.IsRegular() && now.device == seen.device && now.inode == seen.inode &&
         now.size == seen.size && now.modified == seen.modified && now.changed == seen.changed;
}

// Opens the folder of `path` in `folder`, checked against `seen`, and looks
// at the file there: 0 with `name` (the file's name within `path`) and
// `status` set, or the errno (ESTALE: the path leads to another folder).
int LookAt(platform::SearchedFolder& folder, const std::string& path,
           const platform::FolderIdentity& seen, const char*& name, platform::FileStatus& status) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  if (const int error = folder.Open(std::string_view(path).substr(0, name_at), seen)) return error;
  name = path.c_str() + name_at;
  return folder.Stat(name, status);
}

}  // namespace

uint32_t KeptCopies::StartGroup() {
  starts_.push_back(copies_.size());
  return GroupCount() - 1;
}

void KeptCopies::Add(std::string path, const FileIdentity& identity) {
  copies_.push_back({std::move(path), identity});
}

std::span<const KeptCopies::Copy> KeptCopies::Of(uint32_t group) const {
  const std::size_t end = group + 1 < starts_.size() ? starts_[group + 1] : copies_.size();
  return std::span<const Copy>(copies_).subspan(starts_[group], end - starts_[group]);
}

TFilesOperation::TFilesOperation(platform::Dispatcher& dispatcher, std::string log_path)
    : WorkerThread(dispatcher), log_path_(std::move(log_path)) {}

void TFilesOperation::Execute() {
  kept_next_.assign(Kept.GroupCount(), 0);
  const std::size_t count = FilesToDelete.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (CheckPoint()) break;
    DeleteOneFile(i);
  }
  // An open folder would keep its file system from being unmounted.
  folder_ = {};
  kept_folder_ = {};
  Aborted = Terminated();
}

void TFilesOperation::DeleteOneFile(std::size_t index) {
  const std::string& file_name = FilesToDelete[index];
  const std::string reason = Remove(index);
  const bool deleted = reason.empty();
  if (deleted) {
    ++DeletedCount;
    const std::string log_failure =
        AppendToLog(file_name, index < FileDetails.size() ? FileDetails[index] : std::string());
    if (!log_failure.empty()) Failures.push_back(file_name + "  " + kLogNotWritten + log_failure);
  } else {
    Failures.push_back(file_name + "  " + reason);
  }
  Post([this, index, deleted] { DoFileProcessed(index, deleted); });
}

std::string TFilesOperation::Remove(std::size_t index) {
  if (index >= FileIdentities.size() || index >= FileGroups.size() ||
      FileGroups[index] >= Kept.GroupCount())
    return kChangedSinceSearch;
  const FileIdentity& seen = FileIdentities[index];
  const char* name = nullptr;
  platform::FileStatus status;
  const int error = LookAt(folder_, FilesToDelete[index], seen.Folder, name, status);
  if (error == ESTALE || (error == 0 && !SameAsSearched(status, seen.File)))
    return kChangedSinceSearch;
  if (error) return SystemErrorText(error);
  if (!platform::MayWrite(status)) return SystemErrorText(EACCES);
  if (!KeptCopyIsThere(FileGroups[index])) return kKeptCopyChanged;
  if (const int failed = folder_.Remove(name)) return SystemErrorText(failed);
  return {};
}

bool TFilesOperation::KeptCopyIsThere(uint32_t group) {
  const std::span<const KeptCopies::Copy> copies = Kept.Of(group);
  if (copies.empty()) return true;  // the whole group goes, as the user confirmed
  for (uint32_t& next = kept_next_[group]; next < copies.size(); ++next) {
    const KeptCopies::Copy& copy = copies[next];
    const char* name = nullptr;
    platform::FileStatus status;
    if (LookAt(kept_folder_, copy.Path, copy.Identity.Folder, name, status) == 0 &&
        SameAsSearched(status, copy.Identity.File))
      return true;
  }
  return false;
}

std::string TFilesOperation::AppendToLog(const std::string& file_name,
                                         const std::string& details) const {
  const std::string line = file_name + details + "\r\n";
  // Not through a link (it would append to, or create, its target), and
  // without waiting for a reader should a FIFO stand there.
  const int fd = platform::OpenAt(AT_FDCWD, log_path_,
                                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return SystemErrorText(-fd);
  platform::UniqueFd log(fd);
  struct stat status;
  if (fstat(fd, &status) != 0) return SystemErrorText(errno);
  if (!S_ISREG(status.st_mode)) return kLogNotRegular;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SystemErrorText(n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only here.
  if (close(log.Release()) != 0 && errno != EINTR) return SystemErrorText(errno);
  return {};
}

std::string TFilesOperation::SystemErrorText(int code) { return platform::ErrorText(code); }

void TFilesOperation::DoFileProcessed(std::size_t index, bool deleted) {
  // FilesToDelete is not changed during the run, so the main thread may read it.
  if (OnFileProcessed) OnFileProcessed(*this, FilesToDelete[index], deleted);
}

}  // namespace parvello::deletion
