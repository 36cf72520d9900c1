/*
 * Writes small language files into a temporary folder, loads them into a PhraseTable and compares
 * the phrases that come back. The fixture prepares the built-in texts, Load puts one file over
 * them, and GetPhrase shows which of the two wins. Loads made in one test add up, because only
 * RestoreDefaultPhrases takes a file's texts out again. Where a line must store nothing, TextUsed
 * is compared before and after. The last tests do the same with files of several MiB.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "localisation/phrase_table.h"
#include "tests/support/temp_tree.h"

namespace parvello::localisation {
namespace {

using namespace std::string_literals;
// Valid phrase numbers run from 0 to 2999, so 2999 is the last number a file can set and 3000 the
// first one ignored.
constexpr int32_t kCount = 3000;

// A table as the program has it when a language file is loaded: the
// "&nbsp;" switch on and a few built-in texts.
class LanguageFile : public ::testing::Test {
 protected:
  // The switch goes on before the texts are set, so that phrase 1 reads " compare with " with
  // plain blanks.
  LanguageFile() {
    table.ConvertNbsp = true;
    table.SetPhrase(1, "&nbsp;compare with&nbsp;");
    table.SetPhrase(51, "&Start search");
    table.SetPhrase(52, "Add new place for search in..");
    table.SetPhrase(53, "Files with the same content");
  }
  // Returns what the table says about the file. The table is not emptied first, so a second call
  // in the same test loads over the phrases of the first.
  bool Load(const std::string& content, const std::string& name = "lang.lng") {
    return table.LoadLanguageFile(tree.Write(name, content));
  }

  // GoogleTest builds a new fixture object for each TEST_F, so no file or phrase passes from one
  // test to the next.
  parvello::testing::TempTree tree;
  PhraseTable table{9500, kCount};
};

// A break of two characters may be taken as one line end or as two. Both give the same phrases,
// since the empty line in between has no equals sign and is ignored. The doubled end before 53
// checks a real empty line as well.
TEST_F(LanguageFile, LineEndsCrLfLfAndCrGiveTheSamePhrases) {
  for (const std::string end : {"\r\n", "\n", "\r", "\n\r"}) {
    // A new table for each kind of line end, or the phrases of the previous round would hide a
    // failure.
    PhraseTable fresh(9500, kCount);
    ASSERT_TRUE(fresh.LoadLanguageFile(
        tree.Write("ends.lng", "51=Avvia" + end + "52=Aggiungi" + end + end + "53=Gruppo" + end)));
    EXPECT_EQ(fresh.GetPhrase(51), "Avvia");
    EXPECT_EQ(fresh.GetPhrase(52), "Aggiungi");
    EXPECT_EQ(fresh.GetPhrase(53), "Gruppo");
  }
}

// The end of the file closes the last line too, even when the whole file is a single line of four
// bytes.
TEST_F(LanguageFile, LastLineWithoutABreakIsTaken) {
  ASSERT_TRUE(Load("51=Avvia\r\n52=Aggiungi"));
  EXPECT_EQ(table.GetPhrase(52), "Aggiungi");
  ASSERT_TRUE(Load("53=x"));
  EXPECT_EQ(table.GetPhrase(53), "x");
}

// Characters before the first equals sign that are not digits are skipped and the digits are
// joined: "\t5 1\t=\tx" gives 5, then 1, so phrase 51. The text is everything after that sign,
// untrimmed, with its blanks, quotes and further equals signs. Without a digit the number is 0.
TEST_F(LanguageFile, NumberComesFromTheDigitsBeforeTheFirstEquals) {
  // Two of the literals are split so that the digit after the escape stays a character of its own:
  // "\xBF52" and "\04" would each be read as one longer escape. The s suffix keeps the NUL inside
  // the string.
  const struct {
    std::string line;
    int32_t number;
    std::string text;
  } cases[] = {
      {"  51 = Avvia ", 51, " Avvia "},
      {"\t5 1\t=\tx", 51, "\tx"},
      {"id51=a=b==", 51, "a=b=="},
      {"\xEF\xBB\xBF"
       "52=after an encoding mark",
       52, "after an encoding mark"},
      {"0000053=leading zeros", 53, "leading zeros"},
      {"2999=last", 2999, "last"},
      {"=no digit", 0, "no digit"},
      {"5\0"
       "4=nul before equals"s,
       54, "nul before equals"},
      {"55=\"quoted\" 'text'", 55, "\"quoted\" 'text'"},
  };
  for (const auto& c : cases) {
    PhraseTable fresh(9500, kCount);
    fresh.ConvertNbsp = true;
    ASSERT_TRUE(fresh.LoadLanguageFile(tree.Write("n.lng", c.line + "\r\n")));
    EXPECT_EQ(fresh.GetPhrase(c.number), c.text) << c.line;
  }
}

// A file's phrase goes to slot kCount + number, so 2147483647 must be refused before the addition,
// which would overflow an int32_t.
TEST_F(LanguageFile, NumbersPastTheTableAreIgnoredHoweverLong) {
  // An unchanged count shows that the texts were not stored at all, which GetPhrase could not tell
  // for numbers outside the table.
  const int32_t used = table.TextUsed();
  // 4294967347 is 2^32 + 51 and 18446744073709551667 is 2^64 + 51: a reader
  // whose number wraps around would store them as phrase 51.
  ASSERT_TRUE(
      Load("3000=a\n4294967347=b\n18446744073709551667=c\n"
           "99999999999999999999999999999999999999999999=d\n"
           "2147483647=e\n2147483648=f\n"));
  EXPECT_EQ(table.TextUsed(), used);
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
}

// A number alone is not enough: "51 Avvia" is skipped like a comment, a section heading or a line
// of blanks.
TEST_F(LanguageFile, LinesWithoutEqualsAreIgnored) {
  const int32_t used = table.TextUsed();
  ASSERT_TRUE(Load("; comment\r\n[Italiano]\r\n51 Avvia\r\n\r\n   \r\n"));
  EXPECT_EQ(table.TextUsed(), used);
}

// "&nbsp;" is found in either case, but only a small n after a backslash makes a line break. In
// phrase 3 the file holds two backslashes and an n: the first stays as it is, the second forms the
// break with the n.
TEST_F(LanguageFile, NbspAndLineBreaksInTexts) {
  ASSERT_TRUE(
      Load("1=&nbsp;confronto con&NBSP;\n"
           "2=a\\nb\n"
           "3=c\\\\nd\n"
           "4=e\\Nf\n"
           "5=&Nbsp;\\n&nbsp;\n"));
  EXPECT_EQ(table.GetPhrase(1), " confronto con ");
  EXPECT_EQ(table.GetPhrase(2), "a\r\nb");
  EXPECT_EQ(table.GetPhrase(3), "c\\\r\nd");
  EXPECT_EQ(table.GetPhrase(4), "e\\Nf");
  EXPECT_EQ(table.GetPhrase(5), " \r\n ");
}

// "51=" stores an empty translation, which hides the built-in "&Start search" instead of falling
// back to it.
TEST_F(LanguageFile, EmptyTextShowsEmptyAndALaterLineWins) {
  ASSERT_TRUE(Load("51=\n52=first\n52=second\n"));
  EXPECT_EQ(table.GetPhrase(51), "");
  EXPECT_EQ(table.GetPhrase(52), "second");
}

// Phrase 52 is only built in and phrase 16 is in neither layer, so one falls back to English and
// the other to the empty text.
TEST_F(LanguageFile, MissingPhrasesFallBackToBuiltInOrEmpty) {
  ASSERT_TRUE(Load("51=Avvia\n"));
  EXPECT_EQ(table.GetPhrase(51), "Avvia");
  EXPECT_EQ(table.GetPhrase(52), "Add new place for search in..");
  EXPECT_EQ(table.GetPhrase(16), "");
}

// A file without a byte counts as read, unlike a file that cannot be opened, which makes the load
// return false.
TEST_F(LanguageFile, EmptyFileIsReadAndChangesNothing) {
  const int32_t used = table.TextUsed();
  EXPECT_TRUE(Load(""));
  EXPECT_EQ(table.TextUsed(), used);
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
}

TEST_F(LanguageFile, FilesThatCannotBeReadReturnFalseAndChangeNothing) {
  const int32_t used = table.TextUsed();
  EXPECT_FALSE(table.LoadLanguageFile(tree.Path("missing.lng")));
  EXPECT_FALSE(table.LoadLanguageFile(""));
  EXPECT_FALSE(table.LoadLanguageFile(tree.MakeFolder("folder.lng")));
  // A FIFO without a writer: refused at once instead of blocking forever.
  const std::string fifo = tree.Path("fifo.lng");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(table.LoadLanguageFile(fifo));
  EXPECT_EQ(table.TextUsed(), used);
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
}

// Loading lays a file over what is there and clears nothing. To change from one language to
// another without a mixture, RestoreDefaultPhrases has to come between the two loads.
TEST_F(LanguageFile, FileBOverFileAKeepsAsTextsThatBLacks) {
  ASSERT_TRUE(Load("51=A start\n52=A add\n", "a.lng"));
  ASSERT_TRUE(Load("52=B add\n53=B group\n", "b.lng"));
  EXPECT_EQ(table.GetPhrase(51), "A start");
  EXPECT_EQ(table.GetPhrase(52), "B add");
  EXPECT_EQ(table.GetPhrase(53), "B group");

  table.RestoreDefaultPhrases();
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
  EXPECT_EQ(table.GetPhrase(52), "Add new place for search in..");
  EXPECT_EQ(table.GetPhrase(1), " compare with ");

  // The same file as before, now over the built-in texts alone: phrase 51 is English again because
  // A's text went with the restore.
  ASSERT_TRUE(Load("52=B add\n53=B group\n", "b.lng"));
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
  EXPECT_EQ(table.GetPhrase(52), "B add");
}

// The text of 51 stops at its first NUL, yet the reader goes on to the line end, so "cd=" starts
// no new phrase. The line of three NULs has no equals sign and is skipped, and 52 is still found
// after it.
TEST_F(LanguageFile, NulBytesEndATextButNotTheLine) {
  ASSERT_TRUE(Load("51=ab\0cd=\\n\n\0\0\0\n52=x\0"s));
  EXPECT_EQ(table.GetPhrase(51), "ab");
  EXPECT_EQ(table.GetPhrase(52), "x");
  ASSERT_TRUE(Load(std::string(1000, '\0')));
  EXPECT_EQ(table.GetPhrase(0), "");
}

TEST_F(LanguageFile, ValidUtf8IsKeptAsIs) {
  ASSERT_TRUE(Load("60=Propriet\xC3\xA0..\n61=\xE2\x82\xAC \xF0\x9F\x98\x80\n"));
  EXPECT_EQ(table.GetPhrase(60), "Propriet\xC3\xA0..");
  EXPECT_EQ(table.GetPhrase(61), "\xE2\x82\xAC \xF0\x9F\x98\x80");
}

// 0xE0 makes the first line invalid as UTF-8. 0x81 has no character in Windows-1252 and becomes
// the code point of the same number, U+0081, in UTF-8 the bytes C2 81.
TEST_F(LanguageFile, AFileThatIsNotUtf8IsReadAsWindows1252) {
  ASSERT_TRUE(Load("60=Propriet\xE0..\r\n61=\x80 \x93quoted\x94\r\n62=\x81\r\n"));
  EXPECT_EQ(table.GetPhrase(60), "Propriet\xC3\xA0..");
  EXPECT_EQ(table.GetPhrase(61), "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(table.GetPhrase(62), "\xC2\x81");
}

TEST_F(LanguageFile, TheWholeFileIsConvertedWhenOneByteIsNotUtf8) {
  // "è" in UTF-8 on one line, a Windows-1252 "à" on another: the file is
  // one encoding, so both lines are read as Windows-1252.
  ASSERT_TRUE(Load("60=\xC3\xA8\n61=\xE0\n"));
  // 0xC3 alone is U+00C3, in UTF-8 C3 83, and 0xA8 is U+00A8, in UTF-8 C2 A8, so the one letter
  // turns into two.
  EXPECT_EQ(table.GetPhrase(60), "\xC3\x83\xC2\xA8");
  EXPECT_EQ(table.GetPhrase(61), "\xC3\xA0");
}

// Size of the large file in MiB: 8 by default, PARVELLO_LARGE_LANGUAGE_FILE_MB
// for a run by hand (100 and more).
size_t LargeFileBytes() {
  const char* mb = std::getenv("PARVELLO_LARGE_LANGUAGE_FILE_MB");
  // The shift turns MiB into bytes: 8 << 20 is 8388608. An empty variable counts as unset.
  return (mb && *mb ? std::strtoul(mb, nullptr, 10) : 8) << 20;
}

TEST_F(LanguageFile, LargeFileOfManyLines) {
  const size_t size = LargeFileBytes();
  const std::string path = tree.Path("many.lng");
  size_t lines = 0;
  {
    // The stream lives in its own block so that it is flushed and closed before the table reads
    // the file.
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    std::string chunk;
    while (written < size) {
      chunk.clear();
      while (chunk.size() < (1 << 16)) {
        chunk += std::to_string(100 + lines % 2900) + "=line " + std::to_string(lines) + "\r\n";
        ++lines;
      }
      out << chunk;
      written += chunk.size();
    }
    out << "51=last";
  }
  ASSERT_TRUE(table.LoadLanguageFile(path));
  EXPECT_EQ(table.GetPhrase(51), "last");
  // The last numbered line is the final one for its phrase, so its text must have replaced all
  // earlier ones.
  const size_t n = lines - 1;
  EXPECT_EQ(table.GetPhrase(static_cast<int32_t>(100 + n % 2900)), "line " + std::to_string(n));
  table.RestoreDefaultPhrases();
  EXPECT_EQ(table.GetPhrase(51), "&Start search");
  // Restoring packs the block. The four built-in texts take 15 + 14 + 30 + 28 bytes with their
  // NULs, and with 1 for the empty text that makes 88.
  EXPECT_LT(table.TextUsed(), 200);
}

TEST_F(LanguageFile, LargeFileWithoutLineEnds) {
  const size_t size = LargeFileBytes();
  ASSERT_TRUE(Load("52=" + std::string(size, 'w')));
  EXPECT_EQ(table.GetPhrase(52).size(), size);
  // A number of millions of digits is past the table, so the line is ignored and phrase 52 keeps
  // its long text.
  ASSERT_TRUE(Load(std::string(size, '7') + "=x"));
  EXPECT_EQ(table.GetPhrase(52).size(), size);
  std::string junk(size, '\0');
  // The bytes look random but are the same in each run. They may form lines that set phrases, so
  // only the success of the load is checked.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
  EXPECT_TRUE(Load(junk));
}

}  // namespace
}  // namespace parvello::localisation
