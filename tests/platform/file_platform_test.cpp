#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using testing::IdentityOfPath;
using testing::TempTree;

TEST(FolderListing, YieldsEveryEntryWithItsKindButNotDotAndDotDot) {
  TempTree tree;
  tree.Write("f.txt", "12345");
  tree.Write(".hidden", "");
  tree.MakeFolder("sub");
  tree.MakeFolder(".hidden-folder");
  ASSERT_EQ(symlink("f.txt", tree.Path("link").c_str()), 0);
  ASSERT_EQ(symlink("sub", tree.Path("folder-link").c_str()), 0);
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  FolderListing listing;
  ASSERT_TRUE(listing.Open(tree.Root()));
  struct stat st;
  ASSERT_EQ(stat(tree.Root().c_str(), &st), 0);
  EXPECT_EQ(listing.Device(), st.st_dev);
  EXPECT_EQ(listing.Inode(), st.st_ino);
  std::map<std::string, EntryKind> kinds;
  FolderEntry e;
  while (listing.Next(e)) {
    ASSERT_TRUE(listing.Describe(e));
    kinds[std::string(e.name)] = e.kind;
    if (e.name == "f.txt") {
      EXPECT_EQ(e.identity.size, 5);
      EXPECT_EQ(e.identity, IdentityOfPath(tree.Path("f.txt")));
    }
  }
  EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"f.txt", EntryKind::kFile},
                                                     {".hidden", EntryKind::kFile},
                                                     {"sub", EntryKind::kFolder},
                                                     {".hidden-folder", EntryKind::kFolder},
                                                     {"link", EntryKind::kOther},
                                                     {"folder-link", EntryKind::kOther},
                                                     {"fifo", EntryKind::kOther}}));
}

TEST(FolderListing, RefusesWhatIsNoFolder) {
  TempTree tree;
  tree.Write("file", "x");
  ASSERT_EQ(symlink(tree.Root().c_str(), tree.Path("link").c_str()), 0);
  FolderListing listing;
  EXPECT_FALSE(listing.Open(tree.Path("missing")));
  EXPECT_FALSE(listing.Open(tree.Path("file")));
  FolderEntry e;
  EXPECT_FALSE(listing.Next(e));
  SetFolderFaultHook([](const std::string& p) { return p.ends_with("refused/"); });
  EXPECT_FALSE(listing.Open(tree.MakeFolder("refused")));
  EXPECT_TRUE(listing.Open(tree.Root()));
  SetFolderFaultHook(nullptr);
}

TEST(FileReader, ReadsAtOffsetsAndReportsTheEndOfTheFile) {
  TempTree tree;
  const std::string path = tree.Write("f", "0123456789");
  FileReader reader;
  ASSERT_TRUE(reader.Open(path, IdentityOfPath(path)));
  char buffer[16] = {};
  EXPECT_EQ(reader.ReadAt(buffer, 4, 3), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(reader.ReadAt(buffer, 16, 8), 2);
  EXPECT_EQ(reader.ReadAt(buffer, 16, 10), 0);
  reader.Close();
  EXPECT_EQ(reader.ReadAt(buffer, 1, 0), -1);
  EXPECT_FALSE(reader.Open(tree.Path("missing"), {}));
  EXPECT_EQ(reader.Error(), ENOENT);
}

TEST(FileReader, FaultHookRefusesOrShortensFiles) {
  TempTree tree;
  const std::string refused = tree.Write("refused", "abc");
  const std::string shortened = tree.Write("short", "abcdef");
  SetFileFaultHook([&](const std::string& p) -> int64_t {
    if (p == refused) return -2;
    if (p == shortened) return 4;
    return -1;
  });
  FileReader reader;
  EXPECT_FALSE(reader.Open(refused, IdentityOfPath(refused)));
  ASSERT_TRUE(reader.Open(shortened, IdentityOfPath(shortened)));
  char buffer[8];
  EXPECT_EQ(reader.ReadAt(buffer, 6, 0), 4);
  EXPECT_EQ(reader.ReadAt(buffer, 6, 5), 0);
  SetFileFaultHook(nullptr);
  ASSERT_TRUE(reader.Open(refused, IdentityOfPath(refused)));
  EXPECT_EQ(reader.ReadAt(buffer, 8, 0), 3);
}

}  // namespace
}  // namespace parvello::platform
