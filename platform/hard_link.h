// Replacing a file by a hard link to an identical one, so that the two names
// share one copy of the content.
#pragma once

#include "platform/file_identity.h"

namespace parvello::platform {

// Replaces `marked_name` of the open folder `marked_fd` by a hard link to
// `kept_name` of the open folder `kept_fd`: the kept file is linked to a new
// name in the marked file's folder, which is then renamed over the marked
// file, so that the marked path holds one of the two contents at every
// moment. Neither name is followed if a link. The new name must turn out to
// be `kept` (device, inode, size, modification time), else the kept name was
// given another file since it was checked and the marked file stays. 0,
// kFileChanged, or the errno (EXDEV across file systems); after a failure
// the marked file is untouched and no new name is left behind.
int ReplaceByHardLink(int kept_fd, const char* kept_name, const FileIdentity& kept, int marked_fd,
                      const char* marked_name);

}  // namespace parvello::platform
