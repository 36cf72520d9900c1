/*
 * Checks the text services that file names pass through: case mapping by character, comparison by
 * language rules, sort keys, and the choice of the collation locale. File names may hold bytes
 * that are not valid UTF-8, so broken sequences run through the mapping and the sorting tests as
 * well.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/case_mapping.h"
#include "platform/collation.h"
#include "platform/utf8.h"

namespace parvello::platform {
namespace {

TEST(CaseMapping, MapsEachCharacterAndKeepsInvalidBytes) {
  // The literals are split after \xff because a following "a" or "A" is a hex digit and would be
  // read as part of the escape.
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"abc.TXT", "ABC.TXT", "abc.txt"},
      {"Ärger-ß", "ÄRGER-ß", "ärger-ß"},  // ß has no one-character upper form
      {"\xff"
       "a\xc3",
       "\xff"
       "A\xc3",
       "\xff"
       "a\xc3"},
      {"\xe2\x82"
       "z",
       "\xe2\x82"
       "Z",
       "\xe2\x82"
       "z"},
      {"\xc0\xaf", "\xc0\xaf", "\xc0\xaf"},              // overlong form: two invalid bytes
      {"\xed\xa0\x80", "\xed\xa0\x80", "\xed\xa0\x80"},  // a surrogate
      {"", "", ""},
  };
  // Decodes, maps each character by itself and encodes again. One character always gives one,
  // which is why ß stays, and invalid bytes must survive the round trip.
  auto map = [](const std::string& text, char32_t (*to)(char32_t)) {
    std::u32string chars;
    DecodeUtf8(text, chars);
    for (char32_t& c : chars) c = to(c);
    return EncodeUtf8(chars);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map(c.text, ToUpperChar), c.upper) << c.text;
    EXPECT_EQ(map(c.text, ToLowerChar), c.lower) << c.text;
  }
}

TEST(Collation, IgnoresCaseKeepsAccentsAndOrdersLinguistically) {
  const Collator root("");
  EXPECT_EQ(root.Compare("A.TXT", "a.txt"), 0);
  EXPECT_LT(root.Compare("a.txt", "B.txt"), 0);  // not by byte value
  EXPECT_LT(root.Compare("e", "é"), 0);
  EXPECT_LT(root.Compare("é", "f"), 0);
  const Collator german("de_DE");
  EXPECT_LT(german.Compare("Ärger", "Bach"), 0);
}

// The keys come from two collators of the same locale, so this also shows that keys made by
// different objects can be compared.
TEST(Collation, SortKeysOrderAsTheComparison) {
  const Collator collator("");
  const Collator other("");
  const std::vector<std::string> names = {"a", "A",  "b",  "B.txt", "b.TXT", "é",
                                          "E", "ß",  "ss", "\xff",  "\xfe",  "x\xe2\x82",
                                          "",  "10", "9",  "_x",    "-y"};
  for (const auto& a : names) {
    for (const auto& b : names) {
      // Fresh strings for each pair, because AppendSortKey adds to what is there.
      std::string ka, kb;
      collator.AppendSortKey(a, ka);
      other.AppendSortKey(b, kb);
      const int by_key = ka.compare(kb);
      const int by_compare = collator.Compare(a, b);
      // Only the signs are compared, since the size of either result means nothing.
      EXPECT_EQ(by_key < 0, by_compare < 0) << a << " / " << b;
      EXPECT_EQ(by_key == 0, by_compare == 0) << a << " / " << b;
    }
  }
}

// Each variable set here outranks the one before: LC_COLLATE beats LANG, and LC_ALL beats both.
// The character set and the modifier are cut off, so sv_SE.UTF-8@euro gives sv_SE.
TEST(Collation, LocaleComesFromTheEnvironmentAndCMeansRoot) {
  const char* vars[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* v : vars) {
    const char* value = getenv(v);
    // The value is copied because a later setenv may invalidate the pointer; the flag tells an
    // unset variable from an empty one.
    saved.emplace_back(value ? value : "", value != nullptr);
    unsetenv(v);
  }
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(CollationLocaleName(), "de_DE");
  setenv("LC_COLLATE", "sv_SE.UTF-8@euro", 1);
  EXPECT_EQ(CollationLocaleName(), "sv_SE");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(CollationLocaleName(), "");
  setenv("LC_ALL", "POSIX", 1);
  EXPECT_EQ(CollationLocaleName(), "");
  // Built while LC_ALL is still POSIX, so it has to come before the variables are put back.
  const Collator posix;
  EXPECT_EQ(posix.Compare("ABC", "abc"), 0);  // root, not en_US_POSIX
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].second)
      setenv(vars[i], saved[i].first.c_str(), 1);
    else
      unsetenv(vars[i]);
  }
}

}  // namespace
}  // namespace parvello::platform
