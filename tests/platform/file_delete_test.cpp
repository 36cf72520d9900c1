#include "platform/file_delete.h"

#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using testing::TempTree;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

FileStatus Status(uint32_t permissions, uint32_t owner, uint32_t group) {
  FileStatus status;
  status.mode = S_IFREG | permissions;
  status.owner = owner;
  status.group = group;
  return status;
}

// The rules for an ordinary user; returns the number of cases that failed.
int NonRootMistakes() {
  const uint32_t me = geteuid(), my_group = getegid();
  const uint32_t other = me + 1000, other_group = my_group + 1000;
  const struct {
    uint32_t permissions, owner, group;
    bool may_write;
  } cases[] = {
      {0644, me, other_group, true},    {0444, me, other_group, false},
      {0466, me, my_group, false},  // the owner's bits decide for the owner
      {0464, other, my_group, true},    {0646, other, my_group, false},
      {0442, other, other_group, true}, {0664, other, other_group, false},
  };
  int mistakes = 0;
  for (const auto& c : cases)
    if (MayWrite(Status(c.permissions, c.owner, c.group)) != c.may_write) ++mistakes;
  return mistakes;
}

TEST(MayWrite, RootIsRefusedOnlyAFileWithoutAnyWriteBit) {
  if (geteuid() != 0) GTEST_SKIP() << "root's rule needs the tests to run as root";
  for (const uint32_t permissions : {0444u, 0555u, 0000u})
    EXPECT_FALSE(MayWrite(Status(permissions, 1234, 1234))) << std::oct << permissions;
  for (const uint32_t permissions : {0200u, 0020u, 0002u, 0644u})
    EXPECT_TRUE(MayWrite(Status(permissions, 1234, 1234))) << std::oct << permissions;
}

TEST(MayWrite, AnOrdinaryUserFollowsTheOwnerGroupAndOtherBits) {
  if (geteuid() != 0) {
    EXPECT_EQ(NonRootMistakes(), 0);
    return;
  }
  // As root, the rules are checked in a child that became "nobody".
  EXPECT_EXIT(
      {
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
          _exit(2);
        _exit(NonRootMistakes() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DeleteFile, DeletesAWritableFileAndRefusesAReadOnlyOne) {
  TempTree tree;
  const std::string plain = tree.Write("plain", "x");
  EXPECT_EQ(DeleteFile(plain), 0);
  EXPECT_FALSE(Exists(plain));

  const std::string read_only = tree.Write("read-only", "x");
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  EXPECT_EQ(DeleteFile(read_only), EACCES);
  EXPECT_TRUE(Exists(read_only));

  // A link is deleted itself; its read-only target stays.
  const std::string link = tree.Path("link");
  ASSERT_EQ(symlink(read_only.c_str(), link.c_str()), 0);
  EXPECT_EQ(DeleteFile(link), 0);
  EXPECT_FALSE(Exists(link));
  EXPECT_TRUE(Exists(read_only));

  EXPECT_EQ(DeleteFile(tree.Path("missing")), ENOENT);
  const std::string folder = tree.MakeFolder("folder");
  EXPECT_EQ(DeleteFile(folder), EISDIR);
  EXPECT_TRUE(Exists(folder));
}

TEST(DeleteFile, TheUnlinkOfTestsReplacesTheSystemsAndIsRestored) {
  TempTree tree;
  const std::string path = tree.Write("f", "x");
  SetUnlinkForTesting([](const std::string&) { return EBUSY; });
  EXPECT_EQ(DeleteFile(path), EBUSY);
  EXPECT_TRUE(Exists(path));
  SetUnlinkForTesting({});
  EXPECT_EQ(DeleteFile(path), 0);
  EXPECT_FALSE(Exists(path));
}

TEST(StatNoFollow, ReportsTheLinkNotItsTarget) {
  TempTree tree;
  const std::string target = tree.Write("target", "12345");
  const std::string link = tree.Path("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  FileStatus file, linked;
  ASSERT_EQ(StatNoFollow(target, file), 0);
  ASSERT_EQ(StatNoFollow(link, linked), 0);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.size, 5);
  EXPECT_TRUE(linked.IsSymlink());
  EXPECT_NE(linked.inode, file.inode);
  EXPECT_EQ(StatNoFollow(tree.Path("missing"), file), ENOENT);
}

TEST(ErrorText, GivesTheSystemsMessage) {
  EXPECT_EQ(ErrorText(EACCES), strerror(EACCES));
  EXPECT_EQ(ErrorText(ENOENT), strerror(ENOENT));
  EXPECT_FALSE(ErrorText(987654).empty());
}

}  // namespace
}  // namespace parvello::platform
