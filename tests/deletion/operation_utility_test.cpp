/*
 * Runs TFilesOperation on real files in a temporary tree and checks what is gone from disk, what
 * was reported, and what stands in the log. A DeletionRun queues files with Add, which records
 * each file's identity at that moment, and Go then resumes the operation and runs the dispatcher
 * until it has finished. Changes made between Add and Go therefore look like changes made since
 * the search. Tests that need a system error, or a stop or hold at an exact file, replace the
 * unlink call with a hook, which the UnlinkHook fixture removes afterwards.
 */
#include "deletion/operation_utility.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_delete.h"
#include "tests/support/temp_tree.h"

namespace parvello::deletion {
namespace {

using testing::ReadWholeFile;
using testing::TempTree;

// Uses lstat, so a symbolic link counts as existing by itself, whether or not its target does.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Pairs the identity of the folder, whose path keeps its last '/', with the file's own status.
// Links are not followed, so the status is that of the name itself.
FileIdentity IdentityOf(const std::string& path) {
  platform::FileStatus status;
  EXPECT_EQ(platform::StatNoFollow(path, status), 0) << path;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  return {testing::FolderIdentityOfPath(folder),
          {status.device, status.inode, status.size, status.modified, status.changed}};
}

std::string Detail(int i) { return "    15.12.2026 07:14  1 Kb  " + std::to_string(1000 + i); }

// One deletion run driven by the test's own dispatcher.
struct DeletionRun {
  // The handlers capture this, so a DeletionRun must stay at the address where it was built. The
  // dispatcher is declared before the operation because the operation's constructor receives it.
  explicit DeletionRun(std::string log_path) : operation(dispatcher, std::move(log_path)) {
    operation.OnFileProcessed = [this](TFilesOperation& sender, const std::string& file_name,
                                       bool deleted) {
      EXPECT_EQ(&sender, &operation);
      EXPECT_FALSE(terminated) << "every file is reported before the termination event";
      reported.emplace_back(file_name, deleted);
    };
    // Finished and Done are separate: Done is set here, by the handler, and Go checks it to prove
    // that the termination event was delivered.
    operation.OnTerminate = [this] {
      terminated = true;
      operation.Done = true;
    };
  }

  // The three lists run in parallel: the same index must mean the same file in each. The file has
  // to exist already, since its identity is read here.
  void Add(const std::string& path, int i) {
    operation.FilesToDelete.push_back(path);
    operation.FileDetails.push_back(Detail(i));
    operation.FileIdentities.push_back(IdentityOf(path));
  }

  // A failed ASSERT_TRUE returns from Go only, so the calling test still carries on with its own
  // checks.
  void Go() {
    operation.Resume();
    ASSERT_TRUE(dispatcher.RunUntil([&] { return operation.Finished(); }, 20000));
    EXPECT_TRUE(operation.Done);
  }

  platform::QueueDispatcher dispatcher;
  TFilesOperation operation;
  std::vector<std::pair<std::string, bool>> reported;
  bool terminated = false;
};

// The hooks capture locals of the test by reference. Clearing the hook in the destructor covers
// tests left early by a failed assertion, so that no later test calls into dead variables.
class UnlinkHook : public ::testing::Test {
 protected:
  ~UnlinkHook() override { platform::SetUnlinkForTesting({}); }
};

TEST(FilesOperation, DeletesInOrderLogsEachFileAndAppendsOnTheNextRun) {
  TempTree tree;
  const std::string log = tree.Path("files_have_been_deleted.txt");
  std::string expected_log;
  std::vector<std::pair<std::string, bool>> expected_reports;
  {
    DeletionRun run(log);
    for (int i = 0; i < 3; ++i) {
      const std::string path = tree.Write("a/f" + std::to_string(i), "content");
      run.Add(path, i);
      // A log line is the path, directly followed by the detail text and a CR LF pair.
      expected_log += path + Detail(i) + "\r\n";
      expected_reports.emplace_back(path, true);
    }
    run.Go();
    EXPECT_EQ(run.operation.DeletedCount, 3);
    EXPECT_TRUE(run.operation.Failures.empty());
    EXPECT_FALSE(run.operation.Aborted);
    EXPECT_EQ(run.reported, expected_reports);
    for (const auto& [path, deleted] : expected_reports) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_EQ(ReadWholeFile(log), expected_log) << "the first run creates the log";
  }
  {
    // A fresh operation on the same log path: the three old lines must survive, with the new one
    // as the fourth.
    DeletionRun run(log);
    const std::string path = tree.Write("b/g", "x");
    run.Add(path, 7);
    run.Go();
    EXPECT_EQ(run.operation.DeletedCount, 1);
    EXPECT_EQ(ReadWholeFile(log), expected_log + path + Detail(7) + "\r\n")
        << "a later run appends below the earlier lines";
  }
}

TEST(FilesOperation, EmptyListDeletesNothingAndStillEnds) {
  TempTree tree;
  DeletionRun run(tree.Path("log.txt"));
  run.Go();
  EXPECT_TRUE(run.terminated);
  EXPECT_TRUE(run.reported.empty());
  EXPECT_EQ(run.operation.DeletedCount, 0);
  EXPECT_FALSE(run.operation.Aborted);
  // The log is not even created when nothing was deleted.
  EXPECT_FALSE(Exists(tree.Path("log.txt")));
}

// Each case spoils one file between the search and the deletion; the files
// around it are deleted normally.
TEST(FilesOperation, RefusesFilesThatAreReadOnlyMissingChangedOrReplaced) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing and get the tree and the
    // path as arguments.
    void (*spoil)(TempTree& tree, const std::string& path);
    std::string reason;
  };
  const std::string changed = kChangedSinceSearch;
  // On POSIX systems unlink asks for write permission on the folder, not on the file, so the
  // EACCES expected for the read-only file has to come from a look at the file itself.
  const Case cases[] = {
      {"read-only", [](TempTree&, const std::string& p) { chmod(p.c_str(), 0444); },
       strerror(EACCES)},
      {"missing", [](TempTree&, const std::string& p) { unlink(p.c_str()); }, strerror(ENOENT)},
      {"grown",
       [](TempTree& t, const std::string& p) { t.Write(p.substr(t.Root().size()), "longer"); },
       changed},
      {"touched",
       [](TempTree&, const std::string& p) {
         // The access time is left alone and only the modification time moves; size and inode stay
         // the same, so the times alone must give the change away.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
         utimensat(AT_FDCWD, p.c_str(), times, 0);
       },
       changed},
      {"replaced",
       [](TempTree& t, const std::string& p) {
         // Made before the old one goes, so it cannot reuse its inode.
         const std::string other = t.Write("other", "same");
         // The replacement has the same four bytes and is given the old file's times, so size and
         // modification time agree. What still differs is the inode and the change time, which
         // utimensat cannot set to a chosen value.
         struct stat st;
         stat(p.c_str(), &st);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         rename(other.c_str(), p.c_str());
       },
       changed},
      {"replaced by a link",
       [](TempTree& t, const std::string& p) {
         // The target holds the same content as the lost file. The link must be refused as it
         // stands, and Exists later checks that the link itself is still there.
         const std::string target = t.Write("target", "same");
         unlink(p.c_str());
         symlink(target.c_str(), p.c_str());
       },
       changed},
      {"replaced by a folder",
       [](TempTree&, const std::string& p) {
         unlink(p.c_str());
         mkdir(p.c_str(), 0755);
       },
       changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string log = tree.Path("log.txt");
    DeletionRun run(log);
    const std::string before = tree.Write("before", "same");
    const std::string spoilt = tree.Write("spoilt", "same");
    const std::string after = tree.Write("after", "same");
    run.Add(before, 0);
    run.Add(spoilt, 1);
    run.Add(after, 2);
    // Must come after the Add calls, which record the identities, and before Go; spoiling earlier
    // would make the spoilt state the expected one.
    c.spoil(tree, spoilt);
    run.Go();

    EXPECT_EQ(run.operation.DeletedCount, 2);
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(run.operation.Failures.size(), 1u);
    EXPECT_EQ(run.operation.Failures[0], spoilt + "  " + c.reason);
    const std::vector<std::pair<std::string, bool>> expected = {
        {before, true}, {spoilt, false}, {after, true}};
    EXPECT_EQ(run.reported, expected);
    // The refused file leaves no line in the log, while the one after it is still deleted and
    // logged.
    EXPECT_EQ(ReadWholeFile(log), before + Detail(0) + "\r\n" + after + Detail(2) + "\r\n");
    EXPECT_FALSE(Exists(before));
    EXPECT_FALSE(Exists(after));
    if (c.reason == changed) {
      EXPECT_TRUE(Exists(spoilt)) << "what replaced the file must stay";
    }
  }
}

TEST(FilesOperation, AFileWithoutWhatTheSearchSawIsNotDeleted) {
  TempTree tree;
  DeletionRun run(tree.Path("log.txt"));
  const std::string path = tree.Write("f", "x");
  // FileIdentities stays empty, so index 0 has a path and a detail but no identity to compare
  // with. That is treated like a changed file and not as permission to delete.
  run.operation.FilesToDelete = {path};
  run.operation.FileDetails = {Detail(0)};
  run.Go();
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(run.operation.Failures, std::vector<std::string>{path + "  " + kChangedSinceSearch});
}

TEST_F(UnlinkHook, TheSystemsRefusalIsReportedWithItsText) {
  TempTree tree;
  const std::string log = tree.Path("log.txt");
  DeletionRun run(log);
  const std::string busy = tree.Write("busy", "x");
  const std::string free = tree.Write("free", "x");
  run.Add(busy, 0);
  run.Add(free, 1);
  // The hook returns 0 or an error number, not -1. For the busy file it never calls unlink, so
  // that file really stays on disk.
  platform::SetUnlinkForTesting([&](const std::string& path) {
    return path == busy ? EBUSY : (unlink(path.c_str()) == 0 ? 0 : errno);
  });
  run.Go();
  EXPECT_EQ(run.operation.Failures, std::vector<std::string>{busy + "  " + strerror(EBUSY)});
  EXPECT_EQ(run.operation.DeletedCount, 1);
  EXPECT_EQ(ReadWholeFile(log), free + Detail(1) + "\r\n");
}

// The stop arrives while file `stop_at` (counted from 1) of 10 is being deleted.
TEST_F(UnlinkHook, AStopFinishesTheFileUnderWayAndLeavesTheRest) {
  // Position 3 leaves files to spare; position 10 is the last file, where no next file exists
  // before which the stop could be noticed.
  for (const int stop_at : {3, 10}) {
    SCOPED_TRACE(stop_at);
    TempTree tree;
    const std::string log = tree.Path("log.txt");
    DeletionRun run(log);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
      paths.push_back(tree.Write("f" + std::to_string(i), "x"));
      run.Add(paths.back(), i);
    }
    const std::string stopping = paths[static_cast<std::size_t>(stop_at - 1)];
    platform::SetUnlinkForTesting([&](const std::string& path) {
      // Terminate is called from inside the deletion, and the file is then really unlinked. With
      // stop_at 3, f0 to f2 are gone and counted, and f3 to f9 stay.
      if (path == stopping) run.operation.Terminate();
      return unlink(path.c_str()) == 0 ? 0 : errno;
    });
    run.Go();
    // The hook refers to variables of this pass of the loop, so it has to go before they do.
    platform::SetUnlinkForTesting({});

    EXPECT_TRUE(run.operation.Aborted) << "a stop requested during the last file still counts";
    EXPECT_EQ(run.operation.DeletedCount, stop_at);
    ASSERT_EQ(run.reported.size(), static_cast<std::size_t>(stop_at));
    EXPECT_EQ(run.reported.back(), std::make_pair(stopping, true));
    std::string expected_log;
    for (int i = 0; i < 10; ++i) {
      const bool gone = i < stop_at;
      EXPECT_EQ(Exists(paths[static_cast<std::size_t>(i)]), !gone) << i;
      if (gone) expected_log += paths[static_cast<std::size_t>(i)] + Detail(i) + "\r\n";
    }
    EXPECT_EQ(ReadWholeFile(log), expected_log);
  }
}

// The close question holds the worker; it stops before the next file, not inside one.
TEST_F(UnlinkHook, AHoldTakesEffectBeforeTheNextFile) {
  TempTree tree;
  DeletionRun run(tree.Path("log.txt"));
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(tree.Write("f" + std::to_string(i), "x"));
    run.Add(paths.back(), i);
  }
  platform::SetUnlinkForTesting([&](const std::string& path) {
    // The hold arrives during the second file, which is still deleted and reported; that is why
    // two reports are awaited below.
    if (path == paths[1]) run.operation.Hold();
    return unlink(path.c_str()) == 0 ? 0 : errno;
  });
  run.operation.Resume();
  ASSERT_TRUE(run.dispatcher.RunUntil([&] { return run.reported.size() == 2; }, 20000));
  // Time for a worker that ignored the hold to go on.
  run.dispatcher.RunUntil([] { return false; }, 50);
  // The wait before this has a condition that is never true, so it lasts its full time while still
  // delivering events; a third report would have shown up.
  EXPECT_EQ(run.reported.size(), 2u);
  EXPECT_TRUE(Exists(paths[2]));
  // Resume both starts a run and lifts a hold. The held run then deletes the other two files and
  // does not count as aborted.
  run.operation.Resume();
  ASSERT_TRUE(run.dispatcher.RunUntil([&] { return run.operation.Finished(); }, 20000));
  EXPECT_EQ(run.operation.DeletedCount, 4);
  EXPECT_FALSE(run.operation.Aborted);
}

TEST(FilesOperation, ALogThatCannotBeWrittenStillCountsTheFileAsDeleted) {
  TempTree tree;
  // The log's folder does not exist, so the log cannot be opened. The file is gone all the same,
  // and the log's trouble must not appear among the failures.
  DeletionRun run(tree.Path("no such folder/log.txt"));
  const std::string path = tree.Write("f", "x");
  run.Add(path, 0);
  run.Go();
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(run.operation.DeletedCount, 1);
  EXPECT_TRUE(run.operation.Failures.empty());
  EXPECT_EQ(run.reported, (std::vector<std::pair<std::string, bool>>{{path, true}}));
}

}  // namespace
}  // namespace parvello::deletion
