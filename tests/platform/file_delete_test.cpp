/*
 * Checks the steps by which a file is removed only if it is still the one a search saw. A
 * SearchedFolder opens the folder and compares its identity, then looks up and removes names
 * inside that open folder. MayWrite judges the permission bits, and IsUnchanged and
 * DeleteIfUnchanged put these parts together. Most tests note the identities first, then move,
 * replace or alter something, and check both the returned errno value and what is left on disk.
 */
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

using testing::Exists;
using testing::TempTree;

// Sets only what MayWrite needs, so that owners and groups can be tried that no file on disk has.
FileStatus Status(uint32_t permissions, uint32_t owner, uint32_t group) {
  FileStatus status;
  status.mode = S_IFREG | permissions;
  status.owner = owner;
  status.group = group;
  return status;
}

// The rules for an ordinary user; returns the number of cases that failed.
int NonRootMistakes() {
  // The ids come from the running process, so the call must be made after any change of user.
  // Adding 1000 gives an owner and a group that are not the caller's.
  const uint32_t me = geteuid(), my_group = getegid();
  const uint32_t other = me + 1000, other_group = my_group + 1000;
  // Just one class of bits counts, the first that fits: owner, then group, then others. With 0464
  // the group's 6 lets a member write, with 0646 the group's 4 refuses although others may.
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

// For root the owner and group do not matter: one write bit anywhere is enough, so 0002 passes and
// 0555 does not.
TEST(MayWrite, RootIsRefusedOnlyAFileWithoutAnyWriteBit) {
  if (geteuid() != 0) GTEST_SKIP() << "root's rule needs the tests to run as root";
  for (const uint32_t permissions : {0444u, 0555u, 0000u})
    EXPECT_FALSE(MayWrite(Status(permissions, 1234, 1234))) << std::oct << permissions;
  for (const uint32_t permissions : {0200u, 0020u, 0002u, 0644u})
    EXPECT_TRUE(MayWrite(Status(permissions, 1234, 1234))) << std::oct << permissions;
}

// The child gives up its groups and group ids before its user id, because afterwards it would no
// longer be allowed to. It exits with 2 if that fails and with 1 if a rule is broken, so only 0
// passes. A count is used because the result has to travel through the exit code.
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

// The path alone proves nothing: Open compares the folder it reaches with the identity noted
// before. ENOENT means that nothing is there, ESTALE that another folder is.
TEST(SearchedFolder, OpensOnlyTheFolderTheSearchSaw) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("seen");
  const FolderIdentity seen = testing::FolderIdentityOfPath(folder);
  SearchedFolder opened;
  EXPECT_EQ(opened.Open(folder, seen), 0);
  EXPECT_EQ(opened.Open(tree.Path("missing/"), seen), ENOENT);
  EXPECT_EQ(opened.Open(tree.MakeFolder("other"), seen), ESTALE);
  // A link to the folder itself leads to what the search saw; one to a
  // copy does not.
  ASSERT_EQ(symlink(folder.c_str(), tree.Path("to seen").c_str()), 0);
  EXPECT_EQ(opened.Open(tree.Path("to seen/"), seen), 0);
  // The folder that was seen still exists under a new name, but its old path now leads to "other"
  // and is refused.
  ASSERT_EQ(rename(folder.c_str(), tree.Path("moved").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("other").c_str(), tree.Path("seen").c_str()), 0);
  EXPECT_EQ(opened.Open(folder, seen), ESTALE);
  FileStatus status;
  // A refused Open also gives up the folder opened before, so no later call can work in the wrong
  // one.
  EXPECT_EQ(opened.Stat("anything", status), EBADF) << "no folder is open after a refusal";
}

// Once open, the folder is the one looked in, wherever it is moved and
// whatever takes its path: files of the same name elsewhere stay.
TEST(SearchedFolder, NamesAreLookedUpAndRemovedInTheOpenFolder) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("b");
  for (const char* name : {"b/f", "b/g", "victim/f", "victim/g"}) tree.Write(name, "x");
  const FolderIdentity seen = testing::FolderIdentityOfPath(folder);
  SearchedFolder opened;
  ASSERT_EQ(opened.Open(folder, seen), 0);
  ASSERT_EQ(rename(folder.c_str(), tree.Path("moved").c_str()), 0);
  // From here on the path of b leads to the victim folder, which holds files of the same names.
  ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("b").c_str()), 0);

  ASSERT_EQ(opened.Open(folder, seen), 0) << "the same folder again: kept open";
  FileStatus status;
  ASSERT_EQ(opened.Stat("f", status), 0);
  EXPECT_EQ(status.identity, testing::IdentityOfPath(tree.Path("moved/f")));
  // The name is resolved in the open folder, now called "moved". Going by the path would have
  // removed victim/f.
  EXPECT_EQ(opened.Remove("f"), 0);
  EXPECT_FALSE(Exists(tree.Path("moved/f")));
  EXPECT_TRUE(Exists(tree.Path("victim/f")));
  // The second removal finds nothing in the open folder and does not turn to the file of that name
  // at the old path.
  EXPECT_EQ(opened.Remove("f"), ENOENT);
  EXPECT_EQ(opened.Remove("g"), 0);
  EXPECT_TRUE(Exists(tree.Path("victim/g")));
}

// Stat describes the link itself, so a link put in a file's place shows up as a link and not as
// the regular file it leads to.
TEST(SearchedFolder, ALinkNameIsLookedAtNotFollowed) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("a");
  const std::string target = tree.Write("a/target", "12345");
  ASSERT_EQ(symlink(target.c_str(), tree.Path("a/link").c_str()), 0);
  SearchedFolder opened;
  ASSERT_EQ(opened.Open(folder, testing::FolderIdentityOfPath(folder)), 0);
  FileStatus file, linked;
  ASSERT_EQ(opened.Stat("target", file), 0);
  ASSERT_EQ(opened.Stat("link", linked), 0);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.identity.size, 5);
  EXPECT_TRUE(S_ISLNK(linked.mode));
  EXPECT_EQ(opened.Stat("missing", file), ENOENT);
}

TEST(SearchedFolder, TheUnlinkFaultOfTestsRefusesAndIsEnded) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("a");
  const std::string path = tree.Write("a/f", "x");
  SearchedFolder opened;
  ASSERT_EQ(opened.Open(folder, testing::FolderIdentityOfPath(folder)), 0);
  std::string asked;
  // The hook gets the full path, though Remove was given a name only. A value other than 0 becomes
  // the result and the file stays; 0 lets the real removal go on.
  SetUnlinkForTesting([&](const std::string& p) {
    asked = p;
    return EBUSY;
  });
  EXPECT_EQ(opened.Remove("f"), EBUSY);
  EXPECT_EQ(asked, path);
  EXPECT_TRUE(Exists(path));
  SetUnlinkForTesting([](const std::string&) { return 0; });
  EXPECT_EQ(opened.Remove("f"), 0);
  EXPECT_FALSE(Exists(path));
  // The hook is shared by the whole process, so it is taken out again for the tests that follow.
  SetUnlinkForTesting({});
}

// Each case does something to the file a/f (or its folder) after the search
// saw it; IsUnchanged only looks, DeleteIfUnchanged then removes only what
// is still as seen and writable.
TEST(DeleteIfUnchanged, RemovesOnlyTheFileTheSearchSawAndMayWrite) {
  // The changes are plain function pointers, so the lambdas capture nothing and get the tree and
  // path as arguments.
  struct Case {
    const char* name;
    void (*change)(TempTree& tree, const std::string& path);
    int looked;   // what IsUnchanged tells
    int deleted;  // what DeleteIfUnchanged tells
  };
  const Case cases[] = {
      {"untouched", [](TempTree&, const std::string&) {}, 0, 0},
      {"grown", [](TempTree& t, const std::string&) { t.Write("a/f", "longer"); }, kFileChanged,
       kFileChanged},
      {"replaced by a link to a copy",
       [](TempTree& t, const std::string& p) {
         const std::string copy = t.Write("copy", "same");
         unlink(p.c_str());
         symlink(copy.c_str(), p.c_str());
       },
       kFileChanged, kFileChanged},
      {"its folder replaced by another with a copy",
       [](TempTree& t, const std::string&) {
         rename(t.Path("a").c_str(), t.Path("moved").c_str());
         t.Write("a/f", "same");
       },
       kFileChanged, kFileChanged},
      {"missing", [](TempTree&, const std::string& p) { unlink(p.c_str()); }, ENOENT, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string folder = tree.MakeFolder("a");
    const std::string path = tree.Write("a/f", "same");
    const FolderIdentity folder_seen = testing::FolderIdentityOfPath(folder);
    // Both identities are taken before the change, as a search would have noted them.
    const FileIdentity seen = testing::IdentityOfPath(path);
    // The copies have the same content and length as the original, so comparing these alone would
    // not notice the exchange.
    c.change(tree, path);
    const bool there = Exists(path);
    // One SearchedFolder serves both calls, as looking must not spoil the deletion that follows.
    SearchedFolder opened;
    EXPECT_EQ(IsUnchanged(opened, path, folder_seen, seen), c.looked);
    // IsUnchanged must leave the file in place whatever it finds.
    EXPECT_EQ(Exists(path), there);
    EXPECT_EQ(DeleteIfUnchanged(opened, path, folder_seen, seen), c.deleted);
    // The path is expected to exist afterwards if something was there and the deletion was
    // refused.
    EXPECT_EQ(Exists(path), there && c.deleted != 0);
    if (Exists(tree.Path("moved"))) {
      // When the folder was exchanged, the original in its new place must not be removed either.
      EXPECT_TRUE(Exists(tree.Path("moved/f")));
    }
  }
}

// On Linux removing a name needs write permission for the folder, not for the file, so unlink
// alone would succeed here. The refusal comes from the file's own bits and holds for root too.
TEST(DeleteIfUnchanged, AFileWithoutAnyWriteBitIsSeenUnchangedButNotRemoved) {
  TempTree tree;
  const std::string folder = tree.MakeFolder("a");
  const std::string path = tree.Write("a/f", "same");
  // Done before the identity is taken, so that the new mode is part of what the search saw and
  // does not count as a change.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const FolderIdentity folder_seen = testing::FolderIdentityOfPath(folder);
  const FileIdentity seen = testing::IdentityOfPath(path);
  SearchedFolder opened;
  EXPECT_EQ(IsUnchanged(opened, path, folder_seen, seen), 0);
  EXPECT_EQ(DeleteIfUnchanged(opened, path, folder_seen, seen), EACCES);
  EXPECT_TRUE(Exists(path));
}

// A link has an inode of its own and S_IFLNK in its mode, which would both be lost if the path
// were followed.
TEST(StatNoFollow, ReportsTheLinkNotItsTarget) {
  TempTree tree;
  const std::string target = tree.Write("target", "12345");
  const std::string link = tree.Path("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  FileStatus file, linked;
  ASSERT_EQ(StatNoFollow(target, file), 0);
  ASSERT_EQ(StatNoFollow(link, linked), 0);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_EQ(file.identity.size, 5);
  EXPECT_TRUE(S_ISLNK(linked.mode));
  EXPECT_NE(linked.identity.inode, file.identity.inode);
  EXPECT_EQ(StatNoFollow(tree.Path("missing"), file), ENOENT);
}

TEST(ErrorText, GivesTheSystemsMessage) {
  EXPECT_EQ(ErrorText(EACCES), strerror(EACCES));
  EXPECT_EQ(ErrorText(ENOENT), strerror(ENOENT));
  // A number that stands for no error still gives a text to show.
  EXPECT_FALSE(ErrorText(987654).empty());
}

}  // namespace
}  // namespace parvello::platform
