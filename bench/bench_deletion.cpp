// Files per second of the deletion worker: 100 000 small files in one
// folder, each checked against what a search saw (and, with kept copies, so
// the copy kept of its group of two), unlinked, moved to a trash on the same
// file system or replaced by a hard link to its kept copy, logged and
// reported to a main thread that runs its queue meanwhile.
// Run: bench_deletion [--benchmark_...]; TMPDIR picks the file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "deletion/deletion_job.h"
#include "platform/file_delete.h"

namespace {

using parvello::deletion::DeletionJob;
using parvello::deletion::FileIdentity;
using parvello::deletion::RemovalAction;

std::string MakeFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvello-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern + "/";
}

FileIdentity Write(const std::string& path, const parvello::platform::FolderIdentity& folder) {
  // A fresh file: the last run may have left a hard link to another there.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, "duplicate", 9);
    close(fd);
  }
  parvello::platform::FileStatus status;
  parvello::platform::StatNoFollow(path, status);
  return {folder, status.identity};
}

// `count` files to delete, each in a group of its own: deleted whole, or with
// a kept copy beside it.
void FillFiles(DeletionJob& operation, const std::string& folder, int count, bool kept_copies) {
  parvello::platform::FileStatus status;
  parvello::platform::StatNoFollow(folder, status);
  const parvello::platform::FolderIdentity seen{status.identity.device, status.identity.inode};
  for (int i = 0; i < count; ++i) {
    const std::string kept = folder + "kept" + std::to_string(i) + ".jpg";
    const std::string path = folder + "file" + std::to_string(i) + ".jpg";
    const uint32_t group = operation.Kept.StartGroup();
    if (kept_copies) operation.Kept.Add({kept, Write(kept, seen)});
    operation.Items.push_back(
        {path, "    15.12.2026 07:14  9  1A2B3C4D", Write(path, seen), group});
  }
}

void BM_DeleteFiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = MakeFolder();
  if (folder.empty()) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  parvello::platform::FileStatus status;
  parvello::platform::StatNoFollow(folder, status);
  int64_t deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    parvello::platform::QueueDispatcher dispatcher;
    DeletionJob operation(dispatcher, folder + parvello::deletion::kDeletionLogName);
    operation.Action = static_cast<RemovalAction>(state.range(2));
    operation.TrashPlaces = {folder + "Trash", status.identity.device, {}};
    int64_t reported = 0;
    operation.OnFileProcessed = [&](DeletionJob&, const std::string&, bool) { ++reported; };
    FillFiles(operation, folder, count, state.range(1) != 0);
    state.ResumeTiming();

    operation.Resume();
    dispatcher.RunUntil([&] { return operation.Finished(); }, 600000);

    state.PauseTiming();
    deleted += operation.DeletedCount;
    if (operation.DeletedCount != count || reported != count) {
      state.SkipWithError("not every file was done and reported");
      break;
    }
    std::filesystem::remove(folder + parvello::deletion::kDeletionLogName);
    std::filesystem::remove_all(folder + "Trash");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(deleted);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
// action: 0 delete, 1 trash, 2 link (which needs the kept copy).
BENCHMARK(BM_DeleteFiles)
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({100000, 1, 2})
    ->ArgNames({"files", "kept", "action"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
