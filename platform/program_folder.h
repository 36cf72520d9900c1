// Where the program keeps its files, decided once at start-up.
#pragma once

#include <functional>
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

// What the decision reads from the environment.
struct ProgramEnvironment {
  std::string xdg_config_home;  // $XDG_CONFIG_HOME; ignored unless absolute
  std::string home;             // $HOME, else the user's home from the password database
};

// The decision itself, without side effects: `executable_path` is the
// program's absolute path, `writable` tells whether a folder may be written.
// Languages: the executable's folder, then <executable's folder>/../share/parvello/,
// then (not portable) the data folder; duplicates left out, folders need not exist.
ProgramFolders ResolveProgramFolders(
    const std::string& executable_path, const ProgramEnvironment& environment,
    const std::function<bool(const std::string& folder)>& writable);

// Computed on the first call and kept: the running executable, the process's
// environment, access(W_OK). The data folder is created when it is missing
// (a failure shows later as settings and log that cannot be written).
// Call it first on the main thread; later calls from any thread are safe.
const ProgramFolders& ProgramFolder();

}  // namespace parvello::platform
