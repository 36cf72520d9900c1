#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace parvello::platform {
namespace {

using Strings = std::vector<std::string>;

TEST(ProgramFolders, APortableCopyKeepsEverythingBesideTheExecutable) {
  const ProgramFolders folders = ResolveProgramFolders(
      "/media/stick/parvello/parvello", {"/home/u/.cfg", "/home/u"},
      [](const std::string& folder) { return folder == "/media/stick/parvello/"; });
  EXPECT_EQ(folders.executable, "/media/stick/parvello/");
  EXPECT_EQ(folders.data, "/media/stick/parvello/");
  EXPECT_EQ(folders.languages, (Strings{"/media/stick/parvello/", "/media/stick/share/parvello/"}));
}

TEST(ProgramFolders, AnInstalledCopyKeepsSettingsInTheUsersConfigFolder) {
  const auto never = [](const std::string&) { return false; };
  const struct {
    const char* name;
    ProgramEnvironment environment;
    std::string data;
  } cases[] = {
      {"XDG_CONFIG_HOME set", {"/home/u/.cfg", "/home/u"}, "/home/u/.cfg/parvello/"},
      {"XDG_CONFIG_HOME with a slash", {"/home/u/.cfg/", "/home/u"}, "/home/u/.cfg/parvello/"},
      {"XDG_CONFIG_HOME unset", {"", "/home/u"}, "/home/u/.config/parvello/"},
      {"XDG_CONFIG_HOME relative", {"cfg", "/home/u/"}, "/home/u/.config/parvello/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFolders folders = ResolveProgramFolders("/usr/bin/parvello", c.environment, never);
    EXPECT_EQ(folders.executable, "/usr/bin/");
    EXPECT_EQ(folders.data, c.data);
    EXPECT_EQ(folders.languages, (Strings{"/usr/bin/", "/usr/share/parvello/", c.data}));
  }
}

TEST(ProgramFolders, TheRunningProgramsFoldersExist) {
  const ProgramFolders& folders = ProgramFolder();
  EXPECT_EQ(&folders, &ProgramFolder()) << "decided once";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(folders.executable, self.substr(0, self.rfind('/') + 1));
  ASSERT_FALSE(folders.data.empty());
  EXPECT_EQ(folders.data.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(folders.data)) << folders.data;
  ASSERT_FALSE(folders.languages.empty());
  EXPECT_EQ(folders.languages.front(), folders.executable);
}

}  // namespace
}  // namespace parvello::platform
