/*
 * Removes the listed files one after another on a worker thread, each only after checking that it
 * is still the file the search saw and that a kept copy of its group, if it has one, is unchanged.
 * Execute hands each index to DeleteOneFile; Remove checks, Act trashes, deletes or links, and an
 * empty reason means success. kept_next_ holds for each group the kept copy in use:
 * KeptCopyIsThere sets it, then Act and LogSuffix read it, so they must run in that order.
 */
#include "deletion/deletion_job.h"

#include <errno.h>

#include "deletion/keep_rules.h"
#include "platform/error_text.h"
#include "platform/hard_link.h"
#include "platform/whole_file.h"

namespace parvello::deletion {

// An empty log_path means that no log is written.
DeletionJob::DeletionJob(platform::Dispatcher& dispatcher, std::string log_path)
    : WorkerThread(dispatcher), log_path_(std::move(log_path)) {}

void DeletionJob::Execute() {
  kept_next_.assign(Kept.GroupCount(), 0);
  Reasons.assign(Items.size(), {});
  if (Action == RemovalAction::kTrash) trash_.emplace(TrashPlaces);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    // A stop takes effect between two files. Items not reached keep an empty entry in Reasons,
    // just like those removed, so that entry alone does not prove a removal.
    if (CheckPoint()) break;
    DeleteOneFile(i);
  }
  // An open folder would keep its file system from being unmounted.
  folder_ = {};
  kept_folder_ = {};
  trash_.reset();
  Aborted = Terminated();
}

void DeletionJob::DeleteOneFile(std::size_t index) {
  const DeletionItem& item = Items[index];
  const std::string reason = Remove(item);
  const bool deleted = reason.empty();
  if (deleted) {
    ++DeletedCount;
    // The file is already gone here, so a failed log entry is added to Failures but the file still
    // counts as deleted and its reason stays empty.
    const std::string log_failure = AppendToLog(item.Path, item.Details + LogSuffix(item));
    if (!log_failure.empty()) Failures.push_back(item.Path + "  " + kLogNotWritten + log_failure);
  } else {
    Reasons[index] = reason;
    Failures.push_back(item.Path + "  " + reason);
  }
  Post([this, index, deleted] { DoFileProcessed(index, deleted); });
}

// The group number is checked before it is used as an index into Kept and kept_next_. Linking
// needs its own test for an empty group, because KeptCopyIsThere accepts one. MayRemove comes
// last, close to the act, and supplies the open folder, name and status that Act works with.
std::string DeletionJob::Remove(const DeletionItem& item) {
  if (IsInProtectedPlace(item.Path, ProtectedPlaces)) return kInProtectedPlace;
  if (item.Group >= Kept.GroupCount()) return kChangedSinceSearch;
  if (Action == RemovalAction::kLink && Kept.Of(item.Group).empty()) return kNoKeptCopy;
  if (!KeptCopyIsThere(item.Group)) return kKeptCopyChanged;
  const char* name = nullptr;
  platform::FileStatus status;
  const int error =
      platform::MayRemove(folder_, item.Path, item.Seen.Folder, item.Seen.File, name, status);
  if (error == platform::kFileChanged) return kChangedSinceSearch;
  return error == 0 ? Act(item, name, status) : SystemErrorText(error);
}

std::string DeletionJob::Act(const DeletionItem& item, const char* name,
                             const platform::FileStatus& status) {
  // trash_ has a value only because Execute sets it for this action.
  if (Action == RemovalAction::kTrash)
    return trash_->MoveToTrash(folder_.Fd(), name, item.Path, status.identity.device);
  int error = 0;
  if (Action == RemovalAction::kDelete) {
    error = folder_.Remove(name);
  } else {
    // KeptCopyIsThere has just looked at this copy, in kept_folder_.
    KeptCopy& copy = Kept.Of(item.Group)[kept_next_[item.Group]];
    // A reference into Kept, so that the change time stored below is seen by the next check of
    // this copy.
    platform::FileIdentity& kept = copy.Identity.File;
    // The device comes first, since inode numbers are unique only within one. With both equal the
    // two names are already one file, and linking would free nothing.
    if (kept.device != status.identity.device) return kOtherDevice;
    if (kept.inode == status.identity.inode) return kAlreadyLinked;
    const char* kept_name = copy.Path.c_str() + copy.Path.rfind('/') + 1;
    error = platform::ReplaceByHardLink(kept_folder_.Fd(), kept_name, kept, folder_.Fd(), name);
    if (error == platform::kFileChanged) return kKeptCopyChanged;
    // The new link moved the kept file's change time: the next files of the
    // group check it against that, as long as nothing else differs.
    platform::FileStatus now;
    if (error == 0 && kept_folder_.Stat(kept_name, now) == 0 && now.identity.inode == kept.inode &&
        now.identity.size == kept.size && now.identity.modified == kept.modified)
      kept.changed = now.identity.changed;
    // Equal device numbers do not rule this out: Linux also refuses a hard link between two mounts
    // of the same file system.
    if (error == EXDEV) return kOtherDevice;
  }
  return error == 0 ? std::string() : SystemErrorText(error);
}

std::string DeletionJob::LogSuffix(const DeletionItem& item) const {
  switch (Action) {
    case RemovalAction::kDelete:
      return {};
    case RemovalAction::kTrash:
      return kLogTrashed;
    case RemovalAction::kLink:
      return kLogLinked + Kept.Of(item.Group)[kept_next_[item.Group]].Path;
  }
  return {};
}

bool DeletionJob::KeptCopyIsThere(uint32_t group) {
  const std::span<const KeptCopy> copies = Kept.Of(group);
  if (copies.empty()) return true;  // the whole group goes, as the user confirmed
  // `next` is a reference, so the position is kept between files and only moves forward. If copy 0
  // has changed and copy 1 has not, it stays at 1, and later files of the group start there,
  // checking it anew. Once all copies have failed, it equals the size and the rest of the group is
  // refused without another look.
  for (uint32_t& next = kept_next_[group]; next < copies.size(); ++next) {
    const KeptCopy& copy = copies[next];
    const FileIdentity& seen = copy.Identity;
    if (platform::IsUnchanged(kept_folder_, copy.Path, seen.Folder, seen.File) == 0) return true;
  }
  return false;
}

// Path and details are joined as they are, so any space between them must come with the details.
// An empty result means success, also when there is no log.
std::string DeletionJob::AppendToLog(const std::string& file_name,
                                     const std::string& details) const {
  if (log_path_.empty()) return {};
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
