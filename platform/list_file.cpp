#include "platform/list_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/safe_open.h"
#include "platform/whole_file.h"

namespace parvello::platform {
namespace {

constexpr char kLink[] = "It is a symbolic link, and links are not followed.";
constexpr char kNotRegular[] = "It is not a regular file.";

std::string CannotCreate(const std::string& path, const std::string& reason) {
  return "Cannot create file \"" + path + "\". " + reason;
}

std::string CannotWrite(const std::string& path, int error) {
  return "Cannot write file \"" + path + "\". " + ErrorText(error);
}

// Why `path` could not be opened for writing with `error`: what stands there
// says more than the error (ELOOP for a link, ENXIO for a FIFO).
std::string OpenFailure(const std::string& path, int error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return kLink;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kNotRegular;
  }
  return ErrorText(error);
}

}  // namespace

std::string WriteListFile(const std::string& path, const std::vector<std::string>& lines,
                          const std::function<bool()>& may_replace) {
  // No O_TRUNC here: the old file stays whole until the caller agrees.
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW;
  int fd = OpenAt(AT_FDCWD, path, kFlags | O_CREAT | O_EXCL, 0666);
  const bool existed = fd == -EEXIST;
  if (existed) fd = OpenAt(AT_FDCWD, path, kFlags);
  if (fd < 0) return CannotCreate(path, OpenFailure(path, -fd));
  UniqueFd file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return CannotCreate(path, ErrorText(errno));
  if (!S_ISREG(st.st_mode)) return CannotCreate(path, kNotRegular);
  if (existed && !may_replace()) return {};
  if (ftruncate(fd, 0) != 0) return CannotWrite(path, errno);

  std::string text;
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  text.reserve(size);
  for (const std::string& line : lines) text.append(line).append("\r\n");
  const int error = WriteAll(fd, text);
  const int closed = file.Close();
  if (error != 0 || closed != 0) return CannotWrite(path, error != 0 ? error : closed);
  return {};
}

}  // namespace parvello::platform
