/*
 * Checks moving files to the desktop trash, where a file goes to files/ and a .trashinfo record
 * with its old path and deletion date to info/. A Trash works from a TrashLocations: the home
 * trash, its device, and a function that gives the top directory for files on other devices. The
 * helpers build these so that a test steers files into a home trash in its own tree or into a
 * made-up mount. MoveOne then makes the move and returns an empty text on success or the reason.
 * After a failure the file must still be in place.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/error_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_tree.h"
#include "tests/support/time_zone.h"

namespace parvello::platform {
namespace {

using testing::Exists;
using testing::FileSizeLimit;
using testing::ReadWholeFile;
using testing::TempTree;

// Takes the path of a folder. The device decides whether a file belongs to the home trash or to
// one in a top directory.
uint64_t DeviceOf(const std::string& path) { return testing::FolderIdentityOfPath(path).device; }

// Moves the file `path` to the trash as the deletion worker does: from its open folder.
std::string MoveOne(Trash& trash, const std::string& path) {
  // The slash stays with the folder: "data/photo.jpg" splits into "data/" and "photo.jpg". A path
  // without a slash would give an empty folder name, which cannot be opened, so callers write
  // "./notes.txt".
  const std::size_t name_at = path.rfind('/') + 1;
  UniqueFd folder(OpenAt(AT_FDCWD, path.substr(0, name_at), O_RDONLY | O_DIRECTORY));
  EXPECT_TRUE(folder.IsOpen()) << path;
  return trash.MoveToTrash(folder.Get(), path.c_str() + name_at, path,
                           testing::IdentityOfPath(path).device);
}

// A home trash in the tree, on the tree's file system.
TrashLocations HomeIn(const TempTree& tree) {
  // The home device is the tree's own, so files of the tree go to the home trash and the function
  // for top directories can stay empty.
  return {tree.Path("home/.local/share/Trash"), DeviceOf(tree.Root()), {}};
}

// Every file of the tree's file system goes to the trash of the fake top
// directory `top`.
TrashLocations TopIn(const std::string& top) {
  // The home device is a number that no file here has, so the top directory is asked for instead.
  // The lambda holds a copy of `top` and may outlive the argument.
  return {"/nonexistent/Trash", ~uint64_t{0}, [top](uint64_t, const std::string&) { return top; }};
}

// The trash folders in a top directory carry the effective user's number in their names.
std::string Uid() { return std::to_string(geteuid()); }

TEST(Trash, TheHomeTrashIsMadeAndGetsTheFileAndItsInfoWithAnAbsolutePath) {
  TempTree tree;
  const std::string path = tree.Write("data/photo.jpg", "content");
  Trash trash(HomeIn(tree));
  ASSERT_EQ(MoveOne(trash, path), "");
  const std::string home_trash = tree.Path("home/.local/share/Trash/");
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(ReadWholeFile(home_trash + "files/photo.jpg"), "content");
  const std::string info = ReadWholeFile(home_trash + "info/photo.jpg.trashinfo");
  // The text is compared only up to the date, which differs from run to run.
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + path + "\n");
  struct stat st;
  for (const char* folder : {"", "files", "info"}) {
    ASSERT_EQ(stat((home_trash + folder).c_str(), &st), 0) << folder;
    // The mask 07777 covers the setuid, setgid and sticky bits too, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
}

TEST(Trash, APathRelativeToTheWorkingFolderIsStoredAsAnAbsolutePath) {
  TempTree tree;
  tree.Write("data/notes.txt", "content");
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(chdir(tree.Path("data").c_str()), 0);
  Trash trash(HomeIn(tree));
  const std::string moved = MoveOne(trash, "./notes.txt");
  // The working folder is put back before the result is looked at, so a failed move does not leave
  // later tests inside this tree.
  ASSERT_EQ(chdir(before.c_str()), 0);
  ASSERT_EQ(moved, "");
  const std::string info =
      ReadWholeFile(tree.Path("home/.local/share/Trash/info/notes.txt.trashinfo"));
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")),
            "[Trash Info]\nPath=" + tree.Path("data/notes.txt") + "\n");
}

TEST(Trash, TheDeletionDateIsLocalTime) {
  testing::TimeZoneGuard zone;
  // POSIX counts the offset westward, so local time is 11 hours behind UTC: noon UTC is 01:00
  // here.
  testing::TimeZoneGuard::Set("<-11>11");  // far from UTC all year
  TempTree tree;
  const std::string path = tree.Write("a", "x");
  Trash trash(HomeIn(tree));
  const auto now_text = [](bool local) {
    const time_t now = time(nullptr);
    struct tm fields;
    local ? localtime_r(&now, &fields) : gmtime_r(&now, &fields);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    return std::string(text);
  };
  const std::string before = now_text(true);
  ASSERT_EQ(MoveOne(trash, path), "");
  const std::string after = now_text(true);
  const std::string info = ReadWholeFile(tree.Path("home/.local/share/Trash/info/a.trashinfo"));
  const std::size_t at = info.find("DeletionDate=");
  ASSERT_NE(at, std::string::npos) << info;
  // "DeletionDate=" has 13 characters, and a date such as 2026-07-15T08:14:48 has 19.
  const std::string date = info.substr(at + 13, 19);
  EXPECT_EQ(info.substr(at + 13 + 19), "\n");
  // Fields of fixed width from year to second sort as text just as they do in time. Bounding the
  // date from both sides keeps the test right when a second passes during the move.
  EXPECT_LE(before, date);
  EXPECT_LE(date, after);
  // The first 13 characters are the date and the hour, which cannot agree between zones 11 hours
  // apart.
  EXPECT_NE(date.substr(0, 13), now_text(false).substr(0, 13)) << "UTC, not local time";
}

// Encoding works on bytes: à is C3 A0 in UTF-8 and becomes %C3%A0, and the lone byte FF becomes
// %FF. Slashes stay, so the path keeps its parts.
TEST(Trash, PathsArePercentEncoded) {
  const struct {
    std::string path, encoded;
  } cases[] = {
      {"/plain/A-z_0.9~", "/plain/A-z_0.9~"},
      {"/with space/100%.txt", "/with%20space/100%25.txt"},
      {"/città/名", "/citt%C3%A0/%E5%90%8D"},
      {"/odd\n#?&=+;'\"\\", "/odd%0A%23%3F%26%3D%2B%3B%27%22%5C"},
      {"/bad\xFF", "/bad%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncoded(c.path), c.encoded) << c.path;
}

TEST(Trash, AnOddNameIsStoredUnderItsOwnNameWithItsPathEncoded) {
  TempTree tree;
  const std::string path = tree.Write("d/a b%\t.txt", "x");
  Trash trash(HomeIn(tree));
  ASSERT_EQ(MoveOne(trash, path), "");
  // The name on disk keeps its blank, percent sign and tab; only the Path line is encoded.
  const std::string info =
      ReadWholeFile(tree.Path("home/.local/share/Trash/info/a b%\t.txt.trashinfo"));
  // The root is encoded as well, since the place of the temporary tree may itself hold characters
  // that need it.
  EXPECT_NE(info.find("\nPath=" + PercentEncoded(tree.Root()) + "d/a%20b%25%09.txt\n"),
            std::string::npos)
      << info;
  EXPECT_TRUE(Exists(tree.Path("home/.local/share/Trash/files/a b%\t.txt")));
}

TEST(Trash, ANameTakenInTheTrashGetsTheNextFreeOne) {
  TempTree tree;
  Trash trash(HomeIn(tree));
  // MakeFolder returns the path with a slash at its end, so names can be added directly.
  const std::string files = tree.MakeFolder("home/.local/share/Trash/files");
  const std::string info = tree.MakeFolder("home/.local/share/Trash/info");
  tree.Write("home/.local/share/Trash/info/f.trashinfo", "someone else's");
  // A file in files/ without its .trashinfo is not overwritten either.
  tree.Write("home/.local/share/Trash/files/f.2", "left behind");
  // Each file holds the name of its source folder, which shows below which move took which name.
  // For a/f, "f" is taken by the foreign record and "f.2" by the file left behind, so it becomes
  // "f.3"; b/f then finds that taken as well and becomes "f.4".
  for (const char* folder : {"a/", "b/"})
    ASSERT_EQ(MoveOne(trash, tree.Write(std::string(folder) + "f", folder)), "");
  EXPECT_EQ(ReadWholeFile(info + "f.trashinfo"), "someone else's");
  EXPECT_EQ(ReadWholeFile(files + "f.2"), "left behind");
  EXPECT_FALSE(Exists(info + "f.2.trashinfo")) << "the .trashinfo of a failed rename is removed";
  EXPECT_EQ(ReadWholeFile(files + "f.3"), "a/");
  EXPECT_NE(ReadWholeFile(info + "f.3.trashinfo").find("Path=" + tree.Root() + "a/f\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(files + "f.4"), "b/");
}

TEST(Trash, ATopDirectoryTrashIsDotTrashUidWithPathsRelativeToTheTop) {
  TempTree tree;
  const std::string top = tree.MakeFolder("mount");
  const std::string path = tree.Write("mount/sub/x y", "on the mount");
  Trash trash(TopIn(top));
  ASSERT_EQ(MoveOne(trash, path), "");
  // The folder is named .Trash- and the user's number, so user 1000 gets .Trash-1000 at the top of
  // the mount.
  const std::string own = top + ".Trash-" + Uid() + "/";
  EXPECT_EQ(ReadWholeFile(own + "files/x y"), "on the mount");
  // The path is stored relative to the top directory, so the record still fits when the file
  // system is mounted elsewhere.
  EXPECT_NE(ReadWholeFile(own + "info/x y.trashinfo").find("\nPath=sub/x%20y\n"),
            std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A file of that file system reached by a path outside the top gets an absolute one.
  const std::string outside = tree.Write("elsewhere/z", "z");
  ASSERT_EQ(MoveOne(trash, outside), "");
  EXPECT_NE(ReadWholeFile(own + "info/z.trashinfo").find("\nPath=" + outside + "\n"),
            std::string::npos);
}

TEST(Trash, AStickySharedDotTrashIsUsedThroughTheUsersFolderInIt) {
  TempTree tree;
  const std::string top = tree.MakeFolder("mount");
  const std::string shared = tree.MakeFolder("mount/.Trash");
  // The leading 1 is the sticky bit, which keeps users from removing or renaming each other's
  // entries in a folder that all may write to.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  Trash trash(TopIn(top));
  ASSERT_EQ(MoveOne(trash, tree.Write("mount/f", "x")), "");
  EXPECT_TRUE(Exists(shared + Uid() + "/files/f"));
  EXPECT_TRUE(Exists(shared + Uid() + "/info/f.trashinfo"));
  // The user's own .Trash- folder is the second choice and must not be made when the shared one
  // serves.
  EXPECT_FALSE(Exists(top + ".Trash-" + Uid()));
}

TEST(Trash, ASharedDotTrashThatIsNotStickyOrIsALinkIsPassedOver) {
  for (const bool link : {false, true}) {
    TempTree tree;
    const std::string top = tree.MakeFolder("mount");
    const std::string elsewhere = tree.MakeFolder("elsewhere");
    // The link's target is sticky and open to all, so in that round nothing but the link itself
    // can be the reason to pass it over. In the other round .Trash is a real folder that lacks the
    // sticky bit.
    ASSERT_EQ(chmod(elsewhere.c_str(), 01777), 0);
    if (link)
      ASSERT_EQ(symlink(elsewhere.c_str(), (top + ".Trash").c_str()), 0);
    else
      tree.MakeFolder("mount/.Trash");
    Trash trash(TopIn(top));
    ASSERT_EQ(MoveOne(trash, tree.Write("mount/f", "x")), "") << link;
    // Passing over the shared folder is no failure: the file goes to the user's own .Trash- folder
    // instead.
    EXPECT_TRUE(Exists(top + ".Trash-" + Uid() + "/files/f")) << link;
    EXPECT_FALSE(Exists(elsewhere + Uid())) << "nothing made through the link";
  }
}

// Covers the trash folder itself and the two folders inside it. The move is refused as a whole,
// with no other trash tried.
TEST(Trash, ATrashFolderThatIsALinkOrNotTheUsersIsNotUsedAndTheFileStays) {
  const struct {
    const char* name;
    const char* trash;  // the folder of the trash below the top, made as `how` says
    bool link, other_owner;
  } cases[] = {
      {"own trash a link", ".Trash-", true, false},
      {"own trash not the user's", ".Trash-", false, true},
      {"its info/ a link", ".Trash-/info", true, false},
      {"its files/ not the user's", ".Trash-/files", false, true},
  };
  for (const auto& c : cases) {
    TempTree tree;
    const std::string top = tree.MakeFolder("mount");
    std::string folder = c.trash;
    // Puts the user's number after the prefix: for user 1000, ".Trash-/info" becomes
    // ".Trash-1000/info".
    folder.insert(std::string_view(".Trash-").size(), Uid());
    // When the case is about a folder inside the trash, the trash folder itself is made first as a
    // proper one, so that only the inner folder is wrong.
    if (folder.find('/') != std::string::npos)
      tree.MakeFolder("mount/" + folder.substr(0, folder.find('/')));
    const std::string target = tree.MakeFolder("target");
    const std::string at = top + folder;
    if (c.link) {
      ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << c.name;
    } else {
      tree.MakeFolder("mount/" + folder);
      // Giving a folder to another user takes the right to change owners, so this test needs to
      // run with it.
      ASSERT_EQ(chown(at.c_str(), 12345, 12345), 0) << c.name;
    }
    const std::string path = tree.Write("mount/f", "kept");
    Trash trash(TopIn(top));
    EXPECT_EQ(MoveOne(trash, path), kTrashNotUsable) << c.name;
    EXPECT_EQ(ReadWholeFile(path), "kept") << c.name;
    // Whichever folder the link stands for, whatever was made through it would land in `target`.
    EXPECT_FALSE(Exists(target + "f") || Exists(target + "info") || Exists(target + "files"))
        << c.name;
  }
}

TEST(Trash, AFileSystemWithoutATopDirectoryHasNoTrash) {
  TempTree tree;
  const std::string path = tree.Write("f", "x");
  // An empty text from the function means that no top directory is known, and then there is no
  // trash to offer.
  Trash trash(TopIn(""));
  EXPECT_EQ(MoveOne(trash, path), kNoTrash);
  EXPECT_EQ(ReadWholeFile(path), "x");
}

TEST(Trash, ATrashOnAnotherFileSystemLeavesTheFileAndNoInfo) {
  TempTree tree;
  testing::TmpfsMount other(tree.MakeFolder("other"));
  if (!other.Mounted()) GTEST_SKIP() << "may not mount a tmpfs here";
  const std::string path = tree.Write("f", "x");
  // The function names a top directory on the tmpfs for a file that lies outside it. A rename
  // cannot cross file systems, so the move must fail.
  Trash trash(TopIn(tree.Path("other/")));
  EXPECT_EQ(MoveOne(trash, path), kTrashOnOtherDevice);
  EXPECT_EQ(ReadWholeFile(path), "x");
  // A record without its file would show an entry in the trash that cannot be restored.
  EXPECT_FALSE(Exists(tree.Path("other/.Trash-" + Uid() + "/info/f.trashinfo")));
}

TEST(Trash, AFullDiskWhileWritingTheInfoMovesNothingAndLeavesNoInfo) {
  TempTree tree;
  const std::string path = tree.Write("f", "x");
  Trash trash(HomeIn(tree));
  // Declared outside the block, so that the limit is gone again before the checks run.
  std::string reason;
  {
    // Ten bytes are fewer than the first line "[Trash Info]" alone, so the record cannot be
    // completed.
    FileSizeLimit limit(10);
    reason = MoveOne(trash, path);
  }
  EXPECT_NE(reason, "");
  EXPECT_EQ(ReadWholeFile(path), "x");
  EXPECT_FALSE(Exists(tree.Path("home/.local/share/Trash/info/f.trashinfo")));
  EXPECT_FALSE(Exists(tree.Path("home/.local/share/Trash/files/f")));
  // The same Trash object is used again, so a failed move must not spoil it for the next one.
  EXPECT_EQ(MoveOne(trash, path), "") << "with room again it goes";
}

// A real second file system: its top directory is found from the mounts.
TEST(Trash, AFileOnAnotherMountGoesToThatMountsTopDirectoryTrash) {
  TempTree tree;
  const std::string top = tree.MakeFolder("mnt");
  testing::TmpfsMount other(top);
  if (!other.Mounted()) GTEST_SKIP() << "may not mount a tmpfs here";
  const std::string path = tree.Write("mnt/dir/f", "x");
  TrashLocations locations = SystemTrashLocations();
  // The system's own lookup is kept here, in place of the fixed answer that TopIn gives.
  EXPECT_EQ(locations.top_directory(DeviceOf(top), path), top);
  // The home trash is pointed into the tree, so the test cannot touch the real one. Its device is
  // that of the tree and not of the tmpfs, which sends the file to its mount's trash.
  locations.home_trash = tree.Path("home/Trash");
  locations.home_device = DeviceOf(tree.Root());
  Trash trash(locations);
  ASSERT_EQ(MoveOne(trash, path), "");
  EXPECT_TRUE(Exists(top + ".Trash-" + Uid() + "/files/f"));
  EXPECT_NE(ReadWholeFile(top + ".Trash-" + Uid() + "/info/f.trashinfo").find("\nPath=dir/f\n"),
            std::string::npos);
  // The home trash is not even made when the file goes elsewhere.
  EXPECT_FALSE(Exists(tree.Path("home/Trash")));
}

TEST(Trash, OnAReadOnlyFileSystemTheFileStaysWithTheSystemsReason) {
  TempTree tree;
  const std::string top = tree.MakeFolder("mnt");
  testing::TmpfsMount other(top);
  if (!other.Mounted()) GTEST_SKIP() << "may not mount a tmpfs here";
  const std::string path = tree.Write("mnt/f", "x");
  // The mount turns read-only after the file is written, so it is the making of the trash folder
  // that meets EROFS.
  ASSERT_EQ(mount(nullptr, top.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Trash trash(TopIn(top));
  EXPECT_EQ(MoveOne(trash, path), ErrorText(EROFS));
  EXPECT_EQ(ReadWholeFile(path), "x");
  EXPECT_FALSE(Exists(top + ".Trash-" + Uid()));
}

TEST(Trash, TheHomeTrashIsUnderXdgDataHomeElseTheHomesLocalShare) {
  // The values are copied at once, because setenv may invalidate what getenv returned. Afterwards
  // the two pointers only tell whether the variable was set.
  const char* saved_xdg = getenv("XDG_DATA_HOME");
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const char* saved_home = getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  TempTree tree;
  setenv("HOME", tree.Root().c_str(), 1);
  setenv("XDG_DATA_HOME", tree.Path("data/").c_str(), 1);
  // The slash at the end of the variable must not be doubled.
  EXPECT_EQ(SystemTrashLocations().home_trash, tree.Path("data/Trash"));
  // A missing folder has no device of its own, so the answer has to come from a folder above it
  // that exists.
  EXPECT_EQ(SystemTrashLocations().home_device, DeviceOf(tree.Root()))
      << "data/ does not exist yet";
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(SystemTrashLocations().home_trash, tree.Path(".local/share/Trash"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(SystemTrashLocations().home_trash, tree.Path(".local/share/Trash"));
  // A variable that was unset is removed again, since an empty value is not the same as none.
  saved_xdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace parvello::platform
