/*
 * Checks how folders are listed and files are read when they may change between the two steps. A
 * FolderListing yields entries with their kind and identity, and a FileReader later uses such an
 * identity to tell whether it still has the listed file. The tests make the listing's facts first,
 * alter the tree and then read. Fault hooks, set for the whole process and cleared by the test
 * that set them, stand for folders and files that fail. The last test covers the limit of open
 * files.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "platform/open_files.h"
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
  // Device and inode together identify the folder, whatever path it was opened by.
  EXPECT_EQ(listing.Device(), st.st_dev);
  EXPECT_EQ(listing.Inode(), st.st_ino);
  std::map<std::string, EntryKind> kinds;
  FolderEntry e;
  while (listing.Next(e)) {
    // Describe comes before kind and identity are used, as Next alone is not relied on for them
    // here.
    ASSERT_TRUE(listing.Describe(e));
    kinds[std::string(e.name)] = e.kind;
    if (e.name == "f.txt") {
      EXPECT_EQ(e.identity.size, 5);
      EXPECT_EQ(e.identity, IdentityOfPath(tree.Path("f.txt")));
    }
  }
  // Links are kOther whether they lead to a file or to a folder, so a listing never leads out of
  // the tree or round in a circle through one.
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
  // After a refused Open there is nothing to list, and Next says so at once.
  EXPECT_FALSE(listing.Next(e));
  // The hook sees the path with the slash that MakeFolder puts at its end. Other folders still
  // open while it is set.
  SetFolderFaultHook([](const std::string& p) { return p.ends_with("refused/"); });
  EXPECT_FALSE(listing.Open(tree.MakeFolder("refused")));
  EXPECT_TRUE(listing.Open(tree.Root()));
  SetFolderFaultHook(nullptr);
}

TEST(FileReader, ReadsAtOffsetsAndReportsTheEndOfTheFile) {
  TempTree tree;
  const std::string path = tree.Write("f", "0123456789");
  FileReader reader;
  // With -1 for the folder the file is opened by its path.
  ASSERT_TRUE(reader.Open(-1, "", path, IdentityOfPath(path)));
  char buffer[16] = {};
  EXPECT_EQ(reader.ReadAt(buffer, 4, 3), 4);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // Sixteen bytes are asked for at offset 8 of a file of ten, so two come back. At offset 10 the
  // result is 0, the end of the file, while -1 is kept for errors such as a closed reader.
  EXPECT_EQ(reader.ReadAt(buffer, 16, 8), 2);
  EXPECT_EQ(reader.ReadAt(buffer, 16, 10), 0);
  reader.Close();
  EXPECT_EQ(reader.ReadAt(buffer, 1, 0), -1);
  EXPECT_FALSE(reader.Open(-1, "", tree.Path("missing"), {}));
  EXPECT_EQ(reader.Error(), ENOENT);
}

// Rewrites the file in place: same inode, new content.
void WriteFile(const std::string& path, const std::string& content) {
  // The stream is a temporary and is closed at the end of the statement, so the content is on the
  // file before the caller goes on.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The end of a file read with the check that it is still as listed, from a
// folder kept open or by path, checked at the open or only at the end.
TEST(FileReader, ReadEndAcceptsOnlyTheListedFileWholeAndUnchanged) {
  // Each case names what happens after the listing, how the file is opened and when it is checked.
  // All refusals give ESTALE, so a caller need not know what kind of change it was.
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> after_listing;
    bool from_folder;
    FileReader::Check check;
    bool accepted;
    int error;
  };
  const Case cases[] = {
      {"unchanged, by path", nullptr, false, FileReader::Check::kNow, true, 0},
      {"unchanged, from its folder", nullptr, true, FileReader::Check::kAtEnd, true, 0},
      {"grown by a byte", [](const std::string& p) { WriteFile(p, "0123456789!"); }, true,
       FileReader::Check::kAtEnd, false, ESTALE},
      {"shortened", [](const std::string& p) { WriteFile(p, "0123"); }, false,
       FileReader::Check::kNow, false, ESTALE},
      {"another file in its place",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         WriteFile(p, "0123456789");
       },
       true, FileReader::Check::kAtEnd, false, ESTALE},
      {"a FIFO in its place",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
       },
       true, FileReader::Check::kAtEnd, false, ESTALE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const std::string path = tree.Write("f", "0123456789");
    const FileIdentity seen = IdentityOfPath(path);
    // A file's times have a resolution: a change must show in them.
    timespec later[2] = {{0, UTIME_OMIT}, {seen.modified.seconds + 5, 0}};
    if (c.after_listing) {
      c.after_listing(path);
      // Not following links keeps the new time on the entry itself. Cases without a change skip
      // this, as a new time alone would make the file differ.
      utimensat(AT_FDCWD, path.c_str(), later, AT_SYMLINK_NOFOLLOW);
    }
    const int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    FileReader reader;
    // Open succeeds even for a file that has changed, also with kNow. The mismatch comes out in
    // ReadEnd.
    ASSERT_TRUE(c.from_folder ? reader.Open(folder, tree.Root(), "f", seen, c.check)
                              : reader.Open(-1, tree.Root(), "f", seen, c.check));
    char buffer[16] = {};
    EXPECT_EQ(reader.ReadEnd(buffer, 10, 0, seen), c.accepted);
    if (c.accepted) {
      // The buffer has 16 zeroed bytes and only ten are filled, so the string ends by itself.
      EXPECT_EQ(std::string(buffer), "0123456789");
      // Offset 7 and 3 bytes reach the listed size of 10 exactly, so this too is a read up to the
      // end.
      EXPECT_TRUE(reader.ReadEnd(buffer, 3, 7, seen)) << "the end again, from an offset";
      EXPECT_EQ(std::string(buffer, 3), "789");
    }
    EXPECT_EQ(reader.Error(), c.error);
    close(folder);
  }
}

// The identity passed is that of the link's target, and still the link is refused with ELOOP: what
// counts is the entry, not where it leads. The same reader can be opened again afterwards.
TEST(FileReader, OpensNoLinkFromAFolderKeptOpen) {
  TempTree tree;
  const std::string path = tree.Write("f", "x");
  ASSERT_EQ(symlink("f", tree.Path("link").c_str()), 0);
  const int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  FileReader reader;
  EXPECT_FALSE(reader.Open(folder, tree.Root(), "link", IdentityOfPath(path)));
  EXPECT_EQ(reader.Error(), ELOOP);
  EXPECT_TRUE(reader.Open(folder, tree.Root(), "f", IdentityOfPath(path)));
  EXPECT_TRUE(reader.StillAsListed(IdentityOfPath(path)));
  close(folder);
}

TEST(FileReader, FaultHookRefusesOrShortensFiles) {
  TempTree tree;
  const std::string refused = tree.Write("refused", "abc");
  const std::string shortened = tree.Write("short", "abcdef");
  // -2 refuses the file, -1 leaves it alone, and 4 makes it seem to end after four bytes.
  SetFileFaultHook([&](const std::string& p) -> int64_t {
    if (p == refused) return -2;
    if (p == shortened) return 4;
    return -1;
  });
  FileReader reader;
  EXPECT_FALSE(reader.Open(-1, "", refused, IdentityOfPath(refused)));
  ASSERT_TRUE(reader.Open(-1, "", shortened, IdentityOfPath(shortened)));
  char buffer[8];
  EXPECT_EQ(reader.ReadAt(buffer, 6, 0), 4);
  // Offset 5 lies within the real six bytes but past the pretended end, so nothing is read.
  EXPECT_EQ(reader.ReadAt(buffer, 6, 5), 0);
  // The hook refers to local strings and must be gone before they are. The refused file then opens
  // and gives its three bytes.
  SetFileFaultHook(nullptr);
  ASSERT_TRUE(reader.Open(-1, "", refused, IdentityOfPath(refused)));
  EXPECT_EQ(reader.ReadAt(buffer, 8, 0), 3);
}

// Threads stall behind each growth of the descriptor table, so the limit is
// raised with room made for many descriptors at once.
TEST(OpenFiles, RaisingTheLimitMakesRoomForManyDescriptors) {
  RaiseOpenFileLimit();
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The soft limit is raised to the hard one, the highest value a process without privileges may
  // set.
  EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
  std::ifstream status("/proc/self/status");
  size_t table = 0;
  // FDSize is the number of descriptor slots the kernel has set up for this process. The field
  // name takes seven characters, and stoul skips the blanks after it.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("FDSize:", 0) == 0) table = std::stoul(line.substr(7));
  // Where the limit itself is below 8192, room for that many is all that can be asked.
  EXPECT_GE(table, std::min<size_t>(OpenFileLimit(), 8192));
}

}  // namespace
}  // namespace parvello::platform
