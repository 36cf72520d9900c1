/*
 * Drives LoadSettings and SaveSettings on files in a TempTree and compares the bytes on disk. The
 * cases hand a file through load, save and load again, because a save merges into what already
 * stands there: comments, foreign sections and key spellings survive, while the lists of places
 * are written anew. The last two cases are saves that must not succeed. SaveResult's refusal tells
 * them apart: it is empty when the writing failed, and equal to the load's own message when the
 * file is there but cannot be read.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "tests/support/temp_tree.h"

namespace parvello::settings {
namespace {

using testing::AsOrdinaryUser;
using testing::ReadWholeFile;
using testing::TempTree;
using Strings = std::vector<std::string>;

TEST(SettingsFile, TheFirstRunGivesDefaultsAndWritesThem) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  // Starts non-empty, so that the check after the load proves LoadSettings clears the string
  // itself and does not just leave it alone.
  std::string unreadable = "stale";
  const Settings settings = LoadSettings(path, &unreadable);
  EXPECT_EQ(unreadable, "") << "a missing file is no failure";
  EXPECT_EQ(settings.places, Strings{});
  EXPECT_EQ(settings.file_mask, "*.*");
  EXPECT_EQ(settings.default_language, "");
  EXPECT_FALSE(settings.language_remembered) << "a first start takes the desktop's language";
  ASSERT_TRUE(SaveSettings(path, settings).saved);
  // No places, so no [Folders] section. The language is stored even though it is empty, and
  // loading this file then counts it as remembered, which the absent file did not.
  EXPECT_EQ(ReadWholeFile(path), "[Parameters]\r\nFILE_MASK=*.*\r\nDefaultLanguage=\r\n");
  EXPECT_TRUE(LoadSettings(path).language_remembered) << "English, once saved, is remembered";
}

TEST(SettingsFile, EveryNonEmptyKeyOfFoldersIsAPlaceAndIsRenumberedOnSaving) {
  TempTree tree;
  // The input departs from what a save writes in several ways at once: a lower-case section name,
  // freely named keys, an empty value, the same key twice, a place listed twice and bare line
  // feeds.
  const std::string path = tree.Write("Parvello.ini",
                                      "; my settings\n"
                                      "[folders]\n"
                                      "A=/x/\n"
                                      "B=\n"
                                      "SEARCH_IN_7=/y/\n"
                                      "SEARCH_IN_7=/x/\n"
                                      "[Parameters]\n"
                                      "Window=kept\n"
                                      "file_mask=\n"
                                      "DefaultLanguage=/usr/share/parvello/Italian.lng\n"
                                      "[Other]\n"
                                      "k=v\n");
  const Settings settings = LoadSettings(path);
  EXPECT_EQ(settings.places, (Strings{"/x/", "/y/", "/x/"})) << "file order, duplicates kept";
  EXPECT_EQ(settings.file_mask, "") << "an empty mask stays empty";
  EXPECT_EQ(settings.default_language, "/usr/share/parvello/Italian.lng");

  ASSERT_TRUE(SaveSettings(path, settings).saved);
  // The old [folders] section is gone from its spot and stands at the end, numbered 0 to 2 in the
  // order loaded. The keys of [Parameters] are updated where they stood, so file_mask keeps its
  // spelling and Window its value. Every line now ends in CRLF.
  EXPECT_EQ(ReadWholeFile(path),
            "; my settings\r\n"
            "[Parameters]\r\n"
            "Window=kept\r\n"
            "file_mask=\r\n"
            "DefaultLanguage=/usr/share/parvello/Italian.lng\r\n"
            "[Other]\r\n"
            "k=v\r\n"
            "[Folders]\r\n"
            "SEARCH_IN_0=/x/\r\n"
            "SEARCH_IN_1=/y/\r\n"
            "SEARCH_IN_2=/x/\r\n");
  const Settings again = LoadSettings(path);
  EXPECT_EQ(again.places, settings.places);
  EXPECT_EQ(again.file_mask, settings.file_mask);
  EXPECT_EQ(again.default_language, settings.default_language);
}

TEST(SettingsFile, ProtectedPlacesHaveASectionOfTheirOwnBesideTheFolders) {
  TempTree tree;
  const std::string path = tree.Write("Parvello.ini",
                                      "[Folders]\n"
                                      "SEARCH_IN_0=/x/\n"
                                      "[Protected]\n"
                                      "PLACE_3=/x/keep/\n"
                                      "other=\n"
                                      "any=/ref/\n");
  Settings settings = LoadSettings(path);
  EXPECT_EQ(settings.places, Strings{"/x/"}) << "a protected place is no place to search in";
  // As in [Folders], the key's name does not matter, only that its value is not empty: other= is
  // passed over.
  EXPECT_EQ(settings.protected_places, (Strings{"/x/keep/", "/ref/"}));

  // A path with a line feed would break its line in two, so it is left out and the numbers close
  // up: /new/, third in the list, is stored as PLACE_1.
  settings.protected_places = {"/ref/", "/two\nlines/", "/new/"};
  ASSERT_TRUE(SaveSettings(path, settings).saved);
  EXPECT_EQ(ReadWholeFile(path),
            "[Folders]\r\n"
            "SEARCH_IN_0=/x/\r\n"
            "[Protected]\r\n"
            "PLACE_0=/ref/\r\n"
            "PLACE_1=/new/\r\n"
            "[Parameters]\r\n"
            "FILE_MASK=*.*\r\n"
            "DefaultLanguage=\r\n");
  EXPECT_EQ(LoadSettings(path).protected_places, (Strings{"/ref/", "/new/"}));

  settings.protected_places.clear();
  ASSERT_TRUE(SaveSettings(path, settings).saved);
  EXPECT_EQ(ReadWholeFile(path).find("Protected"), std::string::npos) << "none: no section";
}

TEST(SettingsFile, SavingWhatChangedKeepsTheRest) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  // The braces fill places, file_mask and default_language in that order; the remaining members
  // keep their defaults.
  ASSERT_TRUE(SaveSettings(path, {{"/a/", "/b/"}, "*.jpg;*.gif", "/l/Italian.lng"}).saved);
  ASSERT_TRUE(SaveSettings(path, {{"/c/"}, "*.png", ""}).saved);
  EXPECT_EQ(
      ReadWholeFile(path),
      "[Parameters]\r\nFILE_MASK=*.png\r\nDefaultLanguage=\r\n[Folders]\r\nSEARCH_IN_0=/c/\r\n");
  ASSERT_TRUE(SaveSettings(path, {{}, "*.png", ""}).saved);
  EXPECT_EQ(LoadSettings(path).places, Strings{}) << "no places, no section";
}

TEST(SettingsFile, APlaceThatCannotBeStoredIsLeftOutWithoutAGap) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  ASSERT_TRUE(SaveSettings(path, {{"/a/", "/two\nlines/", "/b/"}, "*.*", ""}).saved);
  EXPECT_EQ(LoadSettings(path).places, (Strings{"/a/", "/b/"}));
  // Numbers are given to stored places only: /b/ is third in the list but gets 1, not 2.
  EXPECT_NE(ReadWholeFile(path).find("SEARCH_IN_1=/b/\r\n"), std::string::npos);
}

TEST(SettingsFile, AFailedSaveIsReported) {
  TempTree tree;
  // TempTree::Path only builds the name, so the folder "missing" does not exist, and saving does
  // not make it. Nothing unreadable stands at the path, hence the empty refusal.
  const SaveResult result = SaveSettings(tree.Path("missing/Parvello.ini"), {{"/a/"}, "*.*", ""});
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(result.refusal, "");
}

// Saving the defaults over a file that could not be read would lose the
// places, the mask and every other section in it.
TEST(SettingsFile, AFileThatIsThereButCannotBeReadIsNeverSavedOver) {
  constexpr char kStored[] = "[Folders]\r\nSEARCH_IN_0=/kept/\r\n[Mine]\r\nk=v\r\n";
  const struct {
    const char* name;
    mode_t mode;
    const char* link_to;  // the settings file is a link to this, when given
  } cases[] = {
      {"no read permission", 0000, nullptr},
      {"a read error", 0600, "/proc/self/mem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    // Writable by the ordinary user, so that only the rule keeps the file.
    ASSERT_EQ(chmod(tree.Root().c_str(), 0777), 0);
    std::string path = tree.Write("Parvello.ini", kStored);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.link_to) {
      path = tree.Path("link.ini");
      ASSERT_EQ(symlink(c.link_to, path.c_str()), 0);
    }
    {
      // Only the load and the save run as the ordinary user. The block ends before the file is
      // made readable and compared, which needs the test's own rights again.
      AsOrdinaryUser user;
      std::string unreadable;
      const Settings settings = LoadSettings(path, &unreadable);
      EXPECT_NE(unreadable.find(path), std::string::npos) << unreadable;
      EXPECT_EQ(settings.places, Strings{});
      EXPECT_EQ(settings.file_mask, "*.*");
      const SaveResult result = SaveSettings(path, settings);
      EXPECT_FALSE(result.saved);
      // The save is given just the path and the settings, and still refuses with the very text the
      // load reported.
      EXPECT_EQ(result.refusal, unreadable);
    }
    // The real file is named afresh because path is link.ini in the second case. Without the
    // chmod, ReadWholeFile could give an empty string for a file of mode 0000.
    ASSERT_EQ(chmod(tree.Path("Parvello.ini").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(tree.Path("Parvello.ini")), kStored);
  }
}

}  // namespace
}  // namespace parvello::settings
