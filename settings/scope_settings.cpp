/*
 * Turns the search scope into two INI sections and back. Reading copies values out of an IniFile,
 * with a default for a missing key. Writing gathers the storable values into lists, then swaps
 * each section whole, so stale keys go. Saving does this inside UpdateSettingsFile, which loads
 * the file first so that its other sections survive.
 */
#include "settings/scope_settings.h"

#include "settings/settings_file.h"

namespace parvello::settings {
namespace {

constexpr char kExclusions[] = "Exclusions";
constexpr char kFolderKey[] = "FOLDER_";
constexpr char kNames[] = "NAMES";
constexpr char kSearch[] = "Search";
constexpr char kMinSize[] = "MIN_SIZE";
constexpr char kMaxSize[] = "MAX_SIZE";
constexpr char kLeaveOutEmpty[] = "LEAVE_OUT_EMPTY";

// Empty values are not written: a scope left as it comes adds no section.
bool Storable(const std::string& value) {
  return !value.empty() && value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

ScopeSettings ReadScopeSettings(const IniFile& ini) {
  ScopeSettings scope;
  // KeyLines returns a copy, so values can be moved out without touching `ini`. Folders keep file
  // order; the number in the key is not read.
  for (auto& [key, value] : ini.KeyLines(kExclusions))
    if (key.starts_with(kFolderKey) && !value.empty())
      scope.excluded_folders.push_back(std::move(value));
  scope.excluded_names = ini.Value(kExclusions, kNames, "");
  scope.min_size = ini.Value(kSearch, kMinSize, "");
  scope.max_size = ini.Value(kSearch, kMaxSize, "");
  scope.leave_out_empty = ini.Value(kSearch, kLeaveOutEmpty, "0") == "1";
  return scope;
}

void WriteScopeSettings(const ScopeSettings& scope, IniFile& ini) {
  IniFile::Entries exclusions;
  size_t folders = 0;
  // The counter moves only for stored folders, so the numbers have no gaps: "/a", "", "/b" become
  // FOLDER_0=/a and FOLDER_1=/b.
  for (const std::string& folder : scope.excluded_folders)
    if (Storable(folder)) exclusions.emplace_back(kFolderKey + std::to_string(folders++), folder);
  if (Storable(scope.excluded_names)) exclusions.emplace_back(kNames, scope.excluded_names);
  ini.ReplaceSection(kExclusions, exclusions);
  IniFile::Entries search;
  if (Storable(scope.min_size)) search.emplace_back(kMinSize, scope.min_size);
  if (Storable(scope.max_size)) search.emplace_back(kMaxSize, scope.max_size);
  if (scope.leave_out_empty) search.emplace_back(kLeaveOutEmpty, "1");
  ini.ReplaceSection(kSearch, search);
}

ScopeSettings LoadScopeSettings(const std::string& ini_path) {
  IniFile ini;
  // The result can be dropped: a failed load leaves `ini` empty, which reads as defaults.
  ini.Load(ini_path);
  return ReadScopeSettings(ini);
}

SaveResult SaveScopeSettings(const std::string& ini_path, const ScopeSettings& scope) {
  return UpdateSettingsFile(ini_path, [&](IniFile& ini) { WriteScopeSettings(scope, ini); });
}

}  // namespace parvello::settings
