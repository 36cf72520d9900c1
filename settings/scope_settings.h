// The scope of a search in Parvello.ini, in sections of its own so that the
// others stay as they are, read and written apart from LoadSettings and
// SaveSettings (which keep every section they do not write):
//   [Exclusions]  FOLDER_0, FOLDER_1 ... (folder paths), NAMES (a ';' list)
//   [Search]      MIN_SIZE, MAX_SIZE (as typed, "10K"; empty: no limit),
//                 LEAVE_OUT_EMPTY (0 or 1)
#pragma once

#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace parvello::settings {

struct ScopeSettings {
  std::vector<std::string> excluded_folders;
  std::string excluded_names;
  std::string min_size;
  std::string max_size;
  bool leave_out_empty = false;
  bool operator==(const ScopeSettings&) const = default;
};

ScopeSettings ReadScopeSettings(const IniFile& ini);
// Rewrites both sections whole, with only the keys that differ from the
// defaults (none: no section); a value holding a line break cannot be
// stored and is left out.
void WriteScopeSettings(const ScopeSettings& scope, IniFile& ini);

// The scope in `ini_path`: defaults when the file, a section or a key is
// missing or the file cannot be read.
ScopeSettings LoadScopeSettings(const std::string& ini_path);
// Writes the scope into `ini_path`, keeping everything else in it; refused
// (nothing written) when the file is there but cannot be read.
SaveResult SaveScopeSettings(const std::string& ini_path, const ScopeSettings& scope);

}  // namespace parvello::settings
