// Writing a text file that the user named (the saved list of files). The
// name comes from a file dialog, so whatever stands there is handled with
// care: a link is not followed (it could lead anywhere), a FIFO does not
// block the window's thread, and an existing file is replaced only when the
// caller agrees.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace parvello::platform {

// Writes `lines`, each ending with CR LF, to `path`. When a regular file is
// there already, `may_replace()` is asked first (once it is known that the
// file can be written); false leaves it as it was. Anything but a regular
// file in the place of `path`, a symbolic link included, is not written.
// Returns empty when written or declined, else a message that names the file
// and the reason.
std::string WriteListFile(const std::string& path, const std::vector<std::string>& lines,
                          const std::function<bool()>& may_replace);

}  // namespace parvello::platform
