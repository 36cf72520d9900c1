/*
 * Exercises reading, atomic replacement and appending of whole files on real files in a temporary
 * tree. Reading appends to the caller's string and returns 0, or a code that tells what stands at
 * the path instead of a regular file. Atomic writing puts a new file in the place of the old one
 * by rename, which is why the tests compare inodes, permissions, the number of folder entries and
 * what becomes of a link.
 */
#include "platform/whole_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using testing::Exists;
using testing::ReadWholeFile;
using testing::TempTree;

// lstat does not follow a link, so a link at the path reports its own mode. The mask drops the
// file type and keeps the permission bits, so a regular file with 0600 gives exactly 0600.
uint32_t PermissionsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::size_t EntriesIn(const std::string& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// Each case puts something at the path read; a FIFO without a writer is
// refused at once rather than waited on.
TEST(ReadRegularFile, ReadsARegularFileWholeAndTellsWhatElseStandsThere) {
  struct Case {
    const char* name;
    std::string (*place)(TempTree& tree);  // returns the path to read
    int result;
    std::string content;
  };
  const std::string big(200'000, 'x');  // more than one read's buffer
  const Case cases[] = {
      {"a file", [](TempTree& t) { return t.Write("f", "a\r\nb"); }, 0, "a\r\nb"},
      {"an empty file", [](TempTree& t) { return t.Write("f", ""); }, 0, ""},
      {"a link to a file",
       [](TempTree& t) {
         symlink(t.Write("target", "linked").c_str(), t.Path("link").c_str());
         return t.Path("link");
       },
       0, "linked"},
      {"nothing", [](TempTree& t) { return t.Path("missing"); }, kFileMissing, ""},
      {"a file on the way", [](TempTree& t) { return t.Write("f", "x") + "/below"; }, kFileMissing,
       ""},
      {"a folder", [](TempTree& t) { return t.MakeFolder("folder"); }, EISDIR, ""},
      {"a FIFO",
       [](TempTree& t) {
         mkfifo(t.Path("fifo").c_str(), 0600);
         return t.Path("fifo");
       },
       kNotRegularFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case keeps names such as "f" from meeting those of an earlier one.
    TempTree tree;
    std::string content;
    EXPECT_EQ(ReadRegularFile(c.place(tree), content), c.result);
    EXPECT_EQ(content, c.content);
  }
  TempTree tree;
  std::string content = "kept ";
  EXPECT_EQ(ReadRegularFile(tree.Write("big", big), content), 0);
  EXPECT_EQ(content, "kept " + big) << "appended to what was there";
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndKeepsItsPermissions) {
  TempTree tree;
  const std::string path = tree.Write("settings.ini", "old");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // Taken before the write, while the old file still exists. The new file has to coexist with it
  // until the rename, so it cannot have the same inode number.
  const ino_t old_inode = testing::IdentityOfPath(path).inode;
  ASSERT_EQ(WriteFileAtomically(path, "new\r\n"), 0);
  EXPECT_EQ(ReadWholeFile(path), "new\r\n");
  EXPECT_EQ(PermissionsOf(path), 0600u);
  EXPECT_NE(testing::IdentityOfPath(path).inode, old_inode) << "a new file renamed over the old";

  const std::string fresh = tree.Path("fresh.ini");
  ASSERT_EQ(WriteFileAtomically(fresh, "x"), 0);
  EXPECT_EQ(ReadWholeFile(fresh), "x");
  EXPECT_EQ(PermissionsOf(fresh), 0644u);
  // The two entries are settings.ini and fresh.ini; a leftover temporary file would make three.
  EXPECT_EQ(EntriesIn(tree.Root()), 2u) << "no temporary file is left";

  EXPECT_EQ(WriteFileAtomically(tree.Path("missing/f.ini"), "x"), ENOENT);
  EXPECT_FALSE(Exists(tree.Path("missing")));
}

TEST(WriteFileAtomically, ReplacesALinkAtThePathNotItsTarget) {
  TempTree tree;
  const std::string target = tree.Write("target", "keep me");
  const std::string link = tree.Path("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The rename acts on the link's own name, so the link gives way to a regular file and its target
  // is untouched. IniFile::Save, by contrast, writes through a link.
  ASSERT_EQ(WriteFileAtomically(link, "new"), 0);
  EXPECT_EQ(ReadWholeFile(target), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWholeFile(link), "new");
}

TEST(AppendToFile, CreatesThenAppends) {
  TempTree tree;
  const std::string log = tree.Path("log.txt");
  ASSERT_EQ(AppendToFile(log, "one\r\n"), 0);
  ASSERT_EQ(AppendToFile(log, "two\r\n"), 0);
  EXPECT_EQ(ReadWholeFile(log), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace parvello::platform
