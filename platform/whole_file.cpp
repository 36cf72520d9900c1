/*
 * Reads, replaces and appends to files, reporting failures as return codes. Both the reader and
 * the appender check the type on the descriptor they opened, so the file checked is the file used.
 * Replacing goes through a new file beside the old one, and WriteAll serves both writers.
 */
#include "platform/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <random>
#include <stdexcept>

#include "platform/safe_open.h"

namespace parvello::platform {
namespace {

// ".tmp-" and six random letters or digits.
std::string TemporarySuffix() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string suffix = ".tmp-";
  // The subtracted 1 keeps the terminating NUL out of the choice.
  for (int i = 0; i < 6; ++i) suffix += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return suffix;
}

// Appends to `content` until read reports the end. The size is only a hint for reserving, so a
// file that grew meanwhile, or that reports size 0, is still read to its end.
int ReadAll(int fd, std::size_t size_hint, std::string& content) {
  try {
    content.reserve(content.size() + size_hint);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::length_error&) {  // a size past what a string can hold
    return EFBIG;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    try {
      content.append(buffer, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
  }
}

}  // namespace

int ReadRegularFile(const std::string& path, std::string& content) {
  // O_NONBLOCK: opening a FIFO without a writer must not hang; it is refused below.
  UniqueFd file(OpenAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!file.IsOpen()) {
    // A failed OpenAt leaves a negative errno in the descriptor; Release hands it over to be
    // negated.
    const int error = -file.Release();
    return error == ENOENT || error == ENOTDIR ? kFileMissing : error;
  }
  struct stat st;
  if (fstat(file.Get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  return ReadAll(file.Get(), static_cast<std::size_t>(st.st_size), content);
}

int WriteFileAtomically(const std::string& path, std::string_view content) {
  UniqueFd file;
  std::string temporary;
  // Only a name already taken (EEXIST) draws another suffix; any other error ends the attempt at
  // once.
  for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
    temporary = path + TemporarySuffix();
    // O_EXCL|O_NOFOLLOW: never into a file or link someone put there first.
    const int fd = OpenAt(AT_FDCWD, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) file.Reset(fd);
    if (fd < 0 && fd != -EEXIST) return -fd;
  }
  if (!file.IsOpen()) return EEXIST;
  struct stat old;
  // Set before any content is written. The file was created with 0600, and fchmod, unlike the mode
  // given to open, is not reduced by the umask.
  fchmod(file.Get(), lstat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  // The order matters: the content must be on the disk before the rename makes it visible under
  // `path`. Each step runs only if no error came before, except Close, which must always run; the
  // first error is the one returned.
  int error = WriteAll(file.Get(), content);
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  const int closed = file.Close();
  if (error == 0) error = closed;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  // After a failed rename or write the temporary file would otherwise stay in the folder.
  if (error != 0) unlink(temporary.c_str());
  return error;
}

int AppendToFile(const std::string& path, std::string_view text) {
  UniqueFd file(
      OpenAt(AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW, 0666));
  if (!file.IsOpen()) return -file.Release();
  struct stat st;
  if (fstat(file.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  // The file is closed even after a failed write, whose error then takes precedence over that of
  // closing.
  const int error = WriteAll(file.Get(), text);
  const int closed = file.Close();
  return error != 0 ? error : closed;
}

// A write may take only part of the text, so what was taken is cut off the front and the rest
// tried again. Empty text returns 0 without a write.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace parvello::platform
