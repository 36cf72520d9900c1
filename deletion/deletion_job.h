// The deletion thread: deletes, moves to the trash or replaces by hard links a
// list of files one by one, appends a line per file done to the deletion log
// and collects the files it could not act on.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_delete.h"
#include "platform/file_identity.h"
#include "platform/grouped_list.h"
#include "platform/trash.h"
#include "platform/worker_thread.h"

namespace parvello::deletion {

// What the search saw of a file and of the folder it was listed in. A file
// whose identity differs right before its deletion is not deleted.
struct FileIdentity {
  platform::FolderIdentity Folder;
  platform::FileIdentity File;
};

// One file to delete.
struct DeletionItem {
  std::string Path;
  std::string Details;  // what its log line gives after the path
  FileIdentity Seen;
  // Its group in the run's KeptCopies; a file without one is not deleted.
  uint32_t Group = std::numeric_limits<uint32_t>::max();
};

// The copies being kept of the groups a deletion touches (the files of each
// group that are not to be deleted), group after group in one array, so
// that a million rows cost one pass and no allocation per group.
struct KeptCopy {
  std::string Path;
  FileIdentity Identity;
};
using KeptCopies = platform::GroupedList<KeptCopy>;

// What is done to each file of a run.
enum class RemovalAction {
  kDelete,  // unlinked for good
  kTrash,   // moved to the trash (platform::Trash)
  kLink,    // replaced by a hard link to its group's kept copy
};

// The deletion log's name; it lives in the program folder.
inline constexpr char kDeletionLogName[] = "files_have_been_deleted.txt";

// The reason given for a file whose identity differs from what the search saw
// (changed, replaced, or replaced by a link), or whose folder is no longer
// the one the search listed: it is not deleted.
inline constexpr char kChangedSinceSearch[] = "changed since the search";
// The reason given for a file none of whose group's kept copies is still
// what the search saw: deleting it could lose the only copy of its content.
inline constexpr char kKeptCopyChanged[] = "the copy to keep changed since the search";
// Starts the line of a file that was deleted but whose log line could not be
// written; the reason follows.
inline constexpr char kLogNotWritten[] = "deleted, but the log could not be written: ";
// The reason given when the log's name leads to something other than a file.
inline constexpr char kLogNotRegular[] = "not a regular file";
// The reason given for a file under one of ProtectedPlaces.
inline constexpr char kInProtectedPlace[] = "it is in a protected place";
// The reasons a file is not replaced by a hard link.
inline constexpr char kNoKeptCopy[] = "no file of its group is kept to link to";
inline constexpr char kOtherDevice[] = "it is on another file system than the kept copy";
inline constexpr char kAlreadyLinked[] = "it is already a hard link to the kept copy";
// What the log line of a trashed or linked file ends with.
inline constexpr char kLogTrashed[] = "  moved to trash";
inline constexpr char kLogLinked[] = "  replaced by a hard link to ";

// Owner's side, on the main thread: create, fill Items and Kept, bind
// OnFileProcessed and OnTerminate, Resume. Failures, DeletedCount and
// Aborted are read from the termination event on.
//
// Action is done to every file; a file done is reported and counted as a
// deleted one is, whatever the action. With kLink the kept copy linked to is
// the first of its group's kept copies that passes the check, and a group
// without kept copies is refused. A file under one of ProtectedPlaces is
// refused whatever the caller asked.
//
// OnFileProcessed runs on the main thread once per file, in order, without
// the worker waiting for it; it may be unset. All of them have run when the
// termination event runs.
//
// A file is deleted only when its folder, opened by its path, is still the
// one the search listed, the file's name there (not followed if a link)
// still shows what the search saw (a regular file with the same device,
// inode, size, modification and change time), the user may write it, and one
// of its group's kept copies, checked the same way right before, is still
// what the search saw; a group without kept copies (the user chose to
// delete it whole) needs none. A file without an identity or a group is
// not deleted. Consecutive files of one folder share its opened folder, and
// the file is looked at once (platform::MayRemove). Moving to the trash and
// linking take the same look right before; a link's kept copy is the one
// just checked, and must be on the marked file's device.
//
// The log is opened for each deleted file and closed before the next, never
// through a link or onto anything but a regular file (a FIFO would block);
// a deleted file whose line could not be written counts as deleted and is
// listed in Failures too, so that no file goes without a trace. A stop
// request is seen before each file; the file under way is finished, logged
// and reported. Failure lines hold no line break of their own (the system's
// texts here have none): one entry, one line.
class DeletionJob : public platform::WorkerThread {
 public:
  // `log_path`: the deletion log, ProgramFolder().state + kDeletionLogName;
  // empty for none (the command line prints its own line per file).
  DeletionJob(platform::Dispatcher& dispatcher, std::string log_path);
  ~DeletionJob() override { StopRun(); }

  std::vector<DeletionItem> Items;
  KeptCopies Kept;
  RemovalAction Action = RemovalAction::kDelete;
  std::vector<std::string> ProtectedPlaces;  // folders, each ending with '/'
  // Where the trashes are; tests put them in their own folders.
  platform::TrashLocations TrashPlaces = platform::SystemTrashLocations();

  std::function<void(DeletionJob& sender, const std::string& file_name, bool deleted)>
      OnFileProcessed;

  bool Aborted = false;               // set at the end of Execute
  std::vector<std::string> Failures;  // "path  reason" per file not deleted or not logged
  int32_t DeletedCount = 0;           // files done
  // Per item: empty when done, else why not; final from the item's
  // OnFileProcessed on (an item not reached for a stop request stays empty
  // and is not reported).
  std::vector<std::string> Reasons;

 protected:
  void Execute() override;

 private:
  // Deletes one file and records the outcome.
  void DeleteOneFile(std::size_t index);
  // The reason the file must stay, or empty once it was removed.
  std::string Remove(const DeletionItem& item);
  // The same for the chosen action, once the file and its group passed.
  std::string Act(const DeletionItem& item, const char* name, const platform::FileStatus& status);
  // The log line's end for a file done.
  std::string LogSuffix(const DeletionItem& item) const;
  // Whether the group still has a copy that is what the search saw.
  bool KeptCopyIsThere(uint32_t group);
  // Appends "path details CR LF": empty, or why it could not.
  std::string AppendToLog(const std::string& file_name, const std::string& details) const;
  static std::string SystemErrorText(int code);
  void DoFileProcessed(std::size_t index, bool deleted);

  std::string log_path_;
  platform::SearchedFolder folder_;       // the folder of the files deleted
  platform::SearchedFolder kept_folder_;  // the folder of the kept copies checked
  // Per group: its first kept copy not yet found changed (a copy found
  // changed is not tried again, so a group costs its copies once in all).
  std::vector<uint32_t> kept_next_;
  std::optional<platform::Trash> trash_;  // during a run that trashes
};

}  // namespace parvello::deletion
