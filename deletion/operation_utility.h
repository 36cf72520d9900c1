// The deletion thread: deletes a list of files one by one, appends a line per
// deleted file to the deletion log and collects the files it could not delete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/worker_thread.h"

namespace parvello::deletion {

// What the search saw of a file and of the folder it was listed in. A file
// whose identity differs right before its deletion is not deleted.
struct FileIdentity {
  platform::FolderIdentity Folder;
  platform::FileIdentity File;
};

// The deletion log's name; it lives in the program folder.
inline constexpr char kDeletionLogName[] = "files_have_been_deleted.txt";

// The reason given for a file whose identity differs from what the search saw
// (changed, replaced, or replaced by a link): it is not deleted.
inline constexpr char kChangedSinceSearch[] = "changed since the search";

// Owner's side, on the main thread: create, fill FilesToDelete, FileDetails
// and FileIdentities (same length), bind OnFileProcessed and OnTerminate,
// Resume. Failures, DeletedCount and Aborted are read once the termination
// event has run.
//
// OnFileProcessed runs on the main thread once per file, in order, without
// the worker waiting for it; it may be unset. All of them have run when the
// termination event runs.
//
// Each file is deleted only when lstat still shows what the search saw (a
// regular file with the same device, inode, size and modification time) and
// the user may write it; a file without an identity is not deleted. A stop
// request is seen before each file; the file under way is finished, logged
// and reported. Failure lines hold no line break of their own (the system's
// texts here have none): one entry, one line.
class TFilesOperation : public platform::WorkerThread {
 public:
  // `log_path`: the deletion log, ProgramFolder().data + kDeletionLogName.
  TFilesOperation(platform::Dispatcher& dispatcher, std::string log_path);

  std::vector<std::string> FilesToDelete;
  std::vector<std::string> FileDetails;
  std::vector<FileIdentity> FileIdentities;

  std::function<void(TFilesOperation& sender, const std::string& file_name, bool deleted)>
      OnFileProcessed;

  bool Done = false;                  // set by the owner's termination handler
  bool Aborted = false;               // set at the end of Execute
  std::vector<std::string> Failures;  // "path  reason" per file not deleted, in order
  int32_t DeletedCount = 0;

 protected:
  void Execute() override;

 private:
  void DeleteOneFile(std::size_t index);
  // Appends "path details CR LF"; any failure is dropped.
  void AppendToLog(const std::string& file_name, const std::string& details) const;
  static std::string SystemErrorText(int code);
  void DoFileProcessed(std::size_t index, bool deleted);
  std::string log_path_;
};

}  // namespace parvello::deletion
