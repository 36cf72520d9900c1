#include "deletion/deletion_job.h"

#include "platform/error_text.h"
#include "platform/whole_file.h"

namespace parvello::deletion {

DeletionJob::DeletionJob(platform::Dispatcher& dispatcher, std::string log_path)
    : WorkerThread(dispatcher), log_path_(std::move(log_path)) {}

void DeletionJob::Execute() {
  kept_next_.assign(Kept.GroupCount(), 0);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (CheckPoint()) break;
    DeleteOneFile(i);
  }
  // An open folder would keep its file system from being unmounted.
  folder_ = {};
  kept_folder_ = {};
  Aborted = Terminated();
}

void DeletionJob::DeleteOneFile(std::size_t index) {
  const DeletionItem& item = Items[index];
  const std::string reason = Remove(item);
  const bool deleted = reason.empty();
  if (deleted) {
    ++DeletedCount;
    const std::string log_failure = AppendToLog(item.Path, item.Details);
    if (!log_failure.empty()) Failures.push_back(item.Path + "  " + kLogNotWritten + log_failure);
  } else {
    Failures.push_back(item.Path + "  " + reason);
  }
  Post([this, index, deleted] { DoFileProcessed(index, deleted); });
}

std::string DeletionJob::Remove(const DeletionItem& item) {
  if (item.Group >= Kept.GroupCount()) return kChangedSinceSearch;
  if (!KeptCopyIsThere(item.Group)) return kKeptCopyChanged;
  const int error =
      platform::DeleteIfUnchanged(folder_, item.Path, item.Seen.Folder, item.Seen.File);
  if (error == platform::kFileChanged) return kChangedSinceSearch;
  return error == 0 ? std::string() : SystemErrorText(error);
}

bool DeletionJob::KeptCopyIsThere(uint32_t group) {
  const std::span<const KeptCopy> copies = Kept.Of(group);
  if (copies.empty()) return true;  // the whole group goes, as the user confirmed
  for (uint32_t& next = kept_next_[group]; next < copies.size(); ++next) {
    const KeptCopy& copy = copies[next];
    const FileIdentity& seen = copy.Identity;
    if (platform::IsUnchanged(kept_folder_, copy.Path, seen.Folder, seen.File) == 0) return true;
  }
  return false;
}

std::string DeletionJob::AppendToLog(const std::string& file_name,
                                         const std::string& details) const {
  const int error = platform::AppendToFile(log_path_, file_name + details + "\r\n");
  if (error == platform::kNotRegularFile) return kLogNotRegular;
  return error == 0 ? std::string() : SystemErrorText(error);
}

std::string DeletionJob::SystemErrorText(int code) { return platform::ErrorText(code); }

void DeletionJob::DoFileProcessed(std::size_t index, bool deleted) {
  // Items is not changed during the run, so the main thread may read it.
  if (OnFileProcessed) OnFileProcessed(*this, Items[index].Path, deleted);
}

}  // namespace parvello::deletion
