/*
 * Checks which files of a duplicate group ChooseMarks marks under each KeepRule, and which paths
 * IsInProtectedPlace accepts. Groups are built in a GroupedList, where StartGroup opens a group
 * and Add appends to it, and the result holds one bool per file in the order of adding. The
 * single-group cases with whole-second times go through Marks, which turns that result into a
 * string; the cases for nanoseconds and for several groups fill the list themselves because Marks
 * can express neither.
 */
#include "deletion/keep_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvello::deletion {
namespace {

struct File {
  std::string path;
  int64_t modified;
  bool is_protected = false;
};

// The marks of one group, as a string: 'x' marked, '.' kept.
std::string Marks(const std::vector<File>& group, KeepRule rule) {
  platform::GroupedList<KeepCandidate> groups;
  groups.StartGroup();
  for (const File& f : group) groups.Add({f.path, {f.modified, 0}, f.is_protected});
  std::string shown;
  for (const bool mark : ChooseMarks(groups, rule)) shown += mark ? 'x' : '.';
  return shown;
}

TEST(KeepRules, EachRuleKeepsItsFileATieGoingToTheFirst) {
  const std::vector<File> plain = {{"/b/long/name", 20}, {"/a/x", 30}, {"/c/yy", 10}};
  const std::vector<File> ties = {{"/a/1", 5}, {"/b/2", 5}, {"/c/3", 5}};
  // Protection replaces the rule: under kNewest the file of time 9 would win, yet it is marked
  // because "/p/2", the oldest, is protected.
  const std::vector<File> protect_one = {{"/a/1", 5}, {"/p/2", 1, true}, {"/c/3", 9}};
  // With two protected files a group keeps both, so a rule does not always leave just one file.
  const std::vector<File> protect_two = {{"/p/1", 5, true}, {"/a/2", 1}, {"/p/3", 9, true}};
  const struct {
    const std::vector<File>& group;
    KeepRule rule;
    const char* marks;
  } cases[] = {
      {plain, KeepRule::kFirst, ".xx"},
      {plain, KeepRule::kNewest, "x.x"},
      {plain, KeepRule::kOldest, "xx."},
      {plain, KeepRule::kShortestPath, "x.x"},
      {ties, KeepRule::kFirst, ".xx"},
      {ties, KeepRule::kNewest, ".xx"},
      {ties, KeepRule::kOldest, ".xx"},
      {ties, KeepRule::kShortestPath, ".xx"},
      // Protected files are kept, whichever the rule, and the rest is marked.
      {protect_one, KeepRule::kFirst, "x.x"},
      {protect_one, KeepRule::kNewest, "x.x"},
      {protect_one, KeepRule::kOldest, "x.x"},
      {protect_two, KeepRule::kShortestPath, ".x."},
      {protect_two, KeepRule::kFirst, ".x."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Marks(c.group, c.rule), c.marks) << c.group[0].path << " rule " << int(c.rule);
}

TEST(KeepRules, ShortestCountsBytesNotCharacters) {
  // "/é" is 3 bytes, "/ab" 3 too: a tie, kept first; "/éé" is longer than "/abc".
  EXPECT_EQ(Marks({{"/é", 0}, {"/ab", 0}}, KeepRule::kShortestPath), ".x");
  EXPECT_EQ(Marks({{"/éé", 0}, {"/abc", 0}}, KeepRule::kShortestPath), "x.");
}

TEST(KeepRules, NanosecondsDecideTheNewest) {
  platform::GroupedList<KeepCandidate> groups;
  groups.StartGroup();
  // Both files share second 100, so comparing seconds alone would be a tie and keep "/a".
  groups.Add({"/a", {100, 1}, false});
  groups.Add({"/b", {100, 2}, false});
  EXPECT_EQ(ChooseMarks(groups, KeepRule::kNewest), (std::vector<bool>{true, false}));
}

TEST(KeepRules, MarksComeGroupAfterGroup) {
  platform::GroupedList<KeepCandidate> groups;
  groups.StartGroup();
  groups.Add({"/a1", {1, 0}, false});
  groups.Add({"/a2", {2, 0}, false});
  groups.StartGroup();
  groups.Add({"/b1", {3, 0}, true});
  groups.Add({"/b2", {4, 0}, false});
  groups.Add({"/b3", {5, 0}, false});
  // The first group keeps its oldest file, "/a1"; the second keeps only its protected one, "/b1".
  EXPECT_EQ(ChooseMarks(groups, KeepRule::kOldest),
            (std::vector<bool>{false, true, false, true, true}));
}

TEST(KeepRules, AFileIsInAProtectedPlaceOnlyBelowAWholeFolderName) {
  // The closing '/' of each place is what separates "keep/" from "keeper/" in a comparison of
  // prefixes.
  const std::vector<std::string> places = {"/home/u/keep/", "/mnt/ref/"};
  EXPECT_TRUE(IsInProtectedPlace("/home/u/keep/a.jpg", places));
  EXPECT_TRUE(IsInProtectedPlace("/mnt/ref/deep/er/b", places));
  EXPECT_FALSE(IsInProtectedPlace("/home/u/keeper/a.jpg", places));
  EXPECT_FALSE(IsInProtectedPlace("/home/u/a.jpg", places));
  EXPECT_FALSE(IsInProtectedPlace("/mnt/ref/x", {}));
}

}  // namespace
}  // namespace parvello::deletion
