// Where the program keeps its files, decided once at start-up.
#pragma once

#include <string>
#include <vector>

namespace parvello::platform {

struct ProgramFolders {
  // Settings and the deletion log: the executable's folder when it is
  // writable (a portable copy), otherwise $XDG_CONFIG_HOME/parvello/
  // (default ~/.config/parvello/). Ends with '/'.
  std::string data;
  // The executable's folder, ends with '/'.
  std::string executable;
  // Folders searched for "*.lng" files, in order, each ending with '/'.
  std::vector<std::string> languages;
};

// Computed on the first call and kept.
const ProgramFolders& ProgramFolder();

}  // namespace parvello::platform
