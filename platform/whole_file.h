// Reading and writing files whole: the settings, the language files, the
// deletion log and the saved list. Nothing here waits on a FIFO, and what is
// created is never created through a link.
#pragma once

#include <string>
#include <string_view>

namespace parvello::platform {

// Results beside 0 and the (positive) errno values.
inline constexpr int kFileMissing = -1;     // nothing there, or a folder on the way is a file
inline constexpr int kNotRegularFile = -2;  // a FIFO, socket or device stands there

// The whole content of the regular file `path` (links followed, as for any
// file the user names) into `content`: 0, kFileMissing, EISDIR for a folder,
// kNotRegularFile, or the errno of the failed read. `content` holds what
// was read before a failure.
int ReadRegularFile(const std::string& path, std::string& content);

// Replaces the file `path` with `content` through a temporary file in the
// same folder, written, flushed to the disk and renamed over it, so that a
// failed write leaves the old file whole. The new file keeps the old one's
// permission bits (0644 when there was none). `path` itself is replaced,
// even when it is a link: whether a link may be written through is the
// caller's decision. 0 or the errno.
int WriteFileAtomically(const std::string& path, std::string_view content);

// Appends `text` to `path`, created when missing, never through a link (it
// would append to, or create, its target): 0, kNotRegularFile, or the errno
// (ELOOP for a link, ENXIO for a FIFO without a reader).
int AppendToFile(const std::string& path, std::string_view text);

// Writes all of `text` to `fd`, however many writes it takes: 0 or the
// errno (EIO for a write that wrote nothing).
int WriteAll(int fd, std::string_view text);

}  // namespace parvello::platform
