/*
 * Checks where the program keeps its settings and state and where it looks for language files.
 * ResolveProgramFolders decides from its arguments alone: the executable's path, the environment
 * values and a predicate that tells which paths exist, so most tests need no real files.
 * ProgramFolder applies the decision to the running process, makes the folders and keeps the
 * result. The order of the language folders is part of what is checked.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using Strings = std::vector<std::string>;
using testing::TempTree;

// The files and folders the decision may look at, as `present` sees them.
auto PresentIn(std::set<std::string> paths) {
  // The set is moved into the lambda, so the predicate owns its paths and may outlive the call.
  // Paths match as exact text: "x/" stands for a folder and "x" for a file.
  return [paths = std::move(paths)](const std::string& path) { return paths.count(path) > 0; };
}

TEST(ProgramFolders, APortableCopyIsOneWithItsSettingsBesideTheExecutable) {
  // In order: the configuration base, the state base and the home folder, as the expected paths
  // below show.
  const ProgramEnvironment environment{"/home/u/.cfg", "/home/u/.st", "/home/u"};
  const struct {
    const char* name;
    std::set<std::string> present;
    bool portable;
  } cases[] = {
      {"Parvello.ini beside it", {"/media/stick/parvello/Parvello.ini"}, true},
      {"nothing beside it (a writable folder alone does not count)", {}, false},
      {"only a folder named Parvello.ini", {"/media/stick/parvello/Parvello.ini/"}, false},
      {"Parvello.ini in the folder above", {"/media/stick/Parvello.ini"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolders folders =
        ResolveProgramFolders("/media/stick/parvello/parvello", environment, PresentIn(c.present));
    EXPECT_EQ(folders.executable, "/media/stick/parvello/");
    EXPECT_EQ(folders.portable, c.portable);
    if (c.portable) {
      // A portable copy ignores the environment: settings and state both stay beside the
      // executable.
      EXPECT_EQ(folders.data, "/media/stick/parvello/");
      EXPECT_EQ(folders.state, "/media/stick/parvello/");
      // The second folder is share/parvello/ next to the executable's folder:
      // /media/stick/parvello/ leads to /media/stick/share/parvello/.
      EXPECT_EQ(folders.languages,
                (Strings{"/media/stick/parvello/", "/media/stick/share/parvello/"}));
    } else {
      // An installed copy drops the executable's own folder from the language list and adds the
      // data folder at the end.
      EXPECT_EQ(folders.data, "/home/u/.cfg/parvello/");
      EXPECT_EQ(folders.state, "/home/u/.st/parvello/");
      EXPECT_EQ(folders.languages,
                (Strings{"/media/stick/share/parvello/", "/home/u/.cfg/parvello/"}));
    }
  }
}

// An empty or relative base counts as unset and falls back to .config or .local/state under the
// home folder, each base on its own. A trailing slash on a base or on the home folder must not be
// doubled.
TEST(ProgramFolders, AnInstalledCopyFollowsTheUsersBaseDirectories) {
  const struct {
    const char* name;
    ProgramEnvironment environment;
    std::string data;
    std::string state;
  } cases[] = {
      {"both set",
       {"/home/u/.cfg", "/var/st", "/home/u"},
       "/home/u/.cfg/parvello/",
       "/var/st/parvello/"},
      {"both with a slash",
       {"/home/u/.cfg/", "/var/st/", "/home/u"},
       "/home/u/.cfg/parvello/",
       "/var/st/parvello/"},
      {"both unset",
       {"", "", "/home/u"},
       "/home/u/.config/parvello/",
       "/home/u/.local/state/parvello/"},
      {"both relative",
       {"cfg", "st", "/home/u/"},
       "/home/u/.config/parvello/",
       "/home/u/.local/state/parvello/"},
      {"only the state set",
       {"", "/var/st", "/home/u"},
       "/home/u/.config/parvello/",
       "/var/st/parvello/"},
      {"only the config set",
       {"/etc/u", "", "/home/u"},
       "/etc/u/parvello/",
       "/home/u/.local/state/parvello/"},
  };
  for (const std::string executable : {"/usr/bin/parvello", "/home/u/.local/bin/parvello"}) {
    // Cuts the path before "bin/": /usr/bin/parvello gives /usr/, so the shared language files are
    // expected in /usr/share/parvello/.
    const std::string prefix = executable.substr(0, executable.rfind("bin/"));
    for (const auto& c : cases) {
      SCOPED_TRACE(executable + ": " + c.name);
      const ProgramFolders folders =
          ResolveProgramFolders(executable, c.environment, PresentIn({}));
      EXPECT_FALSE(folders.portable);
      EXPECT_EQ(folders.data, c.data);
      EXPECT_EQ(folders.state, c.state);
      EXPECT_EQ(folders.languages, (Strings{prefix + "share/parvello/", c.data}));
    }
  }
}

// A CMakeFiles/ folder beside the executable marks the build tree. It only puts the executable's
// folder first in the language list; the copy is not portable, and its data goes to the user's
// folder.
TEST(ProgramFolders, TheBuildTreeOffersTheLanguageFilesBesideTheProgram) {
  const ProgramFolders folders = ResolveProgramFolders(
      "/src/build/ui/parvello", {"", "", "/home/u"}, PresentIn({"/src/build/ui/CMakeFiles/"}));
  EXPECT_FALSE(folders.portable);
  EXPECT_EQ(folders.data, "/home/u/.config/parvello/");
  EXPECT_EQ(folders.languages,
            (Strings{"/src/build/ui/", "/src/build/share/parvello/", "/home/u/.config/parvello/"}));
}

// Both variables must be set before the first ProgramFolder() of the process, because the result
// is kept and later changes to the environment would not count.
TEST(ProgramFolders, TheRunningProgramsFoldersAreMadeAndPrivate) {
  const TempTree home;
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1), 0);
  ASSERT_EQ(setenv("XDG_STATE_HOME", home.Path("state").c_str(), 1), 0);
  const ProgramFolders& folders = ProgramFolder();
  EXPECT_EQ(&folders, &ProgramFolder()) << "decided once";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(folders.executable, self.substr(0, self.rfind('/') + 1));
  for (const std::string& folder : {folders.data, folders.state}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat status;
    // lstat does not follow a link, so a link to a folder would fail the check below.
    ASSERT_EQ(lstat(folder.c_str(), &status), 0) << folder;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_EQ(folders.data, home.Path("config/parvello/"));
  EXPECT_EQ(folders.state, home.Path("state/parvello/"));
  ASSERT_FALSE(folders.languages.empty());
  // As in the build tree case above, this rests on a CMakeFiles/ folder beside the test's own
  // executable.
  EXPECT_EQ(folders.languages.front(), folders.executable) << "the tests run in the build tree";
}

}  // namespace
}  // namespace parvello::platform
