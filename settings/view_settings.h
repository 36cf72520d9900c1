// How the main window is laid out, in Parvello.ini's section of its own
// (read and written apart from LoadSettings and SaveSettings, which keep
// every section they do not write):
//   [View]  PREVIEW (0 or 1: the preview pane is shown)
#pragma once

#include <string>

#include "settings/ini_file.h"

namespace parvello::settings {

struct ViewSettings {
  bool preview = false;
  bool operator==(const ViewSettings&) const = default;
};

// Defaults when the file, the section or a key is missing or the file
// cannot be read.
ViewSettings LoadViewSettings(const std::string& ini_path);
// Writes the section into `ini_path`, keeping everything else in it (no
// section when all is default); refused when the file is there but cannot
// be read.
SaveResult SaveViewSettings(const std::string& ini_path, const ViewSettings& view);
// The [View] section SaveViewSettings writes, into `ini`.
void WriteViewSettings(const ViewSettings& view, IniFile& ini);

}  // namespace parvello::settings
