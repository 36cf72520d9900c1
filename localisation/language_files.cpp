/*
 * Lists the language files in the program's folders and finds the help file that belongs to one of
 * them. Folder order decides: FindLanguageFiles keeps it in its result, without removing equal
 * names, and FindHelpFile stops at the first folder that has the file.
 */
#include "localisation/language_files.h"

#include <sys/stat.h>

#include "platform/folder_listing.h"

namespace parvello::localisation {
namespace {

constexpr std::string_view kLanguageSuffix = ".lng";

// The size test comes first because the unsigned subtraction would wrap for a shorter text. Case
// counts, so "X.LNG" does not match.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::vector<LanguageFile> FindLanguageFiles(const std::vector<std::string>& folders) {
  std::vector<LanguageFile> found;
  for (const std::string& folder : folders) {
    platform::FolderListing listing;
    if (!listing.Open(folder)) continue;
    platform::FolderEntry entry;
    while (listing.Next(entry))
      if (EndsWith(entry.name, kLanguageSuffix))
        found.push_back({folder + std::string(entry.name), std::string(entry.name)});
  }
  return found;
}

std::string HelpFileName(const std::string& language_file) {
  if (language_file.empty()) return "Parvello.chm";
  // Without a '/' rfind gives npos, and npos + 1 is 0, so the whole string is the name.
  std::string name = language_file.substr(language_file.rfind('/') + 1);
  if (EndsWith(name, kLanguageSuffix)) name.resize(name.size() - kLanguageSuffix.size());
  return "Parvello." + name + ".chm";
}

std::string FindHelpFile(const std::vector<std::string>& folders,
                         const std::string& language_file) {
  const std::string name = HelpFileName(language_file);
  for (const std::string& folder : folders) {
    struct stat status {};
    if (stat((folder + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
      return folder + name;
  }
  return {};
}

}  // namespace parvello::localisation
