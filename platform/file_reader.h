// Reading a file's content for the comparison, standing in for CreateFileA /
// ReadFile: open(O_RDONLY | O_CLOEXEC), sequential read-ahead advised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace parvello::platform {

// Threading: one reader per thread at a time; any number of readers at once.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader() { Close(); }
  FileReader(FileReader&& other) noexcept : fd_(other.fd_), limit_(other.limit_) { other.fd_ = -1; }
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False when the file cannot be opened (missing, refused, not a file).
  // Sequential read-ahead is advised unless `expected_size` says the file is
  // small, where the advice would only cost a system call.
  bool Open(const std::string& path, int64_t expected_size = -1);
  bool IsOpen() const { return fd_ >= 0; }
  // Reads up to `count` bytes at `offset`, retrying short reads until end of
  // file. Returns the number of bytes read (less than `count` at end of
  // file), or -1 on a read error.
  int64_t ReadAt(void* buffer, size_t count, int64_t offset);
  void Close();

 private:
  int fd_ = -1;
  int64_t limit_ = -1;  // from the fault hook: bytes the file still delivers
};

// Fault injection for tests (processes running as root read every file):
// the hook is asked once per Open(); it returns -2 to let the open fail,
// n >= 0 to let the file deliver only its first n bytes (a file that shrank),
// and -1 for no fault. Set it while no file is being read.
using FileFaultHook = std::function<int64_t(const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);

}  // namespace parvello::platform
