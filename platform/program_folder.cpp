#include "platform/program_folder.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace parvello::platform {
namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string Normalised(const std::string& folder) {
  return WithSlash(std::filesystem::path(folder).lexically_normal().string());
}

std::string ExecutablePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

ProgramEnvironment ReadEnvironment() {
  ProgramEnvironment environment;
  if (const char* xdg = getenv("XDG_CONFIG_HOME")) environment.xdg_config_home = xdg;
  if (const char* home = getenv("HOME"); home && *home) {
    environment.home = home;
  } else {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
      environment.home = found->pw_dir;
  }
  return environment;
}

}  // namespace

ProgramFolders ResolveProgramFolders(
    const std::string& executable_path, const ProgramEnvironment& environment,
    const std::function<bool(const std::string& folder)>& writable) {
  ProgramFolders folders;
  const std::size_t slash = executable_path.rfind('/');
  folders.executable =
      slash == std::string::npos ? std::string("./") : executable_path.substr(0, slash + 1);

  const bool portable = writable(folders.executable);
  if (portable) {
    folders.data = folders.executable;
  } else if (!environment.xdg_config_home.empty() && environment.xdg_config_home[0] == '/') {
    folders.data = WithSlash(environment.xdg_config_home) + "parvello/";
  } else if (!environment.home.empty()) {
    folders.data = WithSlash(environment.home) + ".config/parvello/";
  } else {
    folders.data = folders.executable;  // nowhere better: writes fail quietly
  }

  std::vector<std::string> candidates = {folders.executable,
                                         Normalised(folders.executable + "../share/parvello/")};
  if (!portable) candidates.push_back(folders.data);
  for (auto& folder : candidates)
    if (std::find(folders.languages.begin(), folders.languages.end(), folder) ==
        folders.languages.end())
      folders.languages.push_back(std::move(folder));
  return folders;
}

const ProgramFolders& ProgramFolder() {
  static const ProgramFolders folders = [] {
    ProgramFolders resolved = ResolveProgramFolders(
        ExecutablePath(), ReadEnvironment(),
        [](const std::string& folder) { return access(folder.c_str(), W_OK) == 0; });
    if (resolved.data != resolved.executable) {
      std::error_code ignored;
      // Settings are the user's own business: a folder we make is private.
      if (std::filesystem::create_directories(resolved.data, ignored))
        chmod(resolved.data.c_str(), 0700);
    }
    return resolved;
  }();
  return folders;
}

}  // namespace parvello::platform
