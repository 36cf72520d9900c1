/*
 * Checks the INI parser and writer, from hand-written text through lookups and edits to loading
 * and saving on disk. Parsed lines keep their order, so an edit touches just the lines concerned,
 * while printing gives each line a CR LF end. Section and key names match without regard to case.
 * Load tells whether a file was read, is missing or is unreadable, and leaves the object empty in
 * the last two cases; Save reports success, and gives a refusal text when it declines to write
 * through a link.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace parvello::settings {
namespace {

using testing::ReadWholeFile;
using testing::TempTree;
using Strings = std::vector<std::string>;

TEST(IniFile, ReadsHandWrittenFilesAsWindowsDoes) {
  // A lone CR ends a line here, so A and B are separate entries, and the blanks around a section
  // name, a key and a value are dropped. The entry above the first header belongs to no section.
  constexpr char kText[] =
      "top=before any section\n"
      "  [ Folders ]  \r\n"
      "  A =  C:\\X\\  \r"
      "B=\n"
      "; SEARCH_IN_9=commented out\n"
      "no equals sign here\n"
      "SEARCH_IN_7=D:\\Y\\\r\n"
      "a=duplicate of A\n"
      "[Parameters]\n"
      "file_mask=*.jpg;*.gif\n"
      "[folders]\n"
      "Late=E:\\Z\\\n"
      "[Broken\n"
      "bin\0ary=va\xff\0lue\n";
  // The length is passed because the text holds NUL bytes; a string built from the bare pointer
  // would stop after "bin". sizeof counts the closing NUL, hence the minus 1.
  const IniFile ini(std::string(kText, sizeof kText - 1));
  EXPECT_EQ(ini.Sections(), (Strings{"Folders", "Parameters"})) << "\"[Broken\" opens none";
  // Keys lists the first of equal names, so the later "a" is absent, and the second header,
  // [folders], adds to the first Folders. The entry after "[Broken" therefore lands in Folders
  // too.
  EXPECT_EQ(ini.Keys("FOLDERS"),
            (Strings{"A", "B", "SEARCH_IN_7", "Late", std::string("bin\0ary", 7)}));
  const IniFile::Entries lines = ini.KeyLines("folders");
  // Unlike Keys, KeyLines keeps duplicates, which makes six: A, B, SEARCH_IN_7, a, Late and the
  // one with the NUL. The comment and the line without an equals sign are not entries.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"A", "C:\\X\\"}));
  EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"B", ""}));
  EXPECT_EQ(lines[3], (std::pair<std::string, std::string>{"a", "duplicate of A"}));
  EXPECT_EQ(lines[5].second, std::string("va\xff\0lue", 7));
  EXPECT_EQ(ini.Value("Folders", "a"), "C:\\X\\") << "of two equal keys the first counts";
  EXPECT_EQ(ini.Value("PARAMETERS", "FILE_MASK", "*.*"), "*.jpg;*.gif");
  EXPECT_EQ(ini.Value("Parameters", "DefaultLanguage", "none"), "none");
  EXPECT_TRUE(ini.HasKey("Folders", "b"));
  EXPECT_FALSE(ini.HasKey("Folders", "SEARCH_IN_9"));
  EXPECT_FALSE(ini.HasKey("Missing", "A"));
  EXPECT_EQ(ini.Keys("Missing"), Strings{});
}

TEST(IniFile, ChangesOnlyTheLinesItWrites) {
  IniFile ini(
      std::string("; written by hand\n[Parameters]\n  file_mask = *.txt \nOther=kept\n"
                  "; trailing comment\n\n[Folders]\nSEARCH_IN_0=/a/\n"));
  // An existing key keeps the file's spelling, file_mask, but its line is rewritten without the
  // old blanks.
  ASSERT_TRUE(ini.SetValue("Parameters", "FILE_MASK", "*.jpg"));
  // A new key goes below the last entry of its section, here Other, and so above the trailing
  // comment and the blank line. An empty value still writes a line.
  ASSERT_TRUE(ini.SetValue("parameters", "DefaultLanguage", ""));
  ASSERT_TRUE(ini.SetValue("New", "key", "value"));
  EXPECT_EQ(ini.Text(),
            "; written by hand\r\n[Parameters]\r\nfile_mask=*.jpg\r\nOther=kept\r\n"
            "DefaultLanguage=\r\n; trailing comment\r\n\r\n[Folders]\r\nSEARCH_IN_0=/a/\r\n"
            "[New]\r\nkey=value\r\n");
}

TEST(IniFile, ErasesEveryOccurrenceOfASectionWithItsComments) {
  IniFile ini(std::string("[A]\nx=1\n[B]\n; about b\ny=2\n[a]\nz=3\n; end\n"));
  // A section reaches from its header to the next one, so its comments go with it. Erasing A later
  // removes both [A] and [a], and the closing comment with the latter.
  ini.EraseSection("b");
  EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\n[a]\r\nz=3\r\n; end\r\n");
  ini.EraseSection("A");
  EXPECT_EQ(ini.Text(), "");
  // The result counts the entries left out: the key with a line feed is dropped and the good one
  // written, giving 1. An empty list leaves no header behind.
  EXPECT_EQ(ini.ReplaceSection("Folders", {{"SEARCH_IN_0", "/p/"}, {"bad\nkey", "x"}}), 1u);
  EXPECT_EQ(ini.Text(), "[Folders]\r\nSEARCH_IN_0=/p/\r\n");
  EXPECT_EQ(ini.ReplaceSection("folders", {}), 0u);
  EXPECT_EQ(ini.Text(), "");
}

TEST(IniFile, RefusesWhatCannotStandInALine) {
  IniFile ini(std::string("[S]\nk=v\n"));
  const std::string before = ini.Text();
  // Written out, these would not read back as given: a line feed would split the entry, the blank
  // before k would be trimmed, and ";k" would turn into a comment.
  const struct {
    const char *section, *key, *value;
  } cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "cr\ronly"}, {"S", "", "v"},   {"S", "a=b", "v"},
      {"S", " k", "v"},         {"S", "[k]", "v"},      {"S", ";k", "v"}, {"S]", "k", "v"},
      {"S\n", "k", "v"},        {"S\t", "k", "v"},      {" S", "k", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value)) << c.section << "|" << c.key;
  }
  EXPECT_EQ(ini.Text(), before);
}

TEST(IniFile, SavesWithCrLfAndLoadsAnyLineEnd) {
  TempTree tree;
  const std::string path = tree.Write("Parvello.ini", "[A]\rx=1\n\ny=2\r\n;c");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  IniFile ini;
  ASSERT_EQ(ini.Load(path).status, LoadStatus::kRead);
  ASSERT_TRUE(ini.SetValue("A", "y", "3"));
  ASSERT_TRUE(ini.Save(path).saved);
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\nx=1\r\n\r\ny=3\r\n;c\r\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";

  IniFile again;
  ASSERT_EQ(again.Load(path).status, LoadStatus::kRead);
  EXPECT_EQ(again.Text(), ReadWholeFile(path)) << "a saved file reads back unchanged";
  const SaveResult failed = ini.Save(tree.Path("no such folder/Parvello.ini"));
  EXPECT_FALSE(failed.saved);
  EXPECT_EQ(failed.refusal, "") << "a failed write is no refusal";
}

TEST(IniFile, SavingThroughALinkReplacesTheFileItPointsTo) {
  TempTree tree;
  const std::string target = tree.Write("real.ini", "[A]\nx=1\n");
  const std::string link = tree.Path("Parvello.ini");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  IniFile ini;
  ASSERT_EQ(ini.Load(link).status, LoadStatus::kRead);
  ASSERT_TRUE(ini.SetValue("A", "x", "2"));
  // Save finds the file behind the link and replaces that one. Handing the link's own path to
  // WriteFileAtomically would turn the link into a regular file.
  ASSERT_TRUE(ini.Save(link).saved);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadWholeFile(target), "[A]\r\nx=2\r\n");
}

TEST(IniFile, WhatCannotBeReadReadsAsEmptyAndMissingIsToldApartFromUnreadable) {
  TempTree tree;
  // A plain open for reading would wait here until some writer came, so Load has to refuse the
  // FIFO without waiting.
  const std::string fifo = tree.Path("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string dangling = tree.Path("dangling.ini");
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), dangling.c_str()), 0);
  // /proc/self/mem opens as a regular file and fails at the first read.
  const std::string read_error = tree.Path("read-error.ini");
  ASSERT_EQ(symlink("/proc/self/mem", read_error.c_str()), 0);
  const struct {
    std::string path;
    LoadStatus status;
  } cases[] = {
      {tree.Path("missing.ini"), LoadStatus::kMissing},
      {tree.Write("file", "x") + "/below-a-file.ini", LoadStatus::kMissing},
      {dangling, LoadStatus::kMissing},
      {tree.MakeFolder("folder.ini"), LoadStatus::kUnreadable},
      {fifo, LoadStatus::kUnreadable},
      {read_error, LoadStatus::kUnreadable},
  };
  for (const auto& c : cases) {
    // Starting with content shows that a failed Load clears it instead of leaving the settings of
    // another file in place.
    IniFile ini(std::string("[Stale]\nk=v\n"));
    const LoadResult loaded = ini.Load(c.path);
    EXPECT_EQ(loaded.status, c.status) << c.path;
    EXPECT_EQ(loaded.reason.empty(), c.status != LoadStatus::kUnreadable) << c.path;
    EXPECT_EQ(ini.Text(), "") << c.path;
  }
  IniFile empty;
  ASSERT_EQ(empty.Load(tree.Write("empty.ini", "")).status, LoadStatus::kRead);
  EXPECT_EQ(empty.Sections(), Strings{});
}

// Editors put a UTF-8 byte-order mark before the first line; it must not
// hide the first section, nor be written twice.
TEST(IniFile, AByteOrderMarkAtTheStartIsSkippedAndKeptOnce) {
  const std::string kMark = "\xEF\xBB\xBF";
  IniFile ini(kMark + "[Folders]\nSEARCH_IN_0=/x/\n[Parameters]\nFILE_MASK=*.jpg\n");
  EXPECT_EQ(ini.Sections(), (Strings{"Folders", "Parameters"}));
  EXPECT_EQ(ini.Value("Folders", "SEARCH_IN_0"), "/x/");
  ASSERT_TRUE(ini.SetValue("Folders", "SEARCH_IN_1", "/y/"));
  EXPECT_EQ(ini.Text(), kMark +
                            "[Folders]\r\nSEARCH_IN_0=/x/\r\nSEARCH_IN_1=/y/\r\n"
                            "[Parameters]\r\nFILE_MASK=*.jpg\r\n");

  // A file of the mark alone, and a mark that is not at the start (text
  // like any other).
  IniFile alone(kMark);
  ASSERT_TRUE(alone.SetValue("A", "k", "v"));
  EXPECT_EQ(alone.Text(), kMark + "[A]\r\nk=v\r\n");
  // Here the mark stands before the bracket, so the line does not begin like a header and B is not
  // opened.
  EXPECT_EQ(IniFile("[A]\n" + kMark + "[B]\n").Sections(), Strings{"A"});

  TempTree tree;
  const std::string path = tree.Write("Parvello.ini", kMark + "[A]\r\nx=1\r\n");
  IniFile loaded;
  ASSERT_EQ(loaded.Load(path).status, LoadStatus::kRead);
  ASSERT_TRUE(loaded.SetValue("A", "x", "2"));
  ASSERT_TRUE(loaded.Save(path).saved);
  // A second load and save would show a mark that is added on each save.
  ASSERT_EQ(loaded.Load(path).status, LoadStatus::kRead);
  ASSERT_TRUE(loaded.Save(path).saved);
  EXPECT_EQ(ReadWholeFile(path), kMark + "[A]\r\nx=2\r\n");
}

// Someone else's link (or a link to someone else's file) in the settings'
// place would have the program rewrite whatever it points to.
TEST(IniFile, ALinkIsWrittenThroughOnlyWhenItAndTheFileItLeadsToAreTheUsers) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user needs root";
  }
  constexpr uid_t kOther = 65534;
  constexpr char kOld[] = "[Old]\nkept=1\n";
  const struct {
    const char* name;
    bool link_is_others;    // the link in the settings' place
    bool middle_is_others;  // a second link between it and the file
    bool file_is_others;    // the file at the end
    bool file_exists;
    bool saved;
    const char* refusal_names;  // a path the refusal must name
  } cases[] = {
      {"all the user's", false, false, false, true, true, ""},
      {"link of another user", true, false, false, true, false, "Parvello.ini"},
      {"link to another user's file", false, false, true, true, false, "real.ini"},
      {"through another user's link", false, true, false, true, false, "middle.ini"},
      {"link to nothing", false, false, false, false, false, "real.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string file = tree.Path("folder/real.ini");
    if (c.file_exists) tree.Write("folder/real.ini", kOld);
    tree.MakeFolder("folder");
    // Relative links: each is read from the folder that holds it.
    const std::string middle = tree.Path("folder/middle.ini");
    ASSERT_EQ(symlink("real.ini", middle.c_str()), 0);
    const std::string link = tree.Path("Parvello.ini");
    ASSERT_EQ(symlink("folder/middle.ini", link.c_str()), 0);
    const std::pair<bool, std::string> others[] = {
        {c.link_is_others, link}, {c.middle_is_others, middle}, {c.file_is_others, file}};
    for (const auto& [is_others, path] : others) {
      if (is_others) {
        // chown would follow the link and change the file at the end; lchown changes the link
        // itself.
        ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
      }
    }

    const SaveResult result = IniFile(std::string("[New]\nk=v\n")).Save(link);
    EXPECT_EQ(result.saved, c.saved);
    // An empty name is found at position 0, so the row that saves passes here and the next check
    // demands an empty refusal.
    EXPECT_NE(result.refusal.find(c.refusal_names), std::string::npos) << result.refusal;
    EXPECT_EQ(result.refusal.empty(), c.saved);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    if (!c.file_exists) {
      EXPECT_NE(lstat(file.c_str(), &st), 0) << "nothing is created at the end of the link";
    } else {
      EXPECT_EQ(ReadWholeFile(file), c.saved ? "[New]\r\nk=v\r\n" : kOld);
    }
    const std::vector<std::string> left = {"Parvello.ini", "folder/middle.ini"};
    for (const std::string& name : left) EXPECT_EQ(lstat(tree.Path(name).c_str(), &st), 0);
  }
}

// Whatever the bytes, a parsed file prints, and what it prints reads back the same.
TEST(IniFile, AnyTextSurvivesARoundTrip) {
  const char alphabet[] = {'[', ']', '=', ';', '\r', '\n', ' ', '\t', 'a', 'B', '\0', '\xff', 'k'};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    const IniFile ini(text);
    const std::string printed = ini.Text();
    // The comparison starts from the printed form, not from the random text: the first print may
    // change line ends and blanks, and after that nothing may change.
    const IniFile again(printed);
    ASSERT_EQ(again.Text(), printed) << ::testing::PrintToString(text);
    ASSERT_EQ(again.Sections(), ini.Sections());
    for (const std::string& section : ini.Sections())
      ASSERT_EQ(again.KeyLines(section), ini.KeyLines(section));
  }
}

TEST(IniFile, AHundredMegabyteFileLoads) {
  TempTree tree;
  std::string text = "[Folders]\nSEARCH_IN_0=/first/\n";
  std::string junk(1 << 20, '\0');
  // 7919 leaves 138 modulo 251, so each full run of 251 bytes holds the values 0 to 250 once, line
  // ends, brackets and equals signs included. The byte after a line feed (10) is 148 and after a
  // carriage return (13) it is 151, so no junk line starts with a bracket and opens a section.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7919 % 251);
  while (text.size() < (100u << 20)) text += junk;
  text += std::string(10 << 20, 'x');  // a long last line without a line end
  text += "\n[Parameters]\nFILE_MASK=*.png";
  const std::string path = tree.Write("big.ini", text);
  text.clear();

  IniFile ini;
  ASSERT_EQ(ini.Load(path).status, LoadStatus::kRead);
  EXPECT_EQ(ini.Value("Folders", "SEARCH_IN_0"), "/first/");
  EXPECT_EQ(ini.Value("Parameters", "FILE_MASK"), "*.png");
  ASSERT_TRUE(ini.SetValue("Parameters", "DefaultLanguage", ""));
  ASSERT_TRUE(ini.Save(path).saved);
  IniFile again;
  ASSERT_EQ(again.Load(path).status, LoadStatus::kRead);
  EXPECT_EQ(again.Value("Parameters", "FILE_MASK"), "*.png");
  EXPECT_TRUE(again.HasKey("Parameters", "DefaultLanguage"));
}

}  // namespace
}  // namespace parvello::settings
