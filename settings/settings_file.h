// Parvello.ini: the places, the file mask and the language, read at start-up
// and written at close.
#pragma once

#include <string>
#include <vector>

namespace parvello::settings {

struct Settings {
  std::vector<std::string> places;  // folder paths, in panel order
  std::string file_mask;            // text of the mask field
  std::string default_language;     // full path of the language file, empty for English
};

// Reads `ini_path`; missing file, sections or keys give the defaults.
Settings LoadSettings(const std::string& ini_path);
// Writes `settings` into `ini_path`, keeping every other section, key and
// comment of the file. False when the file cannot be written (the caller drops it).
bool SaveSettings(const std::string& ini_path, const Settings& settings);

}  // namespace parvello::settings
