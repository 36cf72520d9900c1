/*
 * Turns locale settings into a language file, and a chosen file into a name that can be remembered
 * and found again. DesktopLanguageFile takes the values read by ReadLocaleEnvironment, puts the
 * wanted locales in order and asks FileFor about each until one gives an answer.
 * StoredLanguageName and FindStoredLanguage are a pair: the first cuts a known folder off a path,
 * the second looks for the name in the folders. HelpPages builds candidate paths without testing
 * whether they exist. Folders and names are joined by plain concatenation, so each folder must end
 * with '/'.
 */
#include "localisation/language_choice.h"

#include <stdlib.h>
#include <strings.h>

#include <string_view>

namespace parvello::localisation {
namespace {

struct LanguageName {
  const char* code;  // ISO 639-1
  const char* name;  // the language's English name, as language files are named
};

// Codes are compared exactly, in lower case. "nb" and "no" both lead to Norwegian.lng. A code
// without a row here counts as no match, so the next preference gets its turn.
constexpr LanguageName kLanguages[] = {
    {"ar", "Arabic"},     {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"cs", "Czech"},
    {"da", "Danish"},     {"de", "German"},    {"el", "Greek"},      {"en", "English"},
    {"es", "Spanish"},    {"et", "Estonian"},  {"fi", "Finnish"},    {"fr", "French"},
    {"he", "Hebrew"},     {"hr", "Croatian"},  {"hu", "Hungarian"},  {"it", "Italian"},
    {"ja", "Japanese"},   {"ko", "Korean"},    {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"nb", "Norwegian"},  {"nl", "Dutch"},     {"no", "Norwegian"},  {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sr", "Serbian"},   {"sv", "Swedish"},    {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"zh", "Chinese"},
};

std::string Variable(const char* name) {
  const char* value = getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null. Unset
  // and empty therefore look the same to the callers.
  return value ? value : "";
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "it_IT.UTF-8@euro" -> "it".
std::string_view LanguageCode(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

const char* EnglishName(std::string_view code) {
  for (const LanguageName& entry : kLanguages)
    if (code == entry.code) return entry.name;
  return nullptr;
}

enum class Match { kNone, kEnglish, kFile };

// kEnglish is returned without looking at the list, as English needs no file; kNone lets the
// caller go on. `file` is written only together with kFile.
Match FileFor(std::string_view locale, const std::vector<std::string>& language_files,
              std::string* file) {
  const char* name = EnglishName(LanguageCode(locale));
  if (!name) return Match::kNone;
  if (std::string_view(name) == "English") return Match::kEnglish;
  const std::string wanted = std::string(name) + ".lng";
  // The sizes must agree first, so that strncasecmp compares whole names and not just a prefix.
  for (const std::string& path : language_files)
    if (const std::string_view base = BaseName(path);
        base.size() == wanted.size() && strncasecmp(base.data(), wanted.data(), base.size()) == 0) {
      *file = path;
      return Match::kFile;
    }
  return Match::kNone;
}

}  // namespace

LocaleEnvironment ReadLocaleEnvironment() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

std::string DesktopLanguageFile(const LocaleEnvironment& environment,
                                const std::vector<std::string>& language_files) {
  std::string_view locale;
  for (const std::string* variable :
       {&environment.lc_all, &environment.lc_messages, &environment.lang})
    if (!variable->empty()) {
      locale = *variable;
      break;
    }
  // An empty locale counts as plain too, so $LANGUAGE alone has no effect when the other three
  // variables are unset or empty.
  const bool plain =
      locale.empty() || locale == "C" || locale.starts_with("C.") || locale == "POSIX";
  std::vector<std::string_view> preferences;
  if (!plain)
    for (std::string_view rest = environment.language; !rest.empty();) {
      const std::size_t colon = rest.find(':');
      preferences.push_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  preferences.push_back(locale);
  std::string file;
  // English ends the search just as a file does: "en:it" gives an empty result even if Italian.lng
  // is there. With "da:it" and only Italian.lng, Danish finds no file and Italian is taken. An
  // empty entry, as in "it::de", matches no code and is passed over.
  for (const std::string_view preference : preferences)
    if (const Match match = FileFor(preference, language_files, &file); match != Match::kNone)
      return match == Match::kFile ? file : std::string();
  return {};
}

std::string StoredLanguageName(const std::string& path,
                               const std::vector<std::string>& language_folders) {
  for (const std::string& folder : language_folders)
    if (path.size() > folder.size() && path.starts_with(folder) &&
        path.find('/', folder.size()) == std::string::npos)
      return path.substr(folder.size());
  return path;
}

std::string FindStoredLanguage(const std::string& stored,
                               const std::vector<std::string>& language_folders,
                               const std::function<bool(const std::string& path)>& present) {
  if (stored.empty()) return {};
  // A bare name is not tried as it stands, since as a path it would mean the working directory.
  if (stored.find('/') != std::string::npos && present(stored)) return stored;
  const std::string_view name = BaseName(stored);
  // A stored text ending in '/' leaves no name; going on would ask about the folders themselves.
  if (name.empty()) return {};
  for (const std::string& folder : language_folders) {
    std::string path = folder;
    path += name;
    if (present(path)) return path;
  }
  return {};
}

std::vector<std::string> HelpPages(const std::string& language_file,
                                   const std::vector<std::string>& language_folders) {
  std::vector<std::string> pages;
  const std::string_view name = BaseName(language_file);
  constexpr std::string_view kExtension = ".lng";
  if (name.size() > kExtension.size() && name.ends_with(kExtension)) {
    const std::string page =
        "Parvello." + std::string(name.substr(0, name.size() - kExtension.size())) + ".html";
    pages.push_back(language_file.substr(0, language_file.size() - name.size()) + page);
    // When the language file lies in one of these folders, that folder's page is already first in
    // the list and is not added again.
    for (const std::string& folder : language_folders)
      if (folder + page != pages.front()) pages.push_back(folder + page);
  }
  for (const std::string& folder : language_folders) pages.push_back(folder + "Parvello.html");
  return pages;
}

}  // namespace parvello::localisation
