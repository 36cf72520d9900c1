// Which language file the program starts with: the desktop's language on a
// first start, and a remembered file kept by its name so that it is found
// again when the install moves.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace parvello::localisation {

// The locale variables, as the process got them.
struct LocaleEnvironment {
  std::string language;     // $LANGUAGE: a colon list of preferences, e.g. "it:de"
  std::string lc_all;       // $LC_ALL
  std::string lc_messages;  // $LC_MESSAGES
  std::string lang;         // $LANG
};
LocaleEnvironment ReadLocaleEnvironment();

// The file among `language_files` (paths, in the Languages menu's order) for
// the desktop's language, or empty for English (English asked for, or no file
// for the language). The messages' locale is the first set of $LC_ALL,
// $LC_MESSAGES, $LANG; as gettext does, $LANGUAGE is read only when that
// locale is not "C" or "POSIX", and each of its entries is tried in turn
// before the locale itself. A language code ("it", from "it_IT.UTF-8@euro")
// matches a file named after the language in English ("Italian.lng", any case).
std::string DesktopLanguageFile(const LocaleEnvironment& environment,
                                const std::vector<std::string>& language_files);

// What the settings keep for the language file `path`: its name when it lies
// directly in one of `language_folders` (each ending with '/'), else the path.
std::string StoredLanguageName(const std::string& path,
                               const std::vector<std::string>& language_folders);

// The file that `stored` (a name or, as older versions kept it, a full path)
// means now: the first of `language_folders` holding that name, or for a
// full path the path itself, else its name in the folders (the install
// moved). Empty when nothing is found. `present(path)` tells whether a
// regular file is there.
std::string FindStoredLanguage(const std::string& stored,
                               const std::vector<std::string>& language_folders,
                               const std::function<bool(const std::string& path)>& present);

// The help pages for the language file `language_file` (empty for English),
// best first: Parvello.<Language>.html beside the file, then in each of
// `language_folders`, then the English Parvello.html in each folder.
std::vector<std::string> HelpPages(const std::string& language_file,
                                   const std::vector<std::string>& language_folders);

}  // namespace parvello::localisation
