// Where the interface languages and their help are: the language files
// (*.lng) of the program's folders and the help file that goes with one.
#pragma once

#include <string>
#include <vector>

namespace parvello::localisation {

struct LanguageFile {
  std::string path;  // the folder given, then the name
  std::string name;  // the entry's name as the folder holds it, e.g. "Italian.lng"
};

// The entries named *.lng of each folder in turn (a folder that cannot be
// listed gives none), every kind of entry and hidden ones included, in the
// order the file system lists them. `folders` end with '/'.
std::vector<LanguageFile> FindLanguageFiles(const std::vector<std::string>& folders);

// The help file's name for the language file in use: "Parvello.chm" for
// none (English), else "Parvello.<name without .lng>.chm".
std::string HelpFileName(const std::string& language_file);

// The first of `folders` + HelpFileName(language_file) that is a regular
// file (links followed, as for a file the user names), or empty.
std::string FindHelpFile(const std::vector<std::string>& folders, const std::string& language_file);

}  // namespace parvello::localisation
