#include "deletion/operation_utility.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/file_delete.h"

namespace parvello::deletion {
namespace {

bool SameAsSearched(const platform::FileStatus& now, const FileIdentity& seen) {
  return now.IsRegular() && now.device == seen.File.device && now.inode == seen.File.inode &&
         now.size == seen.File.size && now.modified == seen.File.modified &&
         now.changed == seen.File.changed;
}

}  // namespace

TFilesOperation::TFilesOperation(platform::Dispatcher& dispatcher, std::string log_path)
    : WorkerThread(dispatcher), log_path_(std::move(log_path)) {}

void TFilesOperation::Execute() {
  const std::size_t count = FilesToDelete.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (CheckPoint()) break;
    DeleteOneFile(i);
  }
  Aborted = Terminated();
}

void TFilesOperation::DeleteOneFile(std::size_t index) {
  const std::string& file_name = FilesToDelete[index];
  std::string reason;
  platform::FileStatus status;
  if (const int error = platform::StatNoFollow(file_name, status)) {
    reason = SystemErrorText(error);
  } else if (index >= FileIdentities.size() || !SameAsSearched(status, FileIdentities[index])) {
    reason = kChangedSinceSearch;
  } else if (const int failed = platform::DeleteFile(file_name)) {
    reason = SystemErrorText(failed);
  }

  const bool deleted = reason.empty();
  if (deleted) {
    ++DeletedCount;
    AppendToLog(file_name, index < FileDetails.size() ? FileDetails[index] : std::string());
  } else {
    Failures.push_back(file_name + "  " + reason);
  }
  Post([this, index, deleted] { DoFileProcessed(index, deleted); });
}

void TFilesOperation::AppendToLog(const std::string& file_name, const std::string& details) const {
  const std::string line = file_name + details + "\r\n";
  const int fd = open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string TFilesOperation::SystemErrorText(int code) { return platform::ErrorText(code); }

void TFilesOperation::DoFileProcessed(std::size_t index, bool deleted) {
  // FilesToDelete is not changed during the run, so the main thread may read it.
  if (OnFileProcessed) OnFileProcessed(*this, FilesToDelete[index], deleted);
}

}  // namespace parvello::deletion
