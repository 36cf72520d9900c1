#include "settings/view_settings.h"

namespace parvello::settings {
namespace {

constexpr char kView[] = "View";
constexpr char kPreview[] = "PREVIEW";

}  // namespace

ViewSettings LoadViewSettings(const std::string& ini_path) {
  IniFile ini;
  ini.Load(ini_path);
  return {ini.Value(kView, kPreview, "0") == "1"};
}

SaveResult SaveViewSettings(const std::string& ini_path, const ViewSettings& view) {
  IniFile ini;
  if (const LoadResult loaded = ini.Load(ini_path); loaded.status == LoadStatus::kUnreadable)
    return {false, "\"" + ini_path + "\" could not be read: " + loaded.reason};
  IniFile::Entries entries;
  if (view.preview) entries.emplace_back(kPreview, "1");
  ini.ReplaceSection(kView, entries);
  return ini.Save(ini_path);
}

}  // namespace parvello::settings
