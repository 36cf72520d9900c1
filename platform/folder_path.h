// Folder paths as the program keeps them: ending with '/'.
#pragma once

#include <string>

namespace parvello::platform {

// `folder` with a '/' at its end ("" becomes "/").
inline std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace parvello::platform
