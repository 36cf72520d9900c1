/*
 * Drives DeletionJob over real files in temporary trees and checks what is left on disk, what the
 * log holds and what the job reports. A test writes files, hands them to DeletionRun::Add, which
 * records their identities as a search would have, then may spoil something before starting the
 * run. Go or Run resumes the job and pumps the test's dispatcher until the job says it has
 * finished. The order matters: what changes after Add counts as changed since the search, while
 * what changes before it is what the search saw. Tests that must act in the middle of a deletion
 * do so from an unlink hook, which lives outside any single run and so has to be taken off again.
 */
#include "deletion/deletion_job.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_delete.h"
#include "platform/safe_open.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_tree.h"

namespace parvello::deletion {
namespace {

using testing::Exists;
using testing::FileSizeLimit;
using testing::ReadWholeFile;
using testing::TempTree;

// Pairs the identity of the file's folder with that of the file itself. The folder path keeps its
// trailing slash: "/t/s/spoilt" gives "/t/s/". The file is looked at without following links, so a
// link in its place has an identity of its own, not that of its target.
FileIdentity IdentityOf(const std::string& path) {
  platform::FileStatus status;
  EXPECT_EQ(platform::StatNoFollow(path, status), 0) << path;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  return {testing::FolderIdentityOfPath(folder), status.identity};
}

// How many descriptors the process has open.
std::size_t OpenDescriptors() {
  // The iterator holds a descriptor of its own while it counts, and that one is counted too. It
  // adds the same amount to each call, so two results can be compared, but a single result is not
  // exact.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// The number makes each item's text different, so a log line that carries another item's details
// fails the comparison: Detail(0) ends in 1000 and Detail(7) in 1007.
std::string Detail(int i) { return "    15.12.2026 07:14  1 Kb  " + std::to_string(1000 + i); }

// One deletion run driven by the test's own dispatcher.
struct DeletionRun {
  // Both callbacks capture this, so a DeletionRun has to stay where it was built and must not be
  // copied or moved.
  explicit DeletionRun(std::string log_path) : operation(dispatcher, std::move(log_path)) {
    operation.OnFileProcessed = [this](DeletionJob& sender, const std::string& file_name,
                                       bool deleted) {
      EXPECT_EQ(&sender, &operation);
      // Callbacks write to terminated and reported without a lock; the tests read them between or
      // after calls that pump the dispatcher.
      EXPECT_FALSE(terminated) << "every file is reported before the termination event";
      reported.emplace_back(file_name, deleted);
    };
    operation.OnTerminate = [this] { terminated = true; };
  }

  // A file of a group the user deletes whole: no copy to keep.
  void Add(const std::string& path, int i) { Add(path, i, operation.Kept.StartGroup()); }
  // Takes the file's identity at the moment of the call, so the file must already exist. A test
  // chooses what the search saw by placing its changes before or after this call.
  void Add(const std::string& path, int i, uint32_t group) {
    operation.Items.push_back({path, Detail(i), IdentityOf(path), group});
  }
  // A group whose copies to keep are `kept`, as the search saw them now.
  uint32_t Group(const std::vector<std::string>& kept) {
    // Kept.Add takes no group number: copies go to the group started last. They must therefore be
    // added before the next StartGroup, which the one-argument Add also calls.
    const uint32_t group = operation.Kept.StartGroup();
    for (const std::string& path : kept) operation.Kept.Add({path, IdentityOf(path)});
    return group;
  }

  // A failed ASSERT here returns from Go alone, and the calling test carries on with its next
  // line. The swapping test counts on that to join its thread.
  void Go() { ASSERT_TRUE(Run()); }
  // Whether the run ended (a hang shows as false, not as a test that never ends).
  bool Run() {
    // The job does nothing before this call, which leaves the tests time to fill Items and set the
    // action. The same call ends a Hold.
    operation.Resume();
    return dispatcher.RunUntil([&] { return operation.Finished(); }, 20000);
  }

  // Declared before the job because members are built in order of declaration and the job's
  // constructor is given the dispatcher. For the same reason it is destroyed after the job.
  platform::QueueDispatcher dispatcher;
  DeletionJob operation;
  // File name and whether it was removed, in the order the reports arrive, so that comparing the
  // whole vector checks order as well as outcome.
  std::vector<std::pair<std::string, bool>> reported;
  bool terminated = false;
};

// Takes the unlink hook off when a test ends, also when an ASSERT leaves the body early. The hooks
// capture locals of the test by reference, and one left in place would reach into them from a
// later test.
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
      // A log line is the path, the details exactly as given and a CRLF, with nothing added
      // between them.
      expected_log += path + Detail(i) + "\r\n";
      expected_reports.emplace_back(path, true);
    }
    // Counted once the files are listed and compared right after the run, while the job still
    // exists, so a descriptor that would be closed only by the job's destructor shows as well.
    const std::size_t descriptors = OpenDescriptors();
    run.Go();
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a folder left open keeps its disk mounted";
    EXPECT_EQ(run.operation.DeletedCount, 3);
    EXPECT_TRUE(run.operation.Failures.empty());
    EXPECT_FALSE(run.operation.Aborted);
    EXPECT_EQ(run.reported, expected_reports);
    for (const auto& [path, deleted] : expected_reports) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_EQ(ReadWholeFile(log), expected_log) << "the first run creates the log";
  }
  {
    // A second job on the same path, after the first one is destroyed: what it appends to is the
    // file on disk, not any state shared between the jobs.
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
  // The log is not created when there is nothing to write to it.
  EXPECT_FALSE(Exists(tree.Path("log.txt")));
}

// Sets the modification time of `path` to `time`; the change time moves on.
void SetModified(const std::string& path, const struct timespec& time) {
  // The first entry is the access time, which UTIME_OMIT leaves alone. A program can set these two
  // times but not the change time, which the kernel moves on by itself; several cases below rest
  // on that.
  const struct timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct timespec ModifiedOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// Each case spoils one file between the search and the deletion (or, with
// `as_searched`, before the search, which then saw it so); the files around
// it are deleted normally. The spoilt file sits in a folder of its own, s/.
TEST(FilesOperation, RefusesFilesThatAreReadOnlyMissingChangedOrReplaced) {
  // The lambdas capture nothing, so they convert to plain function pointers and take all they need
  // from the tree and the path.
  struct Case {
    const char* name;
    void (*spoil)(TempTree& tree, const std::string& path);
    std::string reason;
    // Set for the read-only case. chmod moves the change time on, so doing it after the search
    // would be reported as a changed file and not as EACCES. The system itself lets a read-only
    // file be unlinked when its folder is writable, so this refusal has to come from the job's own
    // check.
    bool as_searched = false;
  };
  // Held as a std::string so that the comparison with a case's reason further down compares text.
  const std::string changed = kChangedSinceSearch;
  const Case cases[] = {
      {"read-only", [](TempTree&, const std::string& p) { chmod(p.c_str(), 0444); },
       strerror(EACCES), true},
      {"missing", [](TempTree&, const std::string& p) { unlink(p.c_str()); }, strerror(ENOENT)},
      {"its folder missing",
       [](TempTree& t, const std::string&) { std::filesystem::remove_all(t.Path("s")); },
       strerror(ENOENT)},
      {"grown",
       [](TempTree& t, const std::string& p) { t.Write(p.substr(t.Root().size()), "longer"); },
       changed},
      {"touched",
       [](TempTree&, const std::string& p) {
         SetModified(p, {1000000000, 5});
       },
       changed},
      {"edited, its modification time set back",
       [](TempTree& t, const std::string& p) {
         // Read before the write, which sets a new modification time. "SAME" is as long as "same",
         // so with the old time put back neither size nor modification time gives the edit away;
         // the change time does.
         const struct timespec modified = ModifiedOf(p);
         t.Write(p.substr(t.Root().size()), "SAME");
         SetModified(p, modified);
       },
       changed},
      {"a new file in its place with its modification time",
       [](TempTree& t, const std::string& p) {
         // The system may give the new file the freed inode; only the change time tells.
         const struct timespec modified = ModifiedOf(p);
         unlink(p.c_str());
         t.Write(p.substr(t.Root().size()), "same");
         SetModified(p, modified);
       },
       changed},
      {"replaced",
       [](TempTree& t, const std::string& p) {
         // Made before the old one goes, so it cannot reuse its inode.
         const std::string other = t.Write("other", "same");
         // Same length and same modification time as the old file, which leaves the inode and the
         // change time to tell them apart.
         SetModified(other, ModifiedOf(p));
         rename(other.c_str(), p.c_str());
       },
       changed},
      {"replaced by a link",
       [](TempTree& t, const std::string& p) {
         // The target holds the same content, so a check that followed the link would find a file
         // of the expected size.
         const std::string target = t.Write("target", "same");
         unlink(p.c_str());
         symlink(target.c_str(), p.c_str());
       },
       changed},
      {"replaced by a folder",
       [](TempTree&, const std::string& p) {
         // A folder cannot be removed by unlink, yet the expected reason is the changed file and
         // not the system's error: the identity is to be compared before anything is removed.
         unlink(p.c_str());
         mkdir(p.c_str(), 0755);
       },
       changed},
      {"its folder replaced by a link to a copy",
       [](TempTree& t, const std::string&) {
         // The file itself, moved away with its folder, and the copy must both stay.
         rename(t.Path("s").c_str(), t.Path("moved").c_str());
         // The copy has the same file name, so the old path still leads to a file through the
         // link. Comparing the path alone would not notice the change.
         t.Write("copy/spoilt", "same");
         symlink(t.Path("copy").c_str(), t.Path("s").c_str());
       },
       changed},
      {"its folder replaced by another",
       [](TempTree& t, const std::string&) {
         // The original file lives on under moved/, so the new file cannot be given its inode.
         rename(t.Path("s").c_str(), t.Path("moved").c_str());
         t.Write("s/spoilt", "same");
       },
       changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string log = tree.Path("log.txt");
    DeletionRun run(log);
    // The neighbours lie in the root of the tree and not in s/, so spoiling the folder s leaves
    // them untouched.
    const std::string before = tree.Write("before", "same");
    const std::string spoilt = tree.Write("s/spoilt", "same");
    const std::string after = tree.Write("after", "same");
    // Add takes the identities, so a change made above it is what the search saw and one made
    // below it happened since.
    if (c.as_searched) c.spoil(tree, spoilt);
    run.Add(before, 0);
    run.Add(spoilt, 1);
    run.Add(after, 2);
    if (!c.as_searched) c.spoil(tree, spoilt);
    run.Go();

    EXPECT_EQ(run.operation.DeletedCount, 2);
    ASSERT_EQ(run.operation.Failures.size(), 1u);
    // A line in Failures is the path, two spaces and the reason.
    EXPECT_EQ(run.operation.Failures[0], spoilt + "  " + c.reason);
    const std::vector<std::pair<std::string, bool>> expected = {
        {before, true}, {spoilt, false}, {after, true}};
    EXPECT_EQ(run.reported, expected);
    // The refused file leaves no line and no gap: Detail(0) is followed directly by Detail(2).
    EXPECT_EQ(ReadWholeFile(log), before + Detail(0) + "\r\n" + after + Detail(2) + "\r\n");
    EXPECT_FALSE(Exists(before));
    EXPECT_FALSE(Exists(after));
    // The other reasons belong to the read-only file and the missing ones; here something stands
    // at the path, and the run must not have touched it. Only the cases that move the folder s
    // create "moved", where the original file must have survived too.
    if (c.reason == changed) {
      EXPECT_TRUE(Exists(spoilt)) << "what replaced the file must stay";
      if (Exists(tree.Path("moved"))) {
        EXPECT_TRUE(Exists(tree.Path("moved/spoilt")));
      }
    }
  }
}

TEST(FilesOperation, AFileWithoutWhatTheSearchSawOrWithoutItsGroupIsNotDeleted) {
  TempTree tree;
  DeletionRun run(tree.Path("log.txt"));
  const std::string no_identity = tree.Write("f", "x");
  const std::string no_group = tree.Write("g", "x");
  // The first item has an empty identity but a real group. The second has a proper identity but
  // names group 7, while this run has started a single group. Doubt about either one must end in a
  // refusal.
  run.operation.Items = {{no_identity, Detail(0), FileIdentity{}, run.operation.Kept.StartGroup()},
                         {no_group, Detail(1), IdentityOf(no_group), 7}};
  run.Go();
  EXPECT_TRUE(Exists(no_identity));
  EXPECT_TRUE(Exists(no_group));
  EXPECT_EQ(run.operation.Failures,
            (std::vector<std::string>{no_identity + "  " + kChangedSinceSearch,
                                      no_group + "  " + kChangedSinceSearch}));
}

TEST_F(UnlinkHook, TheSystemsRefusalIsReportedWithItsText) {
  TempTree tree;
  const std::string log = tree.Path("log.txt");
  DeletionRun run(log);
  const std::string busy = tree.Write("busy", "x");
  const std::string free = tree.Write("free", "x");
  run.Add(busy, 0);
  run.Add(free, 1);
  // The hook is asked before each unlink. An errno value makes that deletion fail with it, and 0
  // lets the real one go ahead.
  platform::SetUnlinkForTesting([&](const std::string& path) { return path == busy ? EBUSY : 0; });
  run.Go();
  EXPECT_EQ(run.operation.Failures, std::vector<std::string>{busy + "  " + strerror(EBUSY)});
  EXPECT_EQ(run.operation.DeletedCount, 1);
  EXPECT_EQ(ReadWholeFile(log), free + Detail(1) + "\r\n");
}

// The stop arrives while file `stop_at` (counted from 1) of 10 is being deleted.
TEST_F(UnlinkHook, AStopFinishesTheFileUnderWayAndLeavesTheRest) {
  // 3 stops in the middle of the list; 10 stops during the last file, when nothing is left to skip
  // and the run must still count as aborted.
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
    // stop_at counts from 1 and the vector from 0: for 3 this is paths[2], so files 0 to 2 go,
    // DeletedCount is 3 and files 3 to 9 stay.
    const std::string stopping = paths[static_cast<std::size_t>(stop_at - 1)];
    platform::SetUnlinkForTesting([&](const std::string& path) {
      if (path == stopping) run.operation.Terminate();
      return 0;
    });
    run.Go();
    // The hook refers to this pass's run and stopping, so it is removed before they go out of
    // scope; the fixture would do it only after the whole test.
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
    // The hold is asked for while the second file is being deleted. That file is still completed
    // and reported, which makes two reports, and paths[2] is the first one left waiting.
    if (path == paths[1]) run.operation.Hold();
    return 0;
  });
  // Resume is called directly because Go waits for the end of the run, which does not come while
  // the job is held.
  run.operation.Resume();
  ASSERT_TRUE(run.dispatcher.RunUntil([&] { return run.reported.size() == 2; }, 20000));
  // Time for a worker that ignored the hold to go on.
  run.dispatcher.RunUntil([] { return false; }, 50);
  EXPECT_EQ(run.reported.size(), 2u);
  EXPECT_TRUE(Exists(paths[2]));
  // Lets the held job go on from where it stopped: the count reaches 4 without a file being
  // reported as failed or the run as aborted.
  run.operation.Resume();
  ASSERT_TRUE(run.dispatcher.RunUntil([&] { return run.operation.Finished(); }, 20000));
  EXPECT_EQ(run.operation.DeletedCount, 4);
  EXPECT_FALSE(run.operation.Aborted);
}

// Whatever stands in the log's place, the files are deleted, counted and
// reported, and each one's line in Failures says why it was not logged;
// nothing is written through a link, and a FIFO does not hold the run up.
TEST(FilesOperation, ADeletionWhoseLogLineCannotBeWrittenIsStillListed) {
  struct Case {
    const char* name;
    // Puts something in the log's place; returns the reason expected.
    std::string (*place)(TempTree& tree, const std::string& log);
    bool reader = false;  // a reader holds the FIFO open during the run
  };
  const Case cases[] = {
      {"its folder missing",
       [](TempTree& t, const std::string&) -> std::string {
         std::filesystem::remove_all(t.Path("logs"));
         return strerror(ENOENT);
       }},
      {"a folder",
       [](TempTree&, const std::string& log) -> std::string {
         mkdir(log.c_str(), 0755);
         // A folder cannot be opened for writing; the system answers EISDIR.
         return strerror(EISDIR);
       }},
      {"a link to a file",
       [](TempTree& t, const std::string& log) -> std::string {
         symlink(t.Write("target", "keep me").c_str(), log.c_str());
         // ELOOP is what open gives for a link when told not to follow it. The text in the target,
         // checked after the run, shows that nothing went through.
         return strerror(ELOOP);
       }},
      {"a dangling link",
       [](TempTree& t, const std::string& log) -> std::string {
         // Opening this path for creation while following links would make the file "created",
         // which is why its absence is checked below.
         symlink(t.Path("created").c_str(), log.c_str());
         return strerror(ELOOP);
       }},
      {"a FIFO without a reader",
       [](TempTree&, const std::string& log) -> std::string {
         mkfifo(log.c_str(), 0644);
         // Opening a FIFO for writing without blocking fails with ENXIO when nobody reads it. A
         // blocking open would wait for a reader and hang the run.
         return strerror(ENXIO);
       }},
      {"a FIFO with a reader",
       [](TempTree&, const std::string& log) -> std::string {
         mkfifo(log.c_str(), 0644);
         // With a reader the open can succeed, so no system error stops the job here; it has to
         // look at the type of what it opened.
         return kLogNotRegular;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string log = tree.MakeFolder("logs") + "log.txt";
    const std::string reason = c.place(tree, log);
    // Opened after place, which makes the FIFO, and before the run, which must find a reader.
    // O_NONBLOCK lets this open return at once although there is no writer yet. In the other cases
    // -1 leaves the descriptor closed.
    platform::UniqueFd reader(c.reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
    ASSERT_EQ(reader.IsOpen(), c.reader);
    DeletionRun run(log);
    const std::string first = tree.Write("a/first", "x");
    const std::string second = tree.Write("a/second", "x");
    run.Add(first, 0);
    run.Add(second, 1);
    // Run and not Go, because a run that hangs needs the rescue below before the test may fail.
    if (!run.Run()) {
      // Stuck opening the FIFO (so the FIFOs come last): a reader lets the run go on to its end.
      const platform::UniqueFd release(open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      run.dispatcher.RunUntil([&] { return run.operation.Finished(); }, 20000);
      FAIL() << "the run did not end";
    }

    EXPECT_EQ(run.operation.DeletedCount, 2);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(run.reported,
              (std::vector<std::pair<std::string, bool>>{{first, true}, {second, true}}));
    // The same shape as a refusal, path, two spaces and text, but here the file is gone and was
    // reported as deleted. Failures may thus hold lines for files that were removed.
    const std::string not_logged = std::string("  ") + kLogNotWritten + reason;
    EXPECT_EQ(run.operation.Failures,
              (std::vector<std::string>{first + not_logged, second + not_logged}));
    char byte;
    if (c.reader) {
      // read gives 0 when no writer is left and -1 when one is open but has written nothing;
      // either is fine, while 1 would mean a byte arrived.
      EXPECT_LE(read(reader.Get(), &byte, 1), 0) << "nothing written to the FIFO";
    }
    // These two checks run for all the cases, though "created" and "target" matter only to those
    // with a link.
    EXPECT_FALSE(Exists(tree.Path("created")));
    if (Exists(tree.Path("target"))) {
      EXPECT_EQ(ReadWholeFile(tree.Path("target")), "keep me");
    }
  }
}

TEST(FilesOperation, ALogLineThatDoesNotFitIsListedAndTheFileStillCounts) {
  const std::string earlier = "earlier line\r\n";
  // The earlier line is 14 bytes long, so the limits are 14 and 19. With 0 not a byte of the new
  // line fits; with 5 its beginning is written before the system refuses the rest.
  for (const std::size_t room : {0, 5}) {
    SCOPED_TRACE(room);
    TempTree tree;
    const std::string log = tree.Write("log.txt", earlier);
    DeletionRun run(log);
    const std::string path = tree.Write("f", "x");
    run.Add(path, 0);
    {
      // Kept in a block of its own so that it covers the run and nothing after it.
      const FileSizeLimit limit(earlier.size() + room);
      run.Go();
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(run.operation.DeletedCount, 1);
    EXPECT_EQ(run.reported, (std::vector<std::pair<std::string, bool>>{{path, true}}));
    EXPECT_EQ(run.operation.Failures,
              std::vector<std::string>{path + "  " + kLogNotWritten + strerror(EFBIG)});
    // The part that did fit stays in the log: for 5 that is the first five characters of the path.
    // The earlier line must be intact in both passes.
    EXPECT_EQ(ReadWholeFile(log), earlier + (path + Detail(0) + "\r\n").substr(0, room));
  }
}

// Another process swaps the searched folder b with a link to a folder outside
// (victim) holding files of the same names, over and over, while b's files
// are deleted; b is opened again every few files (a's files come between).
TEST(FilesOperation, AFolderSwappedForALinkDuringTheRunLeavesWhatIsOutsideAlone) {
  constexpr int kFiles = 2000;
  // Bounds the swapping thread, which otherwise goes on until the run is over.
  constexpr int kMostSwaps = 2'000'000;
  TempTree tree;
  const std::string b = tree.MakeFolder("tree/b");
  const std::string victim = tree.MakeFolder("victim");
  // Lies beside b so that the two names can be exchanged in one step. After an odd number of
  // exchanges the path b leads to victim, after an even number to the searched folder.
  const std::string blink = tree.Path("tree/blink");
  ASSERT_EQ(symlink(victim.c_str(), blink.c_str()), 0);
  DeletionRun run(tree.Path("log.txt"));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(10000 + i);
    tree.Write("victim/" + name, "same");
    run.Add(tree.Write("tree/b/" + name, "same"), i);
    // One file of a follows each third file of b: b, b, b, a. With 2000 files in b this adds 666,
    // so the list holds 2666 items.
    if (i % 3 == 2) run.Add(tree.Write("tree/a/" + name, "same"), i);
  }

  std::atomic<bool> done{false};
  // A plain int is enough: the thread alone writes it, and the test reads it only after join.
  int swaps = 0;
  std::thread swapper([&] {
    // Without the trailing slash, because "b/" would name what a link at b leads to and not the
    // link itself.
    const std::string b_path = b.substr(0, b.size() - 1);
    while (swaps < kMostSwaps && !done.load(std::memory_order_relaxed))
      if (renameat2(AT_FDCWD, b_path.c_str(), AT_FDCWD, blink.c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    // Ends with b the searched folder again.
    if (swaps % 2 != 0)
      renameat2(AT_FDCWD, b_path.c_str(), AT_FDCWD, blink.c_str(), RENAME_EXCHANGE);
  });
  run.Go();
  // Reached even when Go fails, since its ASSERT returns from Go alone. The thread must be joined
  // before the test returns: destroying a std::thread that is still joinable ends the process.
  done = true;
  swapper.join();
  // Without a single swap the rest would prove nothing.
  ASSERT_GT(swaps, 0);
  struct stat st;
  ASSERT_EQ(lstat(b.c_str(), &st), 0);
  ASSERT_TRUE(S_ISDIR(st.st_mode));

  for (int i = 0; i < kFiles; ++i)
    EXPECT_TRUE(Exists(victim + "f" + std::to_string(10000 + i))) << "outside the tree: " << i;
  ASSERT_EQ(run.reported.size(), run.operation.Items.size());
  std::string expected_log;
  std::size_t refused = 0;
  for (std::size_t i = 0; i < run.reported.size(); ++i) {
    // Which files are refused depends on timing, so the expectations are built from the reports: a
    // file reported as deleted must be gone and in the log, and any other must still exist.
    // Reports come in the order of Items, so index i fits both.
    const auto& [path, deleted] = run.reported[i];
    EXPECT_EQ(Exists(path), !deleted) << path;
    if (deleted) {
      expected_log += path + run.operation.Items[i].Details + "\r\n";
    } else if (refused < run.operation.Failures.size()) {
      EXPECT_EQ(run.operation.Failures[refused++], path + "  " + kChangedSinceSearch);
    }
  }
  EXPECT_EQ(refused, run.operation.Failures.size());
  EXPECT_EQ(ReadWholeFile(tree.Path("log.txt")), expected_log);
}

// Each case spoils the one copy being kept of a group between the search and
// the deletion: the group's marked file stays.
TEST(FilesOperation, AFileWhoseKeptCopyChangedIsNotDeleted) {
  struct Case {
    const char* name;
    void (*spoil)(TempTree& tree, const std::string& kept);
  };
  const Case cases[] = {
      {"removed", [](TempTree&, const std::string& k) { unlink(k.c_str()); }},
      {"edited, its modification time set back",
       [](TempTree& t, const std::string& k) {
         const struct timespec modified = ModifiedOf(k);
         // Same length and, after the next line, same modification time: the kept copy is to be
         // checked as strictly as the file to delete.
         t.Write(k.substr(t.Root().size()), "SAME");
         SetModified(k, modified);
       }},
      {"replaced by a link to a copy",
       [](TempTree& t, const std::string& k) {
         // The link leads to equal content, but a link is not a copy: the file it leads to may be
         // one the search never listed as kept.
         const std::string copy = t.Write("copy", "same");
         unlink(k.c_str());
         symlink(copy.c_str(), k.c_str());
       }},
      {"its folder replaced by another with a copy",
       [](TempTree& t, const std::string&) {
         rename(t.Path("k").c_str(), t.Path("moved").c_str());
         t.Write("k/kept", "same");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string log = tree.Path("log.txt");
    DeletionRun run(log);
    const std::string kept = tree.Write("k/kept", "same");
    const std::string marked = tree.Write("d/marked", "same");
    // Group looks at the kept copy here, before it is spoilt. The marked file itself stays
    // unchanged throughout, so the refusal can come only from its group.
    run.Add(marked, 0, run.Group({kept}));
    c.spoil(tree, kept);
    run.Go();
    EXPECT_TRUE(Exists(marked));
    EXPECT_EQ(run.operation.DeletedCount, 0);
    EXPECT_EQ(run.operation.Failures, std::vector<std::string>{marked + "  " + kKeptCopyChanged});
    EXPECT_EQ(run.reported, (std::vector<std::pair<std::string, bool>>{{marked, false}}));
    // Nothing was deleted, so there is no line to write and no log is made.
    EXPECT_FALSE(Exists(log));
  }
}

// Groups interleaved: a group of which one kept copy of two is still as the
// search saw it loses its marked files; a group whose only kept copy went
// keeps them; and the check is made anew for every file, so the second file
// of a group whose copy goes during the run stays.
TEST_F(UnlinkHook, TheKeptCopiesAreCheckedPerGroupRightBeforeEachFile) {
  TempTree tree;
  DeletionRun run(tree.Path("log.txt"));
  const std::string gone = tree.Write("one/kept", "1");
  const std::string still = tree.Write("one/kept too", "1");
  const std::string lost = tree.Write("two/kept", "2");
  const std::string going = tree.Write("three/kept", "3");
  // Each group lists its copies before the next one starts. The unlinks further down come after
  // all three, so the run finds copies recorded that no longer exist.
  const uint32_t one = run.Group({gone, still});
  const uint32_t two = run.Group({lost});
  const uint32_t three = run.Group({going});
  std::vector<std::string> files;
  for (const char* name : {"one/a", "two/a", "one/b", "three/a", "two/b", "three/b"})
    files.push_back(tree.Write(std::string("marked/") + name, "x"));
  for (std::size_t i = 0; i < files.size(); ++i)
    run.Add(files[i], static_cast<int>(i),
            std::vector<uint32_t>{one, two, one, three, two, three}[i]);
  ASSERT_EQ(unlink(gone.c_str()), 0);
  ASSERT_EQ(unlink(lost.c_str()), 0);
  platform::SetUnlinkForTesting([&](const std::string& path) {
    // files[3] is three/a. Its kept copy has been checked by the time the hook runs, so this
    // deletion still goes through, and three/b, coming later, finds the copy gone.
    if (path == files[3]) unlink(going.c_str());
    return 0;
  });
  run.Go();
  // In list order: one/a goes, two/a stays, one/b and three/a go, two/b and three/b stay. That
  // makes three deletions and three failures.
  const std::vector<bool> deleted = {true, false, true, true, false, false};
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(Exists(files[i]), !deleted[i]) << files[i];
  EXPECT_EQ(run.operation.DeletedCount, 3);
  EXPECT_EQ(run.operation.Failures, (std::vector<std::string>{files[1] + "  " + kKeptCopyChanged,
                                                              files[4] + "  " + kKeptCopyChanged,
                                                              files[5] + "  " + kKeptCopyChanged}));
}

// A run that moves to a home trash in the tree, or links.
platform::TrashLocations TrashIn(const TempTree& tree) {
  // The trash folder, the device it serves and an empty list of other top directories. Taking the
  // device from the tree's root makes the files of the tree count as lying on the home file
  // system.
  return {tree.Path("Trash"), testing::FolderIdentityOfPath(tree.Root()).device, {}};
}

TEST(FilesOperation, TrashingMovesEachFileToTheTrashAndSaysSoInTheLog) {
  TempTree tree;
  const std::string log = tree.Path("files_have_been_deleted.txt");
  DeletionRun run(log);
  run.operation.Action = RemovalAction::kTrash;
  run.operation.TrashPlaces = TrashIn(tree);
  const std::string kept = tree.Write("k/a", "same");
  const uint32_t group = run.Group({kept});
  const std::string first = tree.Write("m/a", "same");
  const std::string second = tree.Write("m/b", "same");
  run.Add(first, 1, group);
  run.Add(second, 2, group);
  run.Go();
  EXPECT_EQ(run.operation.DeletedCount, 2);
  EXPECT_TRUE(run.operation.Failures.empty());
  EXPECT_EQ(run.reported,
            (std::vector<std::pair<std::string, bool>>{{first, true}, {second, true}}));
  EXPECT_EQ(ReadWholeFile(tree.Path("Trash/files/a")), "same");
  EXPECT_EQ(ReadWholeFile(tree.Path("Trash/files/b")), "same");
  // The info file records the full original path, by which a file manager can put the file back.
  EXPECT_NE(ReadWholeFile(tree.Path("Trash/info/a.trashinfo")).find("\nPath=" + first + "\n"),
            std::string::npos);
  // kLogTrashed stands between the details and the line end, so a trashed file can be told from a
  // deleted one.
  EXPECT_EQ(ReadWholeFile(log),
            first + Detail(1) + kLogTrashed + "\r\n" + second + Detail(2) + kLogTrashed + "\r\n");
  EXPECT_EQ(ReadWholeFile(kept), "same");
}

TEST(FilesOperation, LinkingReplacesEveryMarkedFileOfAGroupByALinkToTheKeptCopy) {
  TempTree tree;
  const std::string log = tree.Path("files_have_been_deleted.txt");
  DeletionRun run(log);
  run.operation.Action = RemovalAction::kLink;
  const std::string kept = tree.Write("k/a", "same");
  const uint32_t group = run.Group({kept});
  // The first link changes the kept file's change time: the second must still go.
  const std::string first = tree.Write("m/a", "same");
  const std::string second = tree.Write("n/b", "same");
  run.Add(first, 1, group);
  run.Add(second, 2, group);
  run.Go();
  EXPECT_EQ(run.operation.DeletedCount, 2);
  EXPECT_EQ(run.operation.Failures, std::vector<std::string>());
  // Hard links share one inode. Comparing it proves that the names lead to the same file, which
  // equal content alone would not.
  const uint64_t inode = testing::IdentityOfPath(kept).inode;
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(testing::IdentityOfPath(path).inode, inode) << path;
    EXPECT_EQ(ReadWholeFile(path), "same") << path;
  }
  // The line also names the kept copy that the file now shares its data with.
  EXPECT_EQ(ReadWholeFile(log), first + Detail(1) + kLogLinked + kept + "\r\n" + second +
                                    Detail(2) + kLogLinked + kept + "\r\n");
}

TEST(FilesOperation, TrashAndLinkRefuseAFileWhenEitherCopyIsNotWhatTheSearchSaw) {
  struct Case {
    const char* name;
    // Spoils the tree after the search looked at `kept` and `marked`.
    void (*spoil)(TempTree& tree, const std::string& kept, const std::string& marked);
    std::string reason;
  };
  const Case cases[] = {
      {"the kept file changed",
       [](TempTree& t, const std::string& kept, const std::string&) {
         t.Write(kept.substr(t.Root().size()), "other");
       },
       kKeptCopyChanged},
      {"the marked file replaced by a link",
       [](TempTree& t, const std::string&, const std::string& marked) {
         const std::string target = t.Write("target", "same");
         unlink(marked.c_str());
         symlink(target.c_str(), marked.c_str());
       },
       kChangedSinceSearch},
      {"the marked file replaced by a folder",
       [](TempTree&, const std::string&, const std::string& marked) {
         unlink(marked.c_str());
         mkdir(marked.c_str(), 0755);
       },
       kChangedSinceSearch},
  };
  // Both actions must refuse for the same reasons as a plain deletion, so each case runs once with
  // each.
  for (const RemovalAction action : {RemovalAction::kTrash, RemovalAction::kLink}) {
    for (const Case& c : cases) {
      TempTree tree;
      DeletionRun run(tree.Path("log"));
      run.operation.Action = action;
      run.operation.TrashPlaces = TrashIn(tree);
      const std::string kept = tree.Write("k/a", "same");
      const std::string marked = tree.Write("m/a", "same");
      const uint32_t group = run.Group({kept});
      run.Add(marked, 1, group);
      const platform::FileIdentity kept_before = testing::IdentityOfPath(kept);
      c.spoil(tree, kept, marked);
      // Taken after the spoiling, unlike kept_before: the run must leave whatever it finds at the
      // marked path exactly as it is.
      const platform::FileIdentity marked_spoilt = testing::IdentityOfPath(marked);
      run.Go();
      EXPECT_EQ(run.operation.DeletedCount, 0) << c.name;
      EXPECT_EQ(run.operation.Failures, std::vector<std::string>{marked + "  " + c.reason})
          << c.name;
      // Reasons holds the bare text without the path and has an entry for each item, where
      // Failures lists only the items with something to say.
      EXPECT_EQ(run.operation.Reasons, std::vector<std::string>{c.reason}) << c.name;
      EXPECT_EQ(testing::IdentityOfPath(marked), marked_spoilt) << c.name << ": left as it was";
      // The inode alone is compared because one case edits the kept file, which changes its size
      // and times but not its inode.
      EXPECT_EQ(testing::IdentityOfPath(kept).inode, kept_before.inode) << c.name;
      EXPECT_EQ(ReadWholeFile(tree.Path("log")), "") << c.name;
      EXPECT_FALSE(Exists(tree.Path("Trash/info/a.trashinfo"))) << c.name;
    }
  }
}

TEST(FilesOperation, ALinkIsRefusedWithoutAKeptCopyOrAcrossFileSystems) {
  TempTree tree;
  // Mounting needs rights the test may not have, so what depends on it is asked through Mounted.
  testing::TmpfsMount other(tree.MakeFolder("mnt"));
  DeletionRun run(tree.Path("log"));
  run.operation.Action = RemovalAction::kLink;
  const std::string whole = tree.Write("w/a", "whole group");
  run.Add(whole, 1);  // a group deleted whole: nothing to link to
  std::string across;
  if (other.Mounted()) {
    across = tree.Write("mnt/a", "same");
    // The kept copy lies outside the mount and the marked file inside it. A hard link cannot span
    // two file systems.
    run.Add(across, 2, run.Group({tree.Write("k/a", "same")}));
  }
  run.Go();
  EXPECT_EQ(run.operation.DeletedCount, 0);
  EXPECT_EQ(ReadWholeFile(whole), "whole group");
  // Checked before the skip, so the case without a kept copy is tested even where nothing can be
  // mounted.
  EXPECT_EQ(run.operation.Reasons[0], kNoKeptCopy);
  if (!other.Mounted()) GTEST_SKIP() << "may not mount a tmpfs here: across file systems untested";
  EXPECT_EQ(run.operation.Reasons[1], kOtherDevice);
  EXPECT_EQ(ReadWholeFile(across), "same");
}

TEST(FilesOperation, FilesInAProtectedPlaceAreRefusedWhateverTheAction) {
  for (const RemovalAction action :
       {RemovalAction::kDelete, RemovalAction::kTrash, RemovalAction::kLink}) {
    TempTree tree;
    DeletionRun run(tree.Path("log"));
    run.operation.Action = action;
    run.operation.TrashPlaces = TrashIn(tree);
    // The trailing slash makes this a match on whole folder names: p/deep/a lies below it, pp/a
    // does not.
    run.operation.ProtectedPlaces = {tree.Path("p/")};
    const uint32_t group = run.Group({tree.Write("k/a", "same")});
    const std::string in_place = tree.Write("p/deep/a", "same");
    const std::string beside = tree.Write("pp/a", "same");  // its name only starts alike
    run.Add(in_place, 1, group);
    run.Add(beside, 2, group);
    run.Go();
    // A file that was dealt with has an empty reason, which keeps the entries in step with Items.
    EXPECT_EQ(run.operation.Reasons, (std::vector<std::string>{kInProtectedPlace, ""}))
        << int(action);
    EXPECT_EQ(run.reported,
              (std::vector<std::pair<std::string, bool>>{{in_place, false}, {beside, true}}));
    // The file must be the very one seen at Add, not just equal in content: a link or a move and
    // return would change its identity.
    EXPECT_EQ(testing::IdentityOfPath(in_place), run.operation.Items[0].Seen.File);
  }
}

TEST(FilesOperation, AFileThatCannotBeTrashedStaysWithTheReason) {
  TempTree tree;
  DeletionRun run(tree.Path("log"));
  run.operation.Action = RemovalAction::kTrash;
  // Neither the home's file system nor a known top directory.
  run.operation.TrashPlaces = {tree.Path("Trash"), ~uint64_t{0}, {}};
  const std::string path = tree.Write("a", "x");
  run.Add(path, 1);
  run.Go();
  // The group has no kept copy, which trashing accepts; the only thing in the way is the lack of a
  // trash for this file system.
  EXPECT_EQ(run.operation.Failures, std::vector<std::string>{path + "  " + platform::kNoTrash});
  EXPECT_EQ(ReadWholeFile(path), "x");
  // A refusal must not leave an empty trash folder behind.
  EXPECT_FALSE(Exists(tree.Path("Trash")));
}

}  // namespace
}  // namespace parvello::deletion
