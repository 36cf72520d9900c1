/*
 * Checks how WriteListFile creates or replaces a text file of paths, asks before replacing, and
 * reports failure. The function takes the path, the lines and a callback that answers whether an
 * existing file may be replaced, and returns a message that is empty unless something failed. The
 * tests watch three things together: the message, how often the callback ran, and what the disk
 * holds afterwards.
 */
#include "platform/list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/error_text.h"
#include "platform/safe_open.h"
#include "tests/support/temp_tree.h"

namespace parvello::platform {
namespace {

using testing::Exists;
using testing::ReadWholeFile;
using testing::TempTree;

// Longer than kNew on purpose: a write that did not cut the old file would leave its tail behind
// the new lines.
constexpr char kOld[] = "an older list, longer than the new one will be\r\n";
// Every line ends in CR LF, the last one too, which makes 12 bytes.
constexpr char kNew[] = "/a/1\r\n/a/2\r\n";
const std::vector<std::string> kLines = {"/a/1", "/a/2"};

TEST(ListFile, WritesANewFileAndReplacesAnOldOneOnlyWhenTheCallerAgrees) {
  const struct {
    const char* name;
    bool exists;
    bool agree;
    const char* content;  // afterwards
    // How often the callback must run: a new file needs no answer, an existing one needs exactly
    // one.
    int questions;
  } cases[] = {
      {"new file", false, false, kNew, 0},
      {"old file, replace", true, true, kNew, 1},
      {"old file, keep", true, false, kOld, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string path = c.exists ? tree.Write("list.txt", kOld) : tree.Path("list.txt");
    int questions = 0;
    const std::string failure = WriteListFile(path, kLines, [&] {
      ++questions;
      EXPECT_EQ(ReadWholeFile(path), kOld) << "nothing changes before the answer";
      return c.agree;
    });
    // Keeping the old file is the user's choice and no failure, so the message is empty in that
    // case too.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(ReadWholeFile(path), c.content);
  }
}

// What a file dialog can name besides a file: none of it is followed, written
// or blocked on, and no question is asked about it.
TEST(ListFile, RefusesLinksFifosAndFoldersWithAMessageNamingTheFile) {
  TempTree tree;
  const std::string target = tree.Write("target.txt", kOld);
  const std::string link = tree.Path("link.txt");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = tree.Path("dangling.txt");
  ASSERT_EQ(symlink(tree.Path("created-by-the-link.txt").c_str(), dangling.c_str()), 0);
  const std::string fifo = tree.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string read_fifo = tree.Path("fifo with a reader");
  ASSERT_EQ(mkfifo(read_fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets this open return without a writer. A FIFO with a reader can be opened for
  // writing at once, while one without a reader blocks or fails with ENXIO, so both kinds are
  // tried.
  UniqueFd reader(open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.IsOpen());
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {link, "It is a symbolic link, and links are not followed."},
      {dangling, "It is a symbolic link, and links are not followed."},
      {fifo, "It is not a regular file."},
      {read_fifo, "It is not a regular file."},
      {"/dev/full", "It is not a regular file."},
      {tree.MakeFolder("folder"), ErrorText(EISDIR)},
      {tree.Path("missing/list.txt"), ErrorText(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    bool asked = false;
    // The callback would answer yes, so a refusal cannot come from the answer.
    const std::string failure = WriteListFile(c.path, kLines, [&] { return asked = true; });
    EXPECT_EQ(failure, "Cannot create file \"" + c.path + "\". " + c.reason);
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(ReadWholeFile(target), kOld);
  EXPECT_FALSE(Exists(tree.Path("created-by-the-link.txt")));
  char byte;
  // 0 means end of file: no byte is waiting and no writer still has the FIFO open.
  EXPECT_EQ(read(reader.Get(), &byte, 1), 0) << "nothing reached the FIFO's reader";
}

TEST(ListFile, AFailedWriteGivesTheSystemsReason) {
  TempTree tree;
  const std::string path = tree.Path("list.txt");
  // A file size limit stands in for a full disk.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // 4 bytes are fewer than the 12 of kNew, so the list cannot be written in full.
  limit.rlim_cur = 4;
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string failure = WriteListFile(path, kLines, [] { return true; });
  // The limit holds for the whole process, so it is lifted before anything else writes. Only the
  // soft limit was lowered, which may be raised again up to the hard one.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(failure, "Cannot write file \"" + path + "\". " + ErrorText(EFBIG));
}

}  // namespace
}  // namespace parvello::platform
