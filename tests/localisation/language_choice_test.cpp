/*
 * Checks how a language file is picked, remembered and matched to help pages, using made-up paths
 * and settings in place of the real environment and disk. DesktopLanguageFile turns locale
 * settings into one of the listed files. StoredLanguageName shortens a chosen path for keeping,
 * and FindStoredLanguage resolves it again, possibly against different folders. HelpPages then
 * lists candidate pages in order of preference.
 */
#include "localisation/language_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace parvello::localisation {
namespace {

using Strings = std::vector<std::string>;

TEST(LanguageChoice, TheDesktopsLanguagePicksTheFileOfThatLanguage) {
  // The upper-case name must still match Italian, while the .bak entry must not be taken for a
  // language file.
  const Strings files = {"/usr/share/parvello/German.lng", "/usr/share/parvello/ITALIAN.LNG",
                         "/usr/share/parvello/Italian.lng.bak"};
  const std::string german = files[0], italian = files[1];
  // The environment is filled by position: LANGUAGE, LC_ALL, LC_MESSAGES, LANG. For
  // "fr:pt_BR:it:de", the first two codes have no file, so "it" gives ITALIAN.LNG and "de" is not
  // reached.
  const struct {
    const char* name;
    LocaleEnvironment environment;
    std::string file;
  } cases[] = {
      {"LANG alone", {"", "", "", "it_IT.UTF-8"}, italian},
      {"LANG with a modifier", {"", "", "", "it_CH.UTF-8@euro"}, italian},
      {"LANG of a bare code", {"", "", "", "de"}, german},
      {"LC_MESSAGES over LANG", {"", "", "it_IT.UTF-8", "de_DE.UTF-8"}, italian},
      {"LC_ALL over LC_MESSAGES", {"", "de_AT.UTF-8", "it_IT.UTF-8", ""}, german},
      {"LANGUAGE over LC_ALL", {"it", "de_DE.UTF-8", "", ""}, italian},
      {"LANGUAGE's first with a file wins", {"fr:pt_BR:it:de", "", "", "en_GB.UTF-8"}, italian},
      {"LANGUAGE's English comes before a file", {"en:it", "", "", "it_IT.UTF-8"}, ""},
      {"LANGUAGE with nothing found falls back to the locale", {"fr:xx", "", "", "de_DE"}, german},
      {"LANGUAGE ignored under the C locale", {"it", "C.UTF-8", "", ""}, ""},
      {"LANGUAGE ignored with no locale at all", {"it", "", "", ""}, ""},
      {"POSIX", {"", "", "", "POSIX"}, ""},
      {"English desktop", {"", "", "", "en_US.UTF-8"}, ""},
      {"a language without a file", {"", "", "", "fr_FR.UTF-8"}, ""},
      {"an unknown code", {"", "", "", "xx_YY"}, ""},
      {"nothing set", {"", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DesktopLanguageFile(c.environment, files), c.file);
  }
  EXPECT_EQ(DesktopLanguageFile({"", "", "", "it_IT.UTF-8"}, {}), "") << "no files: English";
}

TEST(LanguageChoice, ARememberedFileIsKeptByNameAndFoundAfterTheInstallMoves) {
  const Strings before = {"/opt/old/bin/", "/opt/old/share/parvello/", "/home/u/.config/parvello/"};
  const Strings after = {"/usr/share/parvello/", "/home/u/.config/parvello/"};
  const std::set<std::string> files = {"/usr/share/parvello/Italian.lng",
                                       "/home/u/.config/parvello/Mine.lng",
                                       "/home/u/lng/Other.lng"};
  // Stands in for a disk lookup; it holds files by reference, so the set must outlive it.
  const auto present = [&files](const std::string& path) { return files.count(path) > 0; };
  // Only a file directly inside a listed folder is cut to its bare name. The one under sub/ keeps
  // its full path; that path is gone after the move, so its last part, Italian.lng, is tried in
  // the new folders.
  const struct {
    std::string chosen;  // as the Languages menu listed it before the move
    std::string stored;
    std::string found;  // after the move
  } cases[] = {
      {"/opt/old/share/parvello/Italian.lng", "Italian.lng", "/usr/share/parvello/Italian.lng"},
      {"/home/u/.config/parvello/Mine.lng", "Mine.lng", "/home/u/.config/parvello/Mine.lng"},
      {"/home/u/lng/Other.lng", "/home/u/lng/Other.lng", "/home/u/lng/Other.lng"},
      {"/opt/old/share/parvello/sub/Italian.lng", "/opt/old/share/parvello/sub/Italian.lng",
       "/usr/share/parvello/Italian.lng"},
      {"/opt/old/bin/Gone.lng", "Gone.lng", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Storing uses the old folders and finding the new ones, which is what simulates the move.
    const std::string stored = StoredLanguageName(c.chosen, before);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(FindStoredLanguage(stored, after, present), c.found);
  }
  // Passed straight in because StoredLanguageName would have shortened this path, so the table
  // cannot cover it.
  EXPECT_EQ(FindStoredLanguage("/opt/old/share/parvello/Italian.lng", after, present),
            "/usr/share/parvello/Italian.lng")
      << "an older version's full path, moved";
  EXPECT_EQ(StoredLanguageName("/usr/share/parvello/", after), "/usr/share/parvello/")
      << "a folder itself is no name";
}

TEST(LanguageChoice, TheHelpPageFollowsTheLanguageFileAndFallsBackToEnglish) {
  const Strings folders = {"/usr/share/parvello/", "/home/u/.config/parvello/"};
  // Translated pages from both folders come before any English one, and the language file's own
  // folder is not listed twice.
  EXPECT_EQ(
      HelpPages("/usr/share/parvello/Italian.lng", folders),
      (Strings{"/usr/share/parvello/Parvello.Italian.html",
               "/home/u/.config/parvello/Parvello.Italian.html",
               "/usr/share/parvello/Parvello.html", "/home/u/.config/parvello/Parvello.html"}));
  // A language file outside the folders puts its own directory first, but only for the translated
  // page.
  EXPECT_EQ(
      HelpPages("/home/u/lng/Deutsch.lng", {folders[0]}),
      (Strings{"/home/u/lng/Parvello.Deutsch.html", "/usr/share/parvello/Parvello.Deutsch.html",
               "/usr/share/parvello/Parvello.html"}));
  // A name with nothing before .lng, or with another extension, yields no translated page.
  for (const std::string english :
       {"", "/usr/share/parvello/.lng", "/usr/share/parvello/notes.txt"})
    EXPECT_EQ(HelpPages(english, {folders[0]}), Strings{"/usr/share/parvello/Parvello.html"})
        << english;
}

}  // namespace
}  // namespace parvello::localisation
