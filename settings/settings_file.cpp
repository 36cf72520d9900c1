/*
 * Moves the main settings between a Settings value and the INI file, and holds the load, change,
 * save cycle that the scope and view settings share. Loading fills the value from whatever could
 * be read. Saving passes WriteSettings to UpdateSettingsFile, which applies it to a freshly loaded
 * copy, so content the change does not touch is written back.
 */
#include "settings/settings_file.h"

namespace parvello::settings {
namespace {
constexpr char kFolders[] = "Folders";
constexpr char kParameters[] = "Parameters";
constexpr char kFileMask[] = "FILE_MASK";
constexpr char kDefaultLanguage[] = "DefaultLanguage";
constexpr char kPlaceKey[] = "SEARCH_IN_";
constexpr char kProtected[] = "Protected";
constexpr char kProtectedKey[] = "PLACE_";

// Every key of the section is a path, whatever its name; empty values are none.
std::vector<std::string> Paths(IniFile& ini, const char* section) {
  std::vector<std::string> paths;
  for (auto& [key, value] : ini.KeyLines(section))
    if (!value.empty()) paths.push_back(std::move(value));
  return paths;
}

// `paths` as KEY0, KEY1, ...; a path holding a line break cannot be stored.
IniFile::Entries Numbered(const std::vector<std::string>& paths, const char* key) {
  // The next number is the count of entries stored so far, so a skipped path leaves no gap: with
  // the second of three paths skipped, the third becomes KEY1.
  IniFile::Entries entries;
  for (const std::string& path : paths)
    if (path.find_first_of("\r\n") == std::string::npos)
      entries.emplace_back(key + std::to_string(entries.size()), path);
  return entries;
}

std::string Unreadable(const std::string& ini_path, const LoadResult& loaded) {
  return "\"" + ini_path + "\" could not be read: " + loaded.reason;
}
}  // namespace

Settings LoadSettings(const std::string& ini_path, std::string* unreadable) {
  IniFile ini;
  const LoadResult loaded = ini.Load(ini_path);
  if (unreadable)
    *unreadable = loaded.status == LoadStatus::kUnreadable ? Unreadable(ini_path, loaded) : "";
  Settings settings;
  settings.places = Paths(ini, kFolders);
  settings.protected_places = Paths(ini, kProtected);
  settings.file_mask = ini.Value(kParameters, kFileMask, "*.*");
  settings.default_language = ini.Value(kParameters, kDefaultLanguage, "");
  // Asks for the key, not its value: an empty language means English was remembered, while a
  // missing key means nothing was.
  settings.language_remembered = ini.HasKey(kParameters, kDefaultLanguage);
  return settings;
}

SaveResult SaveSettings(const std::string& ini_path, const Settings& settings) {
  return UpdateSettingsFile(ini_path, [&](IniFile& ini) { WriteSettings(settings, ini); });
}

SaveResult UpdateSettingsFile(const std::string& ini_path,
                              const std::function<void(IniFile& ini)>& change) {
  IniFile ini;
  // Only kUnreadable stops here. With kMissing the change starts from an empty `ini`, and Save
  // then writes a new file.
  if (const LoadResult loaded = ini.Load(ini_path); loaded.status == LoadStatus::kUnreadable)
    return {false, Unreadable(ini_path, loaded)};
  change(ini);
  return ini.Save(ini_path);
}

void WriteSettings(const Settings& settings, IniFile& ini) {
  ini.ReplaceSection(kFolders, Numbered(settings.places, kPlaceKey));
  ini.ReplaceSection(kProtected, Numbered(settings.protected_places, kProtectedKey));
  // Set key by key, since ReplaceSection would drop the other keys of this section. A value with a
  // line break is refused by SetValue and the old one stays.
  ini.SetValue(kParameters, kFileMask, settings.file_mask);
  ini.SetValue(kParameters, kDefaultLanguage, settings.default_language);
}

}  // namespace parvello::settings
