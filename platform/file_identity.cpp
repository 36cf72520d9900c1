/*
 * Turns the system's stat structures into compact values that can be compared for equality,
 * keeping times to the nanosecond.
 */
#include "platform/file_identity.h"

namespace parvello::platform {

StatTime StatTimeOf(const struct timespec& time) {
  return {static_cast<int64_t>(time.tv_sec), static_cast<uint32_t>(time.tv_nsec)};
}

FileIdentity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, StatTimeOf(status.st_mtim),
          StatTimeOf(status.st_ctim)};
}

}  // namespace parvello::platform
