/*
 * Decides where settings, logs and language files live. ProgramFolder gathers the real inputs
 * (executable link, environment, lstat) and passes them to ResolveProgramFolders, which touches
 * the disk only through the `present` callback and so can run on made-up inputs. The order inside
 * matters: the executable's folder settles whether the copy is portable, that settles the data
 * folder, and the data folder is in turn the fallback for the state folder. Folders are created
 * only afterwards, and only for a copy that is not portable.
 */
#include "platform/program_folder.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/folder_path.h"

namespace parvello::platform {
namespace {

std::string Normalised(const std::string& folder) {
  return WithSlash(std::filesystem::path(folder).lexically_normal().string());
}

std::string ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string Variable(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

ProgramEnvironment ReadEnvironment() {
  ProgramEnvironment environment;
  environment.xdg_config_home = Variable("XDG_CONFIG_HOME");
  environment.xdg_state_home = Variable("XDG_STATE_HOME");
  environment.home = Variable("HOME");
  // The password entry's strings lie in `buffer`, so the home is copied out before the block ends.
  // If the lookup fails, home stays empty and UserFolder uses its fallback.
  if (environment.home.empty()) {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
      environment.home = found->pw_dir;
  }
  return environment;
}

// $XDG_... when it is absolute (the base directory rules ignore a relative
// one), else the home's default; with no home at all, `fallback`.
std::string UserFolder(const std::string& variable, const std::string& home,
                       const char* home_default, const std::string& fallback) {
  if (!variable.empty() && variable[0] == '/') return WithSlash(variable) + "parvello/";
  if (!home.empty()) return WithSlash(home) + home_default + "parvello/";
  return fallback;  // nowhere better: writes fail quietly
}

void CreatePrivateFolder(const std::string& folder) {
  std::error_code ignored;
  // Settings and the log are the user's own business: a folder we make is private.
  if (std::filesystem::create_directories(folder, ignored)) chmod(folder.c_str(), 0700);
}

}  // namespace

ProgramFolders ResolveProgramFolders(const std::string& executable_path,
                                     const ProgramEnvironment& environment,
                                     const std::function<bool(const std::string& path)>& present) {
  ProgramFolders folders;
  const std::size_t slash = executable_path.rfind('/');
  // The slash is kept, so names can be appended directly. An empty path, as ExecutablePath gives
  // on failure, becomes "./".
  folders.executable =
      slash == std::string::npos ? std::string("./") : executable_path.substr(0, slash + 1);

  folders.portable = present(folders.executable + "Parvello.ini");
  if (folders.portable) {
    folders.data = folders.executable;
    folders.state = folders.executable;
  } else {
    folders.data =
        UserFolder(environment.xdg_config_home, environment.home, ".config/", folders.executable);
    folders.state =
        UserFolder(environment.xdg_state_home, environment.home, ".local/state/", folders.data);
  }

  std::vector<std::string> candidates;
  if (folders.portable || present(folders.executable + "CMakeFiles/"))
    candidates.push_back(folders.executable);
  // Resolved as text, without asking the disk: "/usr/bin/" gives "/usr/share/parvello/".
  candidates.push_back(Normalised(folders.executable + "../share/parvello/"));
  if (!folders.portable) candidates.push_back(folders.data);
  // Compared as text, first place wins. With no home and no XDG variable, data is the executable's
  // folder, which a build tree has already added.
  for (auto& folder : candidates)
    if (std::find(folders.languages.begin(), folders.languages.end(), folder) ==
        folders.languages.end())
      folders.languages.push_back(std::move(folder));
  return folders;
}

const ProgramFolders& ProgramFolder() {
  static const ProgramFolders folders = [] {
    ProgramFolders resolved =
        ResolveProgramFolders(ExecutablePath(), ReadEnvironment(), [](const std::string& path) {
          // Used as a number below: 1 cuts the final '/' off, since lstat on a name ending in '/'
          // would follow a link.
          const bool folder = path.back() == '/';
          struct stat status;
          if (lstat(path.substr(0, path.size() - folder).c_str(), &status) != 0) return false;
          return folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
        });
    if (!resolved.portable) {
      CreatePrivateFolder(resolved.data);
      CreatePrivateFolder(resolved.state);
    }
    return resolved;
  }();
  return folders;
}

}  // namespace parvello::platform
