/*
 * Gives each test a folder of its own, helpers to fill and inspect it, and guards for file rights
 * and mounts. Tests name files through Path, Write and MakeFolder, and the destructors undo what
 * was set up. A root folder that cannot be made is reported with ADD_FAILURE, which fails the test
 * but lets it run on.
 */
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace parvello::testing {

TempTree::TempTree() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvello-test-XXXXXX";
  // mkdtemp writes the chosen name into pattern itself, which is why root_ is taken from pattern
  // below.
  char* made = mkdtemp(pattern.data());
  if (!made) ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
  root_ = pattern + "/";
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Folders a test made unreadable or unwritable must still go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Rights are added before the iterator steps into the folder, so nested closed folders open
    // one after another. Links are left out, as changing one would change its target, perhaps
    // outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  return root_ + std::string(relative);
}

std::string TempTree::Write(std::string_view relative, std::string_view content) {
  const std::string path = Path(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
  return path;
}

std::string TempTree::MakeFolder(std::string_view relative) {
  std::string path = Path(relative);
  std::filesystem::create_directories(path);
  if (path.back() != '/') path += '/';
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

platform::FileIdentity IdentityOfPath(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return {};
  return platform::IdentityOf(status);
}

platform::FolderIdentity FolderIdentityOfPath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return {};
  return {status.st_dev, status.st_ino};
}

AsOrdinaryUser::AsOrdinaryUser() : root_(geteuid() == 0) {
  // Only the identity used for file access changes. The effective user stays root, so the
  // destructor can switch back.
  if (root_) setfsuid(65534);
}

AsOrdinaryUser::~AsOrdinaryUser() {
  if (root_) setfsuid(0);
}

TmpfsMount::TmpfsMount(const std::string& folder) : folder_(folder) {
  mounted_ =
      mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") == 0;
}

TmpfsMount::~TmpfsMount() {
  // MNT_DETACH succeeds even while something in the mount is still in use. Declare the mount after
  // its TempTree, so that it goes first.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace parvello::testing
