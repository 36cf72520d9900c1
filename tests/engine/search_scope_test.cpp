// The scope of a search (exclusions, size limits), its progress over the
// comparison, a stop that keeps the finished runs, and the figures and
// orders of the groups.
#include "engine/search_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/result_summary.h"
#include "engine/search.h"
#include "platform/file_reader.h"
#include "tests/engine/reference_search.h"
#include "tests/support/temp_tree.h"

namespace parvello::engine {
namespace {

using testing::ReferenceRecord;
using testing::TempTree;

std::vector<ReferenceRecord> Records(const SearchResult& result) {
  std::vector<ReferenceRecord> out;
  for (const FileRecord& file : result.files)
    out.push_back({result.FullPath(file), file.size, file.group, file.group ? file.crc : 0});
  return out;
}

SearchResult Searched(const SearchRequest& request, SearchProgress& progress,
                      const StopToken& stop = StopFlag()) {
  return FindDuplicates(request, progress, stop);
}

SearchResult Searched(const SearchRequest& request) {
  SearchProgress progress;
  return Searched(request, progress);
}

// A tree of folders and files whose names the exclusions below pick out:
// copies in every size class, names that differ only in case.
void MakeTree(TempTree& tree, unsigned seed) {
  const char* names[] = {"a.txt", "B.TMP", "c.tmp", "~lock", "d.dat", ".git", "keep", "Keep"};
  const char* folders[] = {"", "one/", "one/.git/", "one/two/", "cache/", "CACHE/x/", "three/"};
  const size_t sizes[] = {0, 0, 1, 10, 100, 1000, 4096, 70000};
  std::mt19937 gen(seed);
  for (int i = 0; i < 150; ++i) {
    const size_t size = sizes[gen() % std::size(sizes)];
    std::string content(size, static_cast<char>('a' + gen() % 2));
    const std::string path = std::string(folders[gen() % std::size(folders)]) +
                             names[gen() % std::size(names)] + std::to_string(gen() % 4);
    if (std::filesystem::exists(tree.Path(path))) continue;
    tree.Write(path, content);
  }
  tree.Write(".git/inside", "xx");
  tree.Write("one/.git/inside", "xx");
}

TEST(SearchScope, FiltersAsTheReferenceSearchOnGeneratedTrees) {
  struct Case {
    const char* what;
    std::vector<std::string> exclusions;
    int64_t min_size = 0;
    int64_t max_size = INT64_MAX;
    bool leave_out_empty = false;
  };
  for (unsigned seed = 1; seed <= 3; ++seed) {
    TempTree tree;
    MakeTree(tree, seed);
    const std::string root = tree.Root();
    const std::vector<Case> cases = {
        {"names", {"*.tmp;~*"}},
        {"a folder name, also deep down", {".git"}},
        {"plain names in any case", {"KEEP1;keep2"}},
        {"a folder path with its '/'", {root + "one/"}},
        {"a folder path without it", {root + "cache"}},
        {"paths and names together", {root + "one/two", "*.dat", root + "three/"}},
        {"a folder path that is not there", {root + "nowhere/"}},
        {"minimum size", {}, 100},
        {"maximum size", {}, 0, 1000},
        {"both sizes, inclusive", {}, 10, 4096},
        {"empty files left out", {}, 0, INT64_MAX, true},
        {"everything", {"*.tmp", root + "cache/"}, 1, 70000, true},
    };
    const std::vector<ReferenceRecord> whole = testing::ReferenceSearch().Run({root}, "");
    for (const Case& c : cases) {
      SearchRequest request = MakeSearchRequest({root}, "");
      for (const std::string& exclusion : c.exclusions) AddExclusion(exclusion, request);
      request.min_size = c.min_size;
      request.max_size = c.max_size;
      request.leave_out_empty = c.leave_out_empty;
      const std::vector<ReferenceRecord> expected =
          testing::ReferenceSearch(request).Run({root}, "");
      EXPECT_EQ(Records(Searched(request)), expected) << c.what << ", seed " << seed;
      if (c.exclusions.empty() || c.exclusions[0] != root + "nowhere/") {
        EXPECT_LT(expected.size(), whole.size()) << c.what << ": the filter must leave out files";
      }
    }
  }
}

TEST(SearchScope, APlaceIsSearchedWhateverItsNameUnlessItIsAnExcludedFolder) {
  TempTree tree;
  tree.Write("x.tmp/a", "same");
  tree.Write("x.tmp/b", "same");
  tree.Write("x.tmp/c.tmp/d", "same");
  tree.Write("other/e", "same");
  const std::string place = tree.Path("x.tmp");
  SearchRequest request = MakeSearchRequest({place, tree.Path("other")}, "");
  AddExclusion("*.tmp", request);
  std::vector<ReferenceRecord> found = Records(Searched(request));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found, testing::ReferenceSearch(request).Run(request.places, ""));

  // An excluded folder given as a place is left out, and is no failure.
  AddExclusion(place + "/", request);
  const SearchResult result = Searched(request);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.FullPath(result.files[0]), tree.Path("other/e"));
  EXPECT_TRUE(result.unreadable.empty());
}

TEST(SearchScope, ThousandsOfExclusionsAreLookedUpNotScanned) {
  TempTree tree;
  for (int i = 0; i < 40; ++i) tree.Write("d" + std::to_string(i) + "/f", "same");
  SearchRequest request = MakeSearchRequest({tree.Root()}, "");
  std::string names;
  for (int i = 0; i < 5000; ++i) {
    AddExclusion(tree.Path("d" + std::to_string(i * 2)), request);
    names += "name" + std::to_string(i) + ";";
  }
  names += "*.never";
  AddExclusion(names, request);
  const SearchResult result = Searched(request);
  EXPECT_EQ(result.files.size(), 20u);
  EXPECT_EQ(Records(result), testing::ReferenceSearch(request).Run({tree.Root()}, ""));

  const SearchScope scope(request);
  EXPECT_TRUE(scope.NameExcluded("NAME4999"));
  EXPECT_TRUE(scope.NameExcluded("x.NEVER"));
  EXPECT_FALSE(scope.NameExcluded("name5000"));
  EXPECT_TRUE(scope.FolderExcluded(tree.Path("d0/")));
  EXPECT_FALSE(scope.FolderExcluded(tree.Path("d1/")));
  EXPECT_FALSE(scope.FolderExcluded(tree.Path("d0/sub/")));
}

TEST(SearchScope, FolderPathsMatchWithOrWithoutTheirLastSlash) {
  for (const char* written : {"/a/b", "/a/b/", "/a/b//"}) {
    SearchRequest request;
    AddExclusion(written, request);
    const SearchScope scope(request);
    EXPECT_TRUE(scope.FolderExcluded("/a/b/")) << written;
    EXPECT_FALSE(scope.FolderExcluded("/a/")) << written;
    EXPECT_FALSE(scope.FolderExcluded("/a/bc/")) << written;
  }
}

// ------------------------------------------------------------ progress

TEST(SearchProgress, BytesDoneReachTheMostTheRunsCouldNeedAndJumpAheadOnDifferences) {
  TempTree tree;
  // Two runs: a pair of equal 300000-byte files and a trio of 1000000-byte
  // files that differ at their first byte, and a file alone in its size.
  tree.Write("p1", std::string(300000, 'p'));
  tree.Write("p2", std::string(300000, 'p'));
  for (char c : {'x', 'y', 'z'})
    tree.Write(std::string("d") + c, std::string(1, c) + std::string(999999, 'd'));
  tree.Write("alone", "single");
  SearchProgress progress;
  const SearchResult result = Searched(MakeSearchRequest({tree.Root()}, ""), progress);
  EXPECT_EQ(result.display.GroupCount(), 1u);
  EXPECT_EQ(progress.bytes_to_compare.load(), 2 * 300000u + 3 * 1000000u);
  EXPECT_EQ(progress.bytes_done.load(), progress.bytes_to_compare.load());
  // The trio was told apart by a first look at 4 KiB of each: the rest was
  // never read.
  EXPECT_LE(progress.bytes_compared.load(), 2 * 300000u + 3 * 4096u);
}

// ------------------------------------------------------------ stopping

// Stops the search when the file whose path ends with `trigger` is opened
// for the `nth` time, once the comparison has done `bytes` (what must be
// finished before the stop).
class StopAtFile {
 public:
  StopAtFile(const SearchProgress& progress, uint64_t bytes, std::string trigger, int nth) {
    platform::SetFileFaultHook([=, this, &progress](const std::string& p) -> int64_t {
      if (!p.ends_with(trigger) || ++opened_ != nth) return -1;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (progress.bytes_done.load() < bytes && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
      waited_out_ = progress.bytes_done.load() < bytes;
      stop_.RequestStop();
      return -1;
    });
  }
  ~StopAtFile() { platform::SetFileFaultHook(nullptr); }
  const StopToken& Token() const { return stop_; }
  bool WaitedOut() const { return waited_out_; }

 private:
  StopFlag stop_;
  std::atomic<int> opened_{0};
  std::atomic<bool> waited_out_{false};
};

TEST(Search, AStopDuringTheComparisonKeepsTheFinishedRunsNumberedAsAWholeSearch) {
  TempTree tree;
  // Runs of sizes 1 .. 6 bytes (two groups each), then the run the stop
  // arrives in: two classes, told apart by the first chunk, the "b" class
  // finished and the "e" class cut short.
  uint64_t before = 0;
  for (int size = 1; size <= 6; ++size) {
    for (int k = 0; k < 5; ++k)
      tree.Write("s" + std::to_string(size) + "_" + std::to_string(k),
                 std::string(static_cast<size_t>(size), static_cast<char>('a' + k % 2)));
    before += 5 * static_cast<uint64_t>(size);
  }
  for (const char* name : {"b1", "b2", "e1", "e2"}) tree.Write(name, std::string(500000, name[0]));
  const SearchResult whole = Searched(MakeSearchRequest({tree.Root()}, ""));
  ASSERT_FALSE(whole.stopped);
  ASSERT_EQ(whole.display.GroupCount(), 14u);

  SearchProgress progress;
  SearchResult stopped;
  {
    // The "e" class goes on in a task of its own, which opens its files
    // again; the "b" class is done once its 500000 bytes each are (the four
    // files' first 4 KiB read together).
    constexpr uint64_t kFirstChunk = 4 * 1024;
    StopAtFile stop(progress, before + 2 * 500000 + 2 * kFirstChunk, "/e1", 2);
    stopped = Searched(MakeSearchRequest({tree.Root()}, ""), progress, stop.Token());
    ASSERT_FALSE(stop.WaitedOut()) << "the b class never finished";
  }
  ASSERT_TRUE(stopped.stopped);
  ASSERT_EQ(stopped.files.size(), whole.files.size());
  // Every run all or nothing: its groups as the whole search found them, or none.
  std::map<int32_t, int32_t> number;  // whole group -> stopped group
  std::map<int64_t, bool> kept;       // per size: some file grouped
  for (size_t i = 0; i < whole.files.size(); ++i) {
    const FileRecord& w = whole.files[i];
    const FileRecord& s = stopped.files[i];
    ASSERT_EQ(whole.FullPath(w), stopped.FullPath(s));
    if (s.group != 0) {
      kept[s.size] = true;
      EXPECT_EQ(s.crc, w.crc);
      const auto [at, added] = number.emplace(w.group, s.group);
      EXPECT_EQ(at->second, s.group) << "one whole group is one stopped group";
    }
  }
  for (size_t i = 0; i < whole.files.size(); ++i) {
    const FileRecord& w = whole.files[i];
    if (w.group != 0 && kept[w.size]) {
      EXPECT_NE(stopped.files[i].group, 0) << w.name;
    }
  }
  for (int64_t size = 1; size <= 6; ++size) EXPECT_TRUE(kept[size]) << "finished run " << size;
  EXPECT_FALSE(kept[500000]) << "the run the stop cut short keeps not even its finished class";
  // Numbered 1, 2, 3 ... in the whole search's order.
  int32_t expected = 0;
  for (const auto& [w, s] : number) EXPECT_EQ(s, ++expected) << "whole group " << w;
  // Shown in the whole search's order, with the groups of unfinished runs left out.
  std::vector<std::vector<uint32_t>> shown, expected_shown;
  for (uint32_t g = 0; g < stopped.display.GroupCount(); ++g)
    shown.emplace_back(stopped.display.Of(g).begin(), stopped.display.Of(g).end());
  for (uint32_t g = 0; g < whole.display.GroupCount(); ++g)
    if (kept[whole.files[whole.display.Of(g)[0]].size])
      expected_shown.emplace_back(whole.display.Of(g).begin(), whole.display.Of(g).end());
  EXPECT_EQ(shown, expected_shown);
  EXPECT_EQ(SummariseGroups(stopped).groups, number.size());
}

// ------------------------------------------------------------ summary and orders

// Groups given as (size, names with their modification seconds, folder of
// each), in display order; files numbered in that order.
struct GroupShape {
  int64_t size;
  std::vector<std::pair<std::string, int64_t>> members;
  std::string folder;
};

SearchResult Grouped(const std::vector<GroupShape>& groups) {
  SearchResult result;
  for (const GroupShape& shape : groups) {
    result.folders.push_back({shape.folder, {}});
    result.display.StartGroup();
    for (const auto& [name, seconds] : shape.members) {
      FileRecord& file = result.files.emplace_back();
      file.folder = static_cast<uint32_t>(result.folders.size() - 1);
      file.name = name;
      file.size = shape.size;
      file.modified.seconds = seconds;
      file.group = static_cast<int32_t>(result.display.GroupCount());
      result.display.Add(static_cast<uint32_t>(result.files.size() - 1));
    }
  }
  return result;
}

TEST(GroupSummary, CountsGroupsFilesAndTheBytesAllButOneOfEachWouldFree) {
  const SearchResult result = Grouped({
      {5'000'000'000, {{"a", 0}, {"b", 0}, {"c", 0}}, "/x/"},
      {7, {{"d", 0}, {"e", 0}}, "/y/"},
      {0, {{"f", 0}, {"g", 0}}, "/z/"},
  });
  const GroupSummary summary = SummariseGroups(result);
  EXPECT_EQ(summary.groups, 3u);
  EXPECT_EQ(summary.files, 7u);
  EXPECT_EQ(summary.bytes_to_free, 10'000'000'007u);
  EXPECT_EQ(SummariseGroups(SearchResult{}).bytes_to_free, 0u);
}

TEST(GroupOrder, SortsByEachKeyBothWaysWithTiesInTheDisplayOrder) {
  // Group 0: 10 bytes x3 (20 to free); 1: 30 x2 (30); 2: 10 x2 (10);
  // 3: 20 x2 (20); 4: 30 x2 (30).
  const SearchResult result = Grouped({
      {10, {{"beta", 300}, {"x", 100}, {"y", 100}}, "/m/"},
      {30, {{"Alpha", 200}, {"z", 200}}, "/b/"},
      {10, {{"gamma", 100}, {"w", 500}}, "/A/"},
      {20, {{"alpha", 400}, {"v", 100}}, "/c/"},
      {30, {{"delta", 100}, {"u", 100}}, "/b/"},
  });
  struct Case {
    GroupSortKey key;
    bool descending;
    std::vector<uint32_t> order;
  };
  const std::vector<Case> cases = {
      {GroupSortKey::kSize, false, {0, 2, 3, 1, 4}},
      {GroupSortKey::kSize, true, {1, 4, 3, 0, 2}},
      {GroupSortKey::kSpaceToFree, false, {2, 0, 3, 1, 4}},
      {GroupSortKey::kSpaceToFree, true, {1, 4, 0, 3, 2}},
      // Case ignored: "Alpha" and "alpha" tie and keep their display order.
      {GroupSortKey::kName, false, {1, 3, 0, 4, 2}},
      {GroupSortKey::kName, true, {2, 4, 0, 1, 3}},
      // The newest member of each group.
      {GroupSortKey::kDate, false, {4, 1, 0, 3, 2}},
      {GroupSortKey::kDate, true, {2, 3, 0, 1, 4}},
      {GroupSortKey::kFolder, false, {2, 1, 4, 3, 0}},
      {GroupSortKey::kFolder, true, {0, 3, 1, 4, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupOrder(result, c.key, c.descending), c.order)
        << static_cast<int>(c.key) << (c.descending ? " descending" : " ascending");
  }
}

TEST(GroupOrder, ReorderingKeepsEachGroupsRowsTogetherInTheirOrder) {
  const SearchResult result = Grouped({
      {10, {{"b", 0}, {"a", 0}, {"c", 0}}, "/"},
      {30, {{"d", 0}, {"e", 0}}, "/"},
      {20, {{"f", 0}, {"g", 0}}, "/"},
  });
  const DisplayGroups sorted =
      ReorderGroups(result.display, GroupOrder(result, GroupSortKey::kSize, true));
  ASSERT_EQ(sorted.GroupCount(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(sorted.Of(0).begin(), sorted.Of(0).end()),
            (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(std::vector<uint32_t>(sorted.Of(1).begin(), sorted.Of(1).end()),
            (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(std::vector<uint32_t>(sorted.Of(2).begin(), sorted.Of(2).end()),
            (std::vector<uint32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace parvello::engine
