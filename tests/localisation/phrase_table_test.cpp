/*
 * Exercises PhraseTable directly, without files. A table has two layers of kCount slots, built-in
 * texts at 0 to 2999 and translations at 3000 to 5999, and GetPhrase(n) prefers slot kCount + n to
 * slot n. The texts share one block that grows as they are stored, and RestoreDefaultPhrases
 * empties the upper layer and packs the block. TextUsed and TextCapacity make the state of the
 * block visible to the tests.
 */
#include "localisation/phrase_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace parvello::localisation {
namespace {

constexpr int32_t kCount = 3000;

// The one byte in use is the NUL of the empty text, which a lookup of an unset phrase gives.
TEST(Translator, NewTableHoldsOnlyTheEmptyText) {
  PhraseTable table(9500, kCount);
  EXPECT_EQ(table.TextUsed(), 1);
  for (int32_t index : {0, 1, 51, 2999}) EXPECT_EQ(table.GetPhrase(index), "") << index;
}

// Phrase 51 is in both layers, 52 only in the lower and 60 only in the upper one, while 16 is in
// neither.
TEST(Translator, LanguageLayerOverridesAndFallsBackToBuiltIn) {
  PhraseTable table(9500, kCount);
  table.SetPhrase(51, "Start");
  table.SetPhrase(52, "Add");
  table.SetPhrase(kCount + 51, "Avvia");
  table.SetPhrase(kCount + 60, "only translated");
  EXPECT_EQ(table.GetPhrase(51), "Avvia");
  EXPECT_EQ(table.GetPhrase(52), "Add");
  EXPECT_EQ(table.GetPhrase(60), "only translated");
  EXPECT_EQ(table.GetPhrase(16), "");
}

TEST(Translator, AnExplicitlyEmptyTranslationDoesNotFallBack) {
  PhraseTable table(9500, kCount);
  table.SetPhrase(51, "Start");
  table.SetPhrase(kCount + 51, "");
  EXPECT_EQ(table.GetPhrase(51), "");
  // One byte for the table's own empty text, six for "Start" with its NUL and one for the NUL of
  // the empty translation, which is stored like any other text.
  EXPECT_EQ(table.TextUsed(), 1 + 6 + 1);
}

// SetPhrase takes a slot, 0 to 5999, while GetPhrase takes a phrase number, 0 to 2999. The extreme
// values also show that adding kCount to an index must not wrap around into the table.
TEST(Translator, IndicesAndSlotsOutsideTheTableAreIgnored) {
  PhraseTable table(9500, kCount);
  const int32_t used = table.TextUsed();
  for (int32_t slot : {-1, 2 * kCount, 2 * kCount + 1, std::numeric_limits<int32_t>::max(),
                       std::numeric_limits<int32_t>::min()}) {
    table.SetPhrase(slot, "x");
  }
  EXPECT_EQ(table.TextUsed(), used);
  table.SetPhrase(2 * kCount - 1, "last slot");
  // Slot 5999 is the translation of phrase 2999.
  EXPECT_EQ(table.GetPhrase(kCount - 1), "last slot");
  for (int32_t index :
       {-1, kCount, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(table.GetPhrase(index), "") << index;
  }
}

TEST(Translator, StoresUpToTheFirstNulAndConvertsNbspOnlyWhenSwitchedOn) {
  PhraseTable table(9500, kCount);
  using namespace std::string_literals;
  table.SetPhrase(1, "a&nbsp;b\0tail"s);
  EXPECT_EQ(table.GetPhrase(1), "a&nbsp;b");
  table.ConvertNbsp = true;
  // What follows the NUL is dropped, so the second "&nbsp;" leaves no blank at the end of the
  // phrase.
  table.SetPhrase(2, "&NBSP;a&nbsp;b\0&nbsp;"s);
  EXPECT_EQ(table.GetPhrase(2), " a b");
}

// The match needs all six characters in any case. In "&&nbsp;nbsp;" the inner six become a blank,
// and the result "& nbsp;" is not searched again.
TEST(Translator, ReplaceNbsp) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"&nbsp;", " "},
      {"&NBSP;x&NbSp;", " x "},
      {"a&nbsp;&nbsp;b", "a  b"},
      {"&&nbsp;nbsp;", "& nbsp;"},  // no new occurrence is formed
      {"&nbsp", "&nbsp"},
      {"&nbsp:", "&nbsp:"},
      {"& nbsp;", "& nbsp;"},
      {"Grüße&nbsp;", "Grüße "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhraseTable::ReplaceNbsp(c.text), c.expected) << c.text;
}

TEST(Translator, ExpandLineBreaks) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"a\\nb", "a\r\nb"}, {"\\\\n", "\\\r\n"},  // no escape for the backslash itself
      {"\\N", "\\N"},      {"\\n\\n", "\r\n\r\n"}, {"end\\", "end\\"},
      {"n\\", "n\\"},      {"\\", "\\"},           {"", ""},
  };
  for (const auto& c : cases) {
    // ExpandLineBreaks changes its argument in place, so it works on a copy and the case's own
    // text is left for the message.
    std::string text = c.text;
    PhraseTable::ExpandLineBreaks(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

// Lengths go up by 37 and start again after 8991: text 243 has 8991 letters, text 244 has 28. Even
// numbers go to the built-in layer and odd ones to the language layer, so each number has one text
// only and reads back the same way.
TEST(Translator, TheBlockGrowsAsTextsComeAndKeepsEveryText) {
  PhraseTable table(9500, kCount);
  std::vector<std::string> texts;
  int32_t expected_used = 1;
  for (int32_t i = 0; i < 400; ++i) {
    texts.push_back(
        std::string(static_cast<size_t>(i * 37 % 9000), static_cast<char>('a' + i % 26)) +
        std::to_string(i));
    table.SetPhrase(i % 2 == 0 ? i : kCount + i, texts.back());
    // Each text takes its length and one NUL, and the texts follow each other without gaps.
    expected_used += static_cast<int32_t>(texts.back().size()) + 1;
    ASSERT_EQ(table.TextUsed(), expected_used) << i;
    ASSERT_GE(table.TextCapacity(), table.TextUsed()) << i;
  }
  for (int32_t i = 0; i < 400; ++i) EXPECT_EQ(table.GetPhrase(i), texts[i]) << i;
}

// The first text brings the use to 1 + 91 = 92 of 100 bytes, so the second, with another 91,
// cannot fit. The source must stay readable until it is copied, or the new phrase would be taken
// from memory already given up.
TEST(Translator, StoringATextOfTheTableItselfSurvivesGrowth) {
  PhraseTable table(100, kCount);
  const std::string long_text(90, 'x');
  table.SetPhrase(1, long_text);
  // The view points into the block, which must grow (and move) for the copy.
  table.SetPhrase(2, table.GetPhrase(1));
  EXPECT_GT(table.TextCapacity(), 100);
  EXPECT_EQ(table.GetPhrase(2), long_text);
}

TEST(Translator, RestoreDefaultPhrasesEmptiesTheLanguageLayerAndCompacts) {
  PhraseTable table(9500, kCount);
  table.ConvertNbsp = true;
  table.SetPhrase(51, "Start");
  table.SetPhrase(52, "old");
  table.SetPhrase(52, "Add&nbsp;");  // the first copy is superseded
  table.SetPhrase(kCount + 51, "Avvia");
  table.SetPhrase(kCount + 53, "Gruppo");
  // Needs more than the 9500 bytes the table started with, so that the capacity after the restore
  // can be told from the initial one.
  table.SetPhrase(kCount + 2999, std::string(20000, 'y'));
  const int32_t grown = table.TextCapacity();
  ASSERT_GT(grown, 9500);

  table.RestoreDefaultPhrases();
  EXPECT_EQ(table.GetPhrase(51), "Start");
  EXPECT_EQ(table.GetPhrase(52), "Add ");
  EXPECT_EQ(table.GetPhrase(53), "");
  EXPECT_EQ(table.GetPhrase(2999), "");
  // Only "Start" and "Add " with their NULs and the empty text are left. The superseded "old" and
  // the translations no longer take room.
  EXPECT_EQ(table.TextUsed(), 1 + 6 + 5);
  // The block keeps its size for the next language file.
  EXPECT_EQ(table.TextCapacity(), grown);
  EXPECT_TRUE(table.ConvertNbsp);

  // Both layers still take new texts after the packing, and the texts moved by it stay readable.
  table.SetPhrase(kCount + 52, "Aggiungi&nbsp;");
  table.SetPhrase(60, "Properties");
  EXPECT_EQ(table.GetPhrase(52), "Aggiungi ");
  EXPECT_EQ(table.GetPhrase(60), "Properties");
  EXPECT_EQ(table.GetPhrase(51), "Start");
}

// The free GetPhrase gives a string of its own, so it outlives the growth of the block, which a
// view into the table would not. The text set here is in the built-in layer, so the restore leaves
// it and phrase 2999 stays in the global table until the process ends.
TEST(Translator, TheGlobalTableAndItsCopyingLookup) {
  PhraseTable& table = Translator();
  EXPECT_EQ(&table, &Translator());
  EXPECT_EQ(table.PhraseCount(), 3000);
  EXPECT_GE(table.TextCapacity(), 9500);
  table.SetPhrase(2999, "global");
  const std::string copy = GetPhrase(2999);
  table.SetPhrase(2999, std::string(20000, 'z'));  // grows and moves the block
  EXPECT_EQ(copy, "global");
  table.RestoreDefaultPhrases();
  EXPECT_EQ(GetPhrase(2999), std::string(20000, 'z'));
}

}  // namespace
}  // namespace parvello::localisation
