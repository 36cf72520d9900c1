/*
 * These tests cover three areas: mapping characters between cases, ordering names by a locale, and
 * picking that locale from the environment. Ordering is checked in layers: expected pairs pin down
 * the collator's comparison, its sort keys are held to that comparison, and the short ASCII keys
 * are held to the collator's keys. The environment test changes variables of the whole process, so
 * it saves them first and puts them back at its end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/case_mapping.h"
#include "platform/collation.h"
#include "platform/utf8.h"

namespace parvello::platform {
namespace {

TEST(CaseMapping, MapsEachCharacterAndKeepsInvalidBytes) {
  // Some literals are split after a hex escape because a following hex digit would join it:
  // "\xffa" would be one escape, not a byte and a letter.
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
  // Mapping works on decoded characters, one for one, so the count can't change. Invalid bytes
  // must survive both the decoding and the encoding to match the expected text.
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

TEST(Collation, SortKeysOrderAsTheComparison) {
  // Keys from two separately built collators are compared, so a key may not depend on the object
  // that made it.
  const Collator collator("");
  const Collator other("");
  const std::vector<std::string> names = {"a", "A",  "b",  "B.txt", "b.TXT", "é",
                                          "E", "ß",  "ss", "\xff",  "\xfe",  "x\xe2\x82",
                                          "",  "10", "9",  "_x",    "-y"};
  for (const auto& a : names) {
    for (const auto& b : names) {
      std::string ka, kb;
      collator.AppendSortKey(a, ka);
      other.AppendSortKey(b, kb);
      const int by_key = ka.compare(kb);
      const int by_compare = collator.Compare(a, b);
      // Only signs are compared, as the two results may differ in size. The equality check makes
      // "a" and "A" share one key.
      EXPECT_EQ(by_key < 0, by_compare < 0) << a << " / " << b;
      EXPECT_EQ(by_key == 0, by_compare == 0) << a << " / " << b;
    }
  }
}

// Where a locale's order of ASCII names is one weight a character, the
// short keys order every name of up to two characters, of three from a
// small alphabet and longer random ones exactly as the locale's collator:
// the names sorted by the collator's keys stand in non-decreasing order of
// the short keys, with equal short keys exactly where the collator's are.
TEST(AsciiCollation, KeysOrderAsTheCollatorWhereAvailable) {
  std::vector<std::string> names = {""};
  for (int a = 1; a < 128; ++a) {
    names.emplace_back(1, static_cast<char>(a));
    // Braces give a string of these two characters, while the parentheses above mean a count and a
    // character. Zero is left out of both ranges.
    for (int b = 1; b < 128; ++b) names.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const std::string alphabet = "aAbZz09 -_.'~\x01\t";
  for (char a : alphabet)
    for (char b : alphabet)
      for (char c : alphabet) names.push_back({a, b, c});
  // The fixed seed repeats the same names in each run, 4 to 23 characters long with values from 1
  // to 127.
  std::mt19937 gen(5);
  for (int i = 0; i < 3000; ++i) {
    std::string name(4 + gen() % 20, 'x');
    for (char& c : name) c = static_cast<char>(1 + gen() % 127);
    names.push_back(name);
  }
  const char* locales[] = {"",      "en_US", "de_DE", "fr_FR", "sv_SE", "da_DK", "nb_NO",
                           "cs_CZ", "sk_SK", "hu_HU", "pl_PL", "tr_TR", "lt_LT", "es_ES",
                           "cy_GB", "hr_HR", "ja_JP", "zh_CN", "ru_RU", "th_TH", "vi_VN",
                           "fi_FI", "is_IS", "haw",   "xx_YY"};
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    const AsciiCollation ascii(locale);
    // A locale without short keys is skipped; the checks after the loop name some that must not
    // be.
    if (!ascii.Available()) continue;
    const Collator collator(locale);
    std::vector<std::pair<std::string, std::string>> keys;  // collator's, short
    for (const std::string& name : names) {
      auto& [full, short_key] = keys.emplace_back();
      collator.AppendSortKey(name, full);
      EXPECT_TRUE(ascii.AppendSortKey(name, short_key));
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Names with equal full keys may land in any order, which does no harm since their short keys
    // must be equal too.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return keys[a].first < keys[b].first; });
    size_t wrong = 0;
    // Comparing neighbours is enough, because order and equality carry along the sorted list. Five
    // failures end the check for a locale.
    for (size_t i = 1; i < order.size() && wrong < 5; ++i) {
      const auto& [full_a, short_a] = keys[order[i - 1]];
      const auto& [full_b, short_b] = keys[order[i]];
      if ((full_a == full_b) != (short_a == short_b) || short_a > short_b) {
        ++wrong;
        ADD_FAILURE() << "\"" << names[order[i - 1]] << "\" / \"" << names[order[i]] << "\"";
      }
    }
  }
  // A name with a non-ASCII character is refused, and the key keeps what it held before.
  std::string key = "k";
  EXPECT_FALSE(AsciiCollation("").AppendSortKey("ab\xc3\xa9", key));
  EXPECT_EQ(key, "k");
  EXPECT_TRUE(AsciiCollation("").Available());
  EXPECT_TRUE(AsciiCollation("en_US").Available());
  EXPECT_TRUE(AsciiCollation("de_DE").Available());
  EXPECT_FALSE(AsciiCollation("da_DK").Available());  // "aa" sorts as one letter after "z"
  EXPECT_FALSE(AsciiCollation("cs_CZ").Available());  // "ch" after "h"
}

TEST(Collation, LocaleComesFromTheEnvironmentAndCMeansRoot) {
  const char* vars[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  // The flag tells an unset variable from one set to an empty text. The value is copied before
  // unsetenv, which may invalidate the pointer from getenv.
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* v : vars) {
    const char* value = getenv(v);
    saved.emplace_back(value ? value : "", value != nullptr);
    unsetenv(v);
  }
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(CollationLocaleName(), "de_DE");
  // Earlier variables stay set, so each step also checks precedence: LC_COLLATE wins over LANG,
  // and LC_ALL over both.
  setenv("LC_COLLATE", "sv_SE.UTF-8@euro", 1);
  EXPECT_EQ(CollationLocaleName(), "sv_SE");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(CollationLocaleName(), "");
  setenv("LC_ALL", "POSIX", 1);
  EXPECT_EQ(CollationLocaleName(), "");
  // Built before the variables are restored, while LC_ALL is still POSIX.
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
