/*
 * Checks that ReplaceByHardLink turns the marked name into a second name of the kept file's inode,
 * and that a refusal changes nothing. Each test writes files into a temporary tree, opens their
 * folders and passes folder descriptors with bare names, plus the identity the kept file had when
 * it was looked at. The result is 0, an errno value or kFileChanged. Afterwards the tests compare
 * inodes or contents and count the folder's entries, because a leftover temporary name would show
 * only there.
 */
#include "platform/hard_link.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_delete.h"
#include "platform/safe_open.h"
#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using testing::ReadWholeFile;
using testing::TempTree;

// O_DIRECTORY makes the open fail on anything but a folder. The returned UniqueFd owns the
// descriptor, so a caller must keep it in a variable for as long as it uses Get().
UniqueFd OpenFolder(const std::string& path) {
  return UniqueFd(OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
}

// The names in `folder`, to see that no temporary name is left.
std::size_t Entries(const std::string& folder) {
  // directory_iterator leaves out "." and "..", so a folder with one file counts 1.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(HardLink, TheMarkedFileBecomesTheKeptFilesInodeWithTheSameContent) {
  TempTree tree;
  const std::string kept = tree.Write("keep/a", "same content");
  const std::string marked = tree.Write("other/b", "same content");
  const UniqueFd kept_folder = OpenFolder(tree.Path("keep"));
  const UniqueFd marked_folder = OpenFolder(tree.Path("other"));
  ASSERT_EQ(ReplaceByHardLink(kept_folder.Get(), "a", testing::IdentityOfPath(kept),
                              marked_folder.Get(), "b"),
            0);
  // Both files held the same text from the start, so only the equal inode proves that a link was
  // made.
  EXPECT_EQ(testing::IdentityOfPath(marked).inode, testing::IdentityOfPath(kept).inode);
  EXPECT_EQ(ReadWholeFile(marked), "same content");
  EXPECT_EQ(ReadWholeFile(kept), "same content");
  EXPECT_EQ(Entries(tree.Path("other")), 1u) << "no temporary name left";
}

TEST(HardLink, AcrossFileSystemsItFailsAndChangesNothing) {
  TempTree tree;
  const std::string mount = tree.MakeFolder("mnt");
  testing::TmpfsMount other(mount);
  if (!other.Mounted()) GTEST_SKIP() << "may not mount a tmpfs here";
  const FileIdentity kept = testing::IdentityOfPath(tree.Write("a", "x"));
  const std::string marked = tree.Write("mnt/b", "x");
  const uint64_t inode = testing::IdentityOfPath(marked).inode;
  const UniqueFd kept_folder = OpenFolder(tree.Root());
  const UniqueFd marked_folder = OpenFolder(mount);
  // link(2) gives EXDEV when the two names lie on different file systems.
  EXPECT_EQ(ReplaceByHardLink(kept_folder.Get(), "a", kept, marked_folder.Get(), "b"), EXDEV);
  EXPECT_EQ(testing::IdentityOfPath(marked).inode, inode);
  EXPECT_EQ(Entries(mount), 1u);
}

TEST(HardLink, AMissingKeptFileOrAFolderInTheMarkedPlaceLeavesNothingBehind) {
  TempTree tree;
  const FileIdentity kept = testing::IdentityOfPath(tree.Write("a", "x"));
  tree.MakeFolder("folder");
  tree.Write("folder/inside", "y");
  const UniqueFd root = OpenFolder(tree.Root());
  // The identity is that of "a", but the name looked up does not exist, so the call ends with
  // ENOENT before "a" is touched.
  EXPECT_EQ(ReplaceByHardLink(root.Get(), "missing", kept, root.Get(), "a"), ENOENT);
  // rename(2) will not put a file over a folder.
  EXPECT_EQ(ReplaceByHardLink(root.Get(), "a", kept, root.Get(), "folder"), EISDIR);
  EXPECT_EQ(ReadWholeFile(tree.Path("folder/inside")), "y");
  // The two entries are "a" and "folder".
  EXPECT_EQ(Entries(tree.Root()), 2u) << "no temporary name left";
}

// The kept name given another file after the kept copy was checked: the
// marked file, maybe the last copy of that content, must not become it.
TEST(HardLink, AKeptNameThatNowHoldsAnotherFileIsRefusedAndTheMarkedFileStays) {
  TempTree tree;
  const FileIdentity checked = testing::IdentityOfPath(tree.Write("keep/a", "same content"));
  const std::string marked = tree.Write("other/b", "same content");
  // From here on `checked` describes a file that no longer has this name.
  ASSERT_EQ(std::remove(tree.Path("keep/a").c_str()), 0);
  tree.Write("keep/a", "something else");
  const UniqueFd kept_folder = OpenFolder(tree.Path("keep"));
  const UniqueFd marked_folder = OpenFolder(tree.Path("other"));
  EXPECT_EQ(ReplaceByHardLink(kept_folder.Get(), "a", checked, marked_folder.Get(), "b"),
            kFileChanged);
  EXPECT_EQ(ReadWholeFile(marked), "same content");
  EXPECT_EQ(Entries(tree.Path("other")), 1u) << "no temporary name left";
}

}  // namespace
}  // namespace parvello::platform
