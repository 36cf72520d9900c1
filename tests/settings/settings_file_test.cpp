#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "tests/support/temp_tree.h"

namespace parvello::settings {
namespace {

using testing::ReadWholeFile;
using testing::TempTree;
using Strings = std::vector<std::string>;

TEST(SettingsFile, TheFirstRunGivesDefaultsAndWritesThem) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  const Settings settings = LoadSettings(path);
  EXPECT_EQ(settings.places, Strings{});
  EXPECT_EQ(settings.file_mask, "*.*");
  EXPECT_EQ(settings.default_language, "");
  ASSERT_TRUE(SaveSettings(path, settings));
  EXPECT_EQ(ReadWholeFile(path), "[Parameters]\r\nFILE_MASK=*.*\r\nDefaultLanguage=\r\n");
}

TEST(SettingsFile, EveryNonEmptyKeyOfFoldersIsAPlaceAndIsRenumberedOnSaving) {
  TempTree tree;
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

  ASSERT_TRUE(SaveSettings(path, settings));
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

TEST(SettingsFile, SavingWhatChangedKeepsTheRest) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  ASSERT_TRUE(SaveSettings(path, {{"/a/", "/b/"}, "*.jpg;*.gif", "/l/Italian.lng"}));
  ASSERT_TRUE(SaveSettings(path, {{"/c/"}, "*.png", ""}));
  EXPECT_EQ(
      ReadWholeFile(path),
      "[Parameters]\r\nFILE_MASK=*.png\r\nDefaultLanguage=\r\n[Folders]\r\nSEARCH_IN_0=/c/\r\n");
  ASSERT_TRUE(SaveSettings(path, {{}, "*.png", ""}));
  EXPECT_EQ(LoadSettings(path).places, Strings{}) << "no places, no section";
}

TEST(SettingsFile, APlaceThatCannotBeStoredIsLeftOutWithoutAGap) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  ASSERT_TRUE(SaveSettings(path, {{"/a/", "/two\nlines/", "/b/"}, "*.*", ""}));
  EXPECT_EQ(LoadSettings(path).places, (Strings{"/a/", "/b/"}));
  EXPECT_NE(ReadWholeFile(path).find("SEARCH_IN_1=/b/\r\n"), std::string::npos);
}

TEST(SettingsFile, AFailedSaveIsReported) {
  TempTree tree;
  EXPECT_FALSE(SaveSettings(tree.Path("missing/Parvello.ini"), {{"/a/"}, "*.*", ""}));
}

TEST(SettingsFile, TheFileLivesInTheProgramFolder) {
  EXPECT_EQ(SettingsFilePath(), platform::ProgramFolder().data + "Parvello.ini");
}

}  // namespace
}  // namespace parvello::settings
