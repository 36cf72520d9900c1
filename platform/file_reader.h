// Reading a file's content for the comparison: open(O_RDONLY | O_CLOEXEC |
// O_NOFOLLOW), positioned reads, sequential read-ahead advised for large
// files. What is opened is checked to be the file the listing saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_identity.h"

namespace parvello::platform {

// Threading: one reader per thread at a time; any number of readers at once.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader() { Close(); }
  FileReader(FileReader&& other) noexcept
      : fd_(other.fd_),
        limit_(other.limit_),
        error_(other.error_),
        device_(other.device_),
        inode_(other.inode_),
        unchecked_(other.unchecked_) {
    other.fd_ = -1;
  }
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // When the listing's check of what was opened is made: right away, or by
  // ReadEnd, which saves a system call per file: for a file read through
  // this descriptor to its end, or only looked into to tell it apart (a
  // failed read then asks whether it is another file now).
  enum class Check { kNow, kAtEnd };
  // Opens the regular file `name` in the folder open as `folder_fd` (a link
  // there is refused), or, with a negative `folder_fd`, the path
  // `folder_path` + `name` (a link in its last component refused). The file
  // must be the one the listing saw as `seen`: its device and inode are
  // checked now or at the end. False when it cannot be opened, or is
  // another file now: see Error(). Sequential read-ahead is advised unless
  // the file is small, where the advice would only cost a system call.
  bool Open(int folder_fd, const std::string& folder_path, const std::string& name,
            const FileIdentity& seen, Check check = Check::kNow);
  // Reads the last `count` bytes of the file, at `offset` = seen.size -
  // count, and checks that no byte follows them: the byte past the end is
  // asked for in the same read (a file that grew, or one whose size the
  // system does not tell, such as those under /proc). False when one does,
  // when the read falls short (ESTALE), or on a read error: see Error().
  // Whether the file is still as listed is Unchanged()'s to say.
  bool ReadLast(void* buffer, size_t count, int64_t offset);
  // Whether the open file is still as the listing saw it: a regular file of
  // the same identity (size and both times included). ESTALE when not.
  bool Unchanged(const FileIdentity& seen);
  // ReadLast, then Unchanged: a file changed since the listing fails as
  // ESTALE, whatever its read gave.
  bool ReadEnd(void* buffer, size_t count, int64_t offset, const FileIdentity& seen);
  // ReadEnd of nothing: only the check.
  bool StillAsListed(const FileIdentity& seen) { return ReadEnd(nullptr, 0, seen.size, seen); }
  // The errno of the last failure; ESTALE for a file changed or replaced
  // since the listing.
  int Error() const { return error_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Reads up to `count` bytes at `offset`, retrying short reads until end of
  // file. Returns the number of bytes read (less than `count` at end of
  // file), or -1 on a read error (ESTALE when the file opened unchecked is
  // not the one listed).
  int64_t ReadAt(void* buffer, size_t count, int64_t offset);
  void Close();

 private:
  // Whether the open file is a regular file of the listed device and inode.
  bool IsTheListedFile() const;

  int fd_ = -1;
  int64_t limit_ = -1;  // from the fault hook: bytes the file still delivers
  int error_ = 0;
  uint64_t device_ = 0;  // of the file the listing saw
  uint64_t inode_ = 0;
  bool unchecked_ = false;  // opened with Check::kAtEnd, not yet checked
};

// Fault injection for tests (processes running as root read every file):
// the hook is asked once per Open(), with the file's path; it returns -2 to let the open fail,
// n >= 0 to let the file deliver only its first n bytes (a file that shrank),
// and -1 for no fault. Set it while no file is being read.
using FileFaultHook = std::function<int64_t(const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);

}  // namespace parvello::platform
