/*
 * Checks how a search scope of excluded folders, name masks and size limits is stored in an INI
 * file shared with other settings. Saving writes to [Exclusions] and [Search] and keeps the other
 * sections; the general settings are saved through their own functions and must keep the scope in
 * turn. A scope of default values leaves neither section in the file.
 */
#include "settings/scope_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings_file.h"
#include "tests/support/temp_tree.h"

namespace parvello::settings {
namespace {

using testing::ReadWholeFile;
using testing::TempTree;

TEST(ScopeSettings, RoundTripInSectionsOfTheirOwnKeepingTheRest) {
  TempTree tree;
  const std::string path = tree.Path("Parvello.ini");
  const std::string before =
      "[Parameters]\r\nFILE_MASK=*.jpg\r\nDefaultLanguage=\r\n[Folders]\r\nSEARCH_IN_0=/a/\r\n"
      "[Other]\r\nKEY=/keep/\r\n";
  tree.Write("Parvello.ini", before);
  const ScopeSettings scope{{"/a/cache/", "/a/tmp"}, "*.tmp;~*", "1K", "2G", true};
  ASSERT_TRUE(SaveScopeSettings(path, scope).saved);
  // New sections go to the end, so the earlier text must come back as the unchanged start of the
  // file.
  EXPECT_EQ(ReadWholeFile(path), before +
                                     "[Exclusions]\r\nFOLDER_0=/a/cache/\r\nFOLDER_1=/a/tmp\r\n"
                                     "NAMES=*.tmp;~*\r\n[Search]\r\nMIN_SIZE=1K\r\nMAX_SIZE=2G\r\n"
                                     "LEAVE_OUT_EMPTY=1\r\n");
  EXPECT_EQ(LoadScopeSettings(path), scope);
  // The window's own save keeps the scope, and the scope's keeps the rest.
  Settings settings = LoadSettings(path);
  settings.file_mask = "*.png";
  ASSERT_TRUE(SaveSettings(path, settings).saved);
  EXPECT_EQ(LoadScopeSettings(path), scope);

  // Back to the defaults: no section of the scope is left.
  ASSERT_TRUE(SaveScopeSettings(path, {}).saved);
  EXPECT_EQ(LoadScopeSettings(path), ScopeSettings{});
  EXPECT_EQ(ReadWholeFile(path).find("[Exclusions]"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(path).find("[Search]"), std::string::npos);
  EXPECT_NE(ReadWholeFile(path).find("[Other]\r\nKEY=/keep/\r\n"), std::string::npos);
}

TEST(ScopeSettings, OddValuesAreReadAsDefaultsOrLeftOut) {
  IniFile ini(
      "[Exclusions]\r\nFOLDER_0=\r\nOTHER=/x/\r\nFOLDER_7=/y/"
      "\r\n[Search]\r\nLEAVE_OUT_EMPTY=yes\r\n");
  const ScopeSettings read = ReadScopeSettings(ini);
  // The numbers need not run without gaps: FOLDER_7 counts alone, the empty FOLDER_0 is skipped
  // and OTHER is no folder key.
  EXPECT_EQ(read.excluded_folders, std::vector<std::string>{"/y/"});
  // Saving writes 1 for true, and "yes" is not taken for it.
  EXPECT_FALSE(read.leave_out_empty);
  ScopeSettings scope;
  // A line feed cannot stand in an INI value, so that folder is left out and /b/ still gets
  // written.
  scope.excluded_folders = {"/two\nlines/", "/b/"};
  WriteScopeSettings(scope, ini);
  EXPECT_EQ(ReadScopeSettings(ini).excluded_folders, std::vector<std::string>{"/b/"});
}

}  // namespace
}  // namespace parvello::settings
