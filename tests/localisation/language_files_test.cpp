/*
 * Builds small folder trees and checks how language files are found in a list of folders and how
 * the help file for a language is named and located. FindLanguageFiles goes through the folders in
 * the order given and gives a name and a path for each match. HelpFileName derives a name from the
 * language file's path, and FindHelpFile looks for that name in the folders.
 */
#include "localisation/language_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace parvello::localisation {
namespace {

// Sorted, so that the comparison does not depend on the order in which a folder yields its
// entries.
std::vector<std::string> Names(const std::vector<LanguageFile>& files) {
  std::vector<std::string> names;
  for (const LanguageFile& file : files) names.push_back(file.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Only the ending of the name counts: a hidden file and even a folder are listed,
// "Italian.lng.bak" is not. A missing folder between two others adds nothing and does not stop the
// search.
TEST(LanguageFiles, EveryEntryNamedLngCountsInEachFolder) {
  parvello::testing::TempTree tree;
  const std::string first = tree.MakeFolder("first");
  const std::string second = tree.MakeFolder("second");
  tree.Write("first/Italian.lng", "51=Avvia");
  tree.Write("first/.Hidden.lng", "");
  tree.MakeFolder("first/Folder.lng");
  tree.Write("first/notes.txt", "");
  tree.Write("first/Italian.lng.bak", "");
  tree.Write("second/Deutsch.lng", "");
  const std::vector<LanguageFile> found = FindLanguageFiles({first, tree.Path("missing/"), second});
  EXPECT_EQ(Names(found),
            (std::vector<std::string>{".Hidden.lng", "Deutsch.lng", "Folder.lng", "Italian.lng"}));
  for (const LanguageFile& file : found) {
    const std::string& folder = file.name == "Deutsch.lng" ? second : first;
    // MakeFolder returns the path with a slash at its end, so folder and name are simply joined.
    EXPECT_EQ(file.path, folder + file.name);
  }
  // The folders' order is kept: the second folder's file comes last.
  EXPECT_EQ(found.back().name, "Deutsch.lng");
}

// The name without its folder and without ".lng" goes between "Parvello." and ".chm". No language
// file gives the plain name.
TEST(LanguageFiles, TheHelpFileIsNamedAfterTheLanguageFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Parvello.chm"},
      {"/usr/share/parvello/Italian.lng", "Parvello.Italian.chm"},
      {"/opt/p/Deutsch.lng", "Parvello.Deutsch.chm"},
      {"/opt/p/odd", "Parvello.odd.chm"},
  };
  for (const auto& [language, help] : cases) EXPECT_EQ(HelpFileName(language), help) << language;
}

// The same lookup is repeated while the tree fills up: nothing there, then a file in the second
// folder, then a folder of the same name in the first, which must be passed over.
TEST(LanguageFiles, TheFirstFolderHoldingTheHelpFileGivesIt) {
  parvello::testing::TempTree tree;
  const std::string program = tree.MakeFolder("program");
  const std::string data = tree.MakeFolder("data");
  const std::string language = tree.Write("data/Italian.lng", "");
  EXPECT_EQ(FindHelpFile({program, data}, language), "");
  tree.Write("data/Parvello.Italian.chm", "chm");
  EXPECT_EQ(FindHelpFile({program, data}, language), data + "Parvello.Italian.chm");
  tree.MakeFolder("program/Parvello.Italian.chm");  // a folder is no help file
  EXPECT_EQ(FindHelpFile({program, data}, language), data + "Parvello.Italian.chm");
  tree.Write("data/Parvello.chm", "chm");
  EXPECT_EQ(FindHelpFile({program, data}, ""), data + "Parvello.chm");
}

}  // namespace
}  // namespace parvello::localisation
