// Parvello.ini: the places, the file mask and the language, read at start-up
// and written at close.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace parvello::settings {

inline constexpr char kSettingsFileName[] = "Parvello.ini";

struct Settings {
  std::vector<std::string> places;  // folder paths, in panel order
  std::string file_mask;            // text of the mask field
  // The language file: a name found in the language folders, or a full path
  // (as older versions stored it); empty for English.
  std::string default_language;
  // Whether the file holds a language at all (English included): a start
  // with none remembered takes the desktop's language.
  bool language_remembered = false;
  // Folder paths whose files are never removed (a default, so that the
  // settings may be given without it).
  std::vector<std::string> protected_places = {};
};

// Reads `ini_path`; missing file, sections or keys give the defaults. A file
// that is there but cannot be read gives the defaults too, and `unreadable`
// (when given) the reason; otherwise it is cleared.
Settings LoadSettings(const std::string& ini_path, std::string* unreadable = nullptr);
// Writes `settings` into `ini_path`, keeping every other section, key and
// comment of the file: "Folders" is rewritten as SEARCH_IN_0, SEARCH_IN_1, ...
// (a place whose path holds a line break cannot be stored and is left out),
// FILE_MASK and DefaultLanguage are set in "Parameters", and "Protected" is
// rewritten as PLACE_0, PLACE_1, ... (a section of its own, since every key
// of "Folders" is read as a place). The file is replaced
// whole or not at all. A file that is there but cannot be read is never
// written over, since all it holds would be lost; that, and a link that is
// not the user's (IniFile::Save), is a refusal.
SaveResult SaveSettings(const std::string& ini_path, const Settings& settings);

// Reads `ini_path`, lets `change` edit it and writes it back: one read and
// one write, however many sections the change touches. A file that is there
// but cannot be read is not written over (a refusal), as in SaveSettings.
SaveResult UpdateSettingsFile(const std::string& ini_path,
                              const std::function<void(IniFile& ini)>& change);
// The sections and keys SaveSettings writes, into `ini`.
void WriteSettings(const Settings& settings, IniFile& ini);

}  // namespace parvello::settings
