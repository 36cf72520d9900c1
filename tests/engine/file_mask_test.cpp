/*
 * Checks how a mask text is split into patterns and how names are matched against them.
 * ParseFileMask fills a MaskList, MatchMask tests a name against one entry, and MatchesAnyMask
 * tests it against the list, with an answer supplied by the caller for an empty list. The helpers
 * Patterns and Matches parse afresh on each call, so the cases share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_mask.h"

namespace parvello::engine {
namespace {

// Returns the lower-case forms, so expectations are written in lower case whatever the mask's
// case. On the way it checks that no pattern is empty and that both character lists have
// MaskLength entries.
std::vector<std::string> Patterns(const std::string& mask) {
  MaskList list;
  ParseFileMask(mask, list);
  std::vector<std::string> out;
  for (const auto& item : list) {
    EXPECT_GT(item.MaskLength, 0);
    EXPECT_EQ(item.UpperChars.size(), static_cast<size_t>(item.MaskLength));
    EXPECT_EQ(item.LowerChars.size(), static_cast<size_t>(item.MaskLength));
    out.push_back(item.LowerMask);
  }
  return out;
}

// The pattern must parse to exactly one entry, so it may not contain ';'. The check for an empty
// list keeps a failed parse from indexing past the end.
bool Matches(const std::string& pattern, const std::string& name) {
  MaskList list;
  ParseFileMask(pattern, list);
  EXPECT_EQ(list.size(), 1u) << pattern;
  return !list.empty() && MatchMask(name, list[0]);
}

TEST(ParseFileMask, SplitsAtSemicolonsKeepingOrderAndDuplicates) {
  EXPECT_EQ(Patterns("*.zip;*.rar;*.arj;*.tar.gz;*.zipx"),
            (std::vector<std::string>{"*.zip", "*.rar", "*.arj", "*.tar.gz", "*.zipx"}));
  EXPECT_EQ(Patterns("*.gif; *.jpg;;"), (std::vector<std::string>{"*.gif", "*.jpg"}));
  EXPECT_EQ(Patterns("*.a;*.a"), (std::vector<std::string>{"*.a", "*.a"}));
  // Blanks are trimmed only at the ends; the space inside the pattern belongs to it.
  EXPECT_EQ(Patterns(" \t*.a b \r\n"), (std::vector<std::string>{"*.a b"}));
  // Control characters next to a semicolon are trimmed just as blanks are.
  EXPECT_EQ(Patterns("*.A\x01;\x1f*.B"), (std::vector<std::string>{"*.a", "*.b"}));
}

TEST(ParseFileMask, EmptyOrBlankMaskGivesNoPatternsAndLetsEveryFileThrough) {
  // The last argument is the answer for an empty list: true lets a search without a mask take
  // everything, false lets an empty exclusion list exclude nothing.
  for (const char* mask : {"", " ", ";", " ; ;; ", "\t;\n"}) {
    MaskList list;
    ParseFileMask(mask, list);
    EXPECT_TRUE(list.empty()) << '"' << mask << '"';
    EXPECT_TRUE(MatchesAnyMask("anything.bin", list, true));
    EXPECT_FALSE(MatchesAnyMask("anything.bin", list, false));
  }
}

TEST(ParseFileMask, KeepsBothCaseFormsOfEveryCharacter) {
  MaskList list;
  ParseFileMask("*.Äbç", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].UpperMask, "*.ÄBÇ");
  EXPECT_EQ(list[0].LowerMask, "*.äbç");
  // Counted in characters: this mask is 7 bytes long in UTF-8, but 5 characters.
  EXPECT_EQ(list[0].MaskLength, 5);
}

struct MatchCase {
  const char* pattern;
  std::string name;
  bool match;
};

TEST(MatchMask, TableOfCases) {
  const MatchCase cases[] = {
      {"*.txt", "abc.txt", true},
      {"*.txt", "ABC.TXT", true},
      {"*.txt", "abc.txt.bak", false},
      {"*.gz", "file.tar.gz", true},
      {"*.tar.gz", "backup.tar.gz", true},
      {"*.*", "readme", true},
      {"*.*", "", true},
      {"*", "any name", true},
      {"*", "", true},
      {"*.do?", "report.doc", true},
      {"*.do?", "report.docx", false},
      {"*.jp*g", "x.jpeg", true},
      {"p*o.jpg", "photo.jpg", true},
      {"a*b*c", "abxc", true},
      {"a*b", "ab", true},
      {"a*", "b", false},
      {"*abc", "xab", false},
      {"???", "abc", true},
      {"???", "ab", false},
      {"???", "abcd", false},
      {"a", "a", true},
      {"a", "aa", false},
      {"abc.*", "abc.d", true},
      {"abc.*", "abc", false},
      {"*abc.*", "xabc", false},
      {"*a*.*", "xa", true},
      {"a?*", "a", false},
      {"..", ".", true},
      {"*ab*c", "abab c", true},
      {"*b*b", "xbx", false},
      {"*ab", "abab", true},
      {"a", "", false},
      {"?", "", false},
      // Characters beyond ASCII, one character each, either case.
      {"*.ÄBÇ", "x.äbç", true},
      {"?.txt", "ß.txt", true},
      {"??.txt", "ß.txt", false},
      {"Straße*", "STRAßE.pdf", true},
      {"\u01c5*", "\u01c5a", true},  // title case: neither its upper nor its lower form
      {"\u01c5*", "\u01c4A", true},
      // An invalid byte is one character that matches only itself.
      {"\xff*",
       "\xff"
       "abc",
       true},
      {"\xff*",
       "\xfe"
       "abc",
       false},
      {"?abc",
       "\xff"
       "abc",
       true},
      {"?", "\xe2\x82", false},
      {"??", "\xe2\x82", true},
      {"*\xc3", "x\xc3", true},
      {"*\xc3", "x\xc3\xa4", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(Matches(c.pattern, c.name), c.match) << c.pattern << " vs \"" << c.name << '"';
}

TEST(MatchesAnyMask, TriesPatternsInOrder) {
  MaskList list;
  ParseFileMask("*.jpg;*.png", list);
  EXPECT_TRUE(MatchesAnyMask("photo.PNG", list, true));
  EXPECT_FALSE(MatchesAnyMask("photo.gif", list, true));
  // With patterns in the list, the last argument no longer matters.
  EXPECT_FALSE(MatchesAnyMask("photo.gif", list, false));
}

TEST(MatchMask, LongAndOddMasksEndWithoutFault) {
  const std::string long_pattern(20000, '*');
  EXPECT_TRUE(Matches(long_pattern, "x"));
  // Each '?' needs a character of its own and the stars may take none, so 499 characters are one
  // too few and 500 just enough.
  const std::string stars_and_qs = std::string(500, '?') + std::string(500, '*');
  EXPECT_FALSE(Matches(stars_and_qs, std::string(499, 'a')));
  EXPECT_TRUE(Matches(stars_and_qs, std::string(500, 'a')));
  // There is no 'b' to find, so a matcher trying every placement of the five 'a's among 3000 would
  // face about 2 * 10^15 of them and never end in practice.
  EXPECT_FALSE(Matches("*a*a*a*a*a*b", std::string(3000, 'a')));
  EXPECT_TRUE(Matches("*\xff\xfe\x80*", "z\xff\xfe\x80z"));
}

}  // namespace
}  // namespace parvello::engine
