#include "settings/settings_file.h"


namespace parvello::settings {
namespace {
constexpr char kFolders[] = "Folders";
constexpr char kParameters[] = "Parameters";
constexpr char kFileMask[] = "FILE_MASK";
constexpr char kDefaultLanguage[] = "DefaultLanguage";
constexpr char kPlaceKey[] = "SEARCH_IN_";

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
  // Every key of the section is a place, whatever its name; empty values are none.
  for (auto& [key, value] : ini.KeyLines(kFolders))
    if (!value.empty()) settings.places.push_back(std::move(value));
  settings.file_mask = ini.Value(kParameters, kFileMask, "*.*");
  settings.default_language = ini.Value(kParameters, kDefaultLanguage, "");
  settings.language_remembered = ini.HasKey(kParameters, kDefaultLanguage);
  return settings;
}

SaveResult SaveSettings(const std::string& ini_path, const Settings& settings) {
  IniFile ini;
  if (const LoadResult loaded = ini.Load(ini_path); loaded.status == LoadStatus::kUnreadable)
    return {false, Unreadable(ini_path, loaded)};
  IniFile::Entries places;
  for (const std::string& place : settings.places)
    if (place.find_first_of("\r\n") == std::string::npos)
      places.emplace_back(kPlaceKey + std::to_string(places.size()), place);
  ini.ReplaceSection(kFolders, places);
  ini.SetValue(kParameters, kFileMask, settings.file_mask);
  ini.SetValue(kParameters, kDefaultLanguage, settings.default_language);
  return ini.Save(ini_path);
}

}  // namespace parvello::settings
