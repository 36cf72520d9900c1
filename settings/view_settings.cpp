/*
 * Keeps the preview flag in a section of its own; saving goes through UpdateSettingsFile, so the
 * rest of the file is carried over.
 */
#include "settings/view_settings.h"

#include "settings/settings_file.h"

namespace parvello::settings {
namespace {

constexpr char kView[] = "View";
constexpr char kPreview[] = "PREVIEW";

}  // namespace

ViewSettings LoadViewSettings(const std::string& ini_path) {
  IniFile ini;
  ini.Load(ini_path);
  // Only the exact text "1" turns the preview on.
  return {ini.Value(kView, kPreview, "0") == "1"};
}

SaveResult SaveViewSettings(const std::string& ini_path, const ViewSettings& view) {
  return UpdateSettingsFile(ini_path, [&](IniFile& ini) { WriteViewSettings(view, ini); });
}

void WriteViewSettings(const ViewSettings& view, IniFile& ini) {
  IniFile::Entries entries;
  // When off, the list stays empty and ReplaceSection just removes the section.
  if (view.preview) entries.emplace_back(kPreview, "1");
  ini.ReplaceSection(kView, entries);
}

}  // namespace parvello::settings
