// Where the program keeps its files, decided once at start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace parvello::platform {

struct ProgramFolders {
  // Settings (Parvello.ini): the executable's folder when a Parvello.ini
  // already sits there (a portable copy), otherwise $XDG_CONFIG_HOME/parvello/
  // (default ~/.config/parvello/). Ends with '/'.
  std::string data;
  // The executable's folder, ends with '/'.
  std::string executable;
  // Folders searched for "*.lng" files (and the help pages beside them), in
  // order, each ending with '/'.
  std::vector<std::string> languages;
  // The deletion log: the executable's folder for a portable copy, otherwise
  // $XDG_STATE_HOME/parvello/ (default ~/.local/state/parvello/). Ends with '/'.
  std::string state = {};
  bool portable = false;
};

// What the decision reads from the environment.
struct ProgramEnvironment {
  std::string xdg_config_home;  // $XDG_CONFIG_HOME; ignored unless absolute
  std::string xdg_state_home;   // $XDG_STATE_HOME; ignored unless absolute
  std::string home;             // $HOME, else the user's home from the password database
};

// The decision itself, without side effects: `executable_path` is the
// program's absolute path; `present(path)` tells whether a regular file is
// there, or a folder for a path ending in '/'.
// Languages: the executable's folder when portable or in the build tree (a
// folder CMake built the program in holds CMakeFiles/, and the build copies
// the language files beside the program), then <executable's folder>/../share/parvello/,
// then (not portable) the data folder; duplicates left out, folders need not exist.
ProgramFolders ResolveProgramFolders(const std::string& executable_path,
                                     const ProgramEnvironment& environment,
                                     const std::function<bool(const std::string& path)>& present);

// Computed on the first call and kept: the running executable, the process's
// environment, lstat (a link is not taken for the file or folder). The data
// and state folders are created when missing (a failure shows later as
// settings and log that cannot be written).
// Call it first on the main thread; later calls from any thread are safe.
const ProgramFolders& ProgramFolder();

}  // namespace parvello::platform
