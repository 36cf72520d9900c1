/*
 * Checks the built-in English catalogue and the Italian language file against each other.
 * DefaultPhrases gives the entries, LoadDefaultPhrases stores them in a table, and
 * CatalogueNumbers tells which numbers must have a text and which must stay empty. The Italian
 * file is loaded into a table without English texts, so that a missing translation shows as an
 * empty phrase instead of falling back.
 */
#include "localisation/phrases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "localisation/phrase_table.h"
#include "platform/utf8.h"
#include "tests/support/temp_tree.h"

namespace parvello::localisation {
namespace {

constexpr int32_t kCount = 3000;

std::set<int32_t> CatalogueNumbers() {
  std::set<int32_t> numbers;
  for (const CatalogueEntry& entry : DefaultPhrases()) numbers.insert(entry.number);
  return numbers;
}

// Starts from the path of this source file as the compiler saw it, so the source tree must be
// there, with resources two folders up, when the test runs.
std::string ItalianFile() {
  return (std::filesystem::path(__FILE__).parent_path() / "../../resources/Italian.lng")
      .lexically_normal()
      .string();
}

TEST(Phrases, CatalogueNumbersAreUniqueAscendingAndEveryTextIsThere) {
  const auto entries = DefaultPhrases();
  ASSERT_FALSE(entries.empty());
  // Comparing neighbours is enough: if each number is greater than the one before, none can occur
  // twice.
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].number, entries[i].number);
  for (const CatalogueEntry& entry : entries) EXPECT_FALSE(entry.english.empty()) << entry.number;
}

TEST(Phrases, LoadDefaultPhrasesStoresTheCatalogueWithBlanksForNbsp) {
  PhraseTable table(9500, kCount);
  LoadDefaultPhrases(table);
  EXPECT_TRUE(table.ConvertNbsp);
  // A text stored with "&nbsp;" reads with a blank there.
  EXPECT_EQ(table.GetPhrase(phCompareWith), " compare with ");
  const std::set<int32_t> numbers = CatalogueNumbers();
  for (const CatalogueEntry& entry : DefaultPhrases())
    EXPECT_EQ(table.GetPhrase(entry.number), PhraseTable::ReplaceNbsp(entry.english));
  // Goes through the whole range, so a text stored under a number outside the catalogue is found
  // as well.
  for (int32_t n = 0; n < kCount; ++n) {
    if (!numbers.count(n)) {
      EXPECT_EQ(table.GetPhrase(n), "") << n;
    }
  }
  // The catalogue fits in the block the program's table starts with.
  EXPECT_EQ(table.TextCapacity(), 9500);
}

TEST(Phrases, TheGlobalTableReceivesTheCatalogue) {
  // Without an argument the catalogue goes to the table that Translator() returns, the one the
  // free GetPhrase reads.
  LoadDefaultPhrases();
  EXPECT_TRUE(Translator().ConvertNbsp);
  EXPECT_EQ(GetPhrase(phStartSearchButton), "&Start search");
  EXPECT_EQ(GetPhrase(phAboutOk), "&OK");
}

TEST(Phrases, ItalianFileIsUtf8AndTranslatesEveryPhraseAndNothingElse) {
  const std::string path = ItalianFile();
  const std::string bytes = parvello::testing::ReadWholeFile(path);
  ASSERT_FALSE(bytes.empty()) << path;
  // A single invalid byte would make the loader read the whole file as Windows-1252 and garble
  // each accented letter.
  EXPECT_TRUE(platform::IsValidUtf8(bytes));

  PhraseTable italian(9500, kCount);  // no built-in layer: only the file shows
  italian.ConvertNbsp = true;
  ASSERT_TRUE(italian.LoadLanguageFile(path));
  const std::set<int32_t> catalogue = CatalogueNumbers();
  for (int32_t n = 0; n < kCount; ++n) {
    if (catalogue.count(n)) {
      // Empty here means that the file lacks the phrase or leaves it blank, and 557 catches
      // numbers that the catalogue does not know.
      EXPECT_FALSE(italian.GetPhrase(n).empty()) << n;
    } else {
      EXPECT_EQ(italian.GetPhrase(n), "") << n;
    }
  }
  // Callers join these phrases with counts and paths: the blanks at their
  // ends must be where the English ones are.
  for (const CatalogueEntry& entry : DefaultPhrases()) {
    // The catalogue holds "&nbsp;" where the table has a blank, so the English text is converted
    // before its ends are compared.
    const std::string english = PhraseTable::ReplaceNbsp(entry.english);
    const std::string_view text = italian.GetPhrase(entry.number);
    // Must stop the test: front() and back() of an empty view are undefined.
    ASSERT_FALSE(text.empty()) << entry.number;
    EXPECT_EQ(text.front() == ' ', english.front() == ' ') << entry.number;
    EXPECT_EQ(text.back() == ' ', english.back() == ' ') << entry.number;
  }
  EXPECT_NE(italian.GetPhrase(phMenuHomePage).find(kSiteName), std::string_view::npos);
  // One phrase that has to differ from the English shows that the file is not just a copy of the
  // catalogue.
  EXPECT_NE(italian.GetPhrase(phStartSearchButton), "&Start search");
}

}  // namespace
}  // namespace parvello::localisation
