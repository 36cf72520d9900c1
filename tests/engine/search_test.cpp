#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/crc32.h"
#include "engine/find_utility.h"
#include "platform/collation.h"
#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "platform/safe_open.h"
#include "tests/engine/reference_search.h"
#include "tests/support/temp_tree.h"

namespace parvello::engine {
namespace {

using testing::ReferenceRecord;
using testing::TempTree;

struct SearchResult {
  std::vector<ReferenceRecord> records;
  bool aborted = false;
  std::vector<std::string> scanned;  // folders the coalesced event showed
  std::vector<std::pair<std::string, std::string>> compared;
  SearchProgress progress;
  std::vector<platform::FileIdentity> identities;  // per record
  std::vector<SearchFailure> unreadable;
};

SearchResult Search(const std::vector<std::string>& places, const std::string& mask,
                    bool stop_first = false) {
  platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  SearchResult result;
  search.Folders = places;
  search.OnScanFolder = [&](TFindUtility&, const std::string& f) { result.scanned.push_back(f); };
  search.OnCompareFiles = [&](TFindUtility&, const std::string& a, const std::string& b) {
    result.compared.emplace_back(a, b);
  };
  search.SetFileMask(mask);
  bool terminated = false;
  search.OnTerminate = [&] {
    terminated = true;
    search.Done = true;
  };
  if (stop_first) search.Terminate();
  search.Resume();
  EXPECT_TRUE(dispatcher.RunUntil([&] { return search.Finished(); }, 60000));
  EXPECT_TRUE(terminated);
  result.aborted = search.Aborted;
  result.progress = search.Progress();
  result.unreadable = search.Unreadable;
  auto files = search.Files.LockList();
  for (const auto& item : *files) {
    result.records.push_back(
        {item->FullPath(), item->Size, item->GroupId, item->GroupId ? item->Crc : 0});
    result.identities.push_back(item->Identity());
  }
  return result;
}

std::vector<ReferenceRecord> Reference(const std::vector<std::string>& places,
                                       const std::string& mask) {
  return testing::ReferenceSearch().Run(places, mask);
}

std::vector<std::string> Paths(const std::vector<ReferenceRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.path);
  return out;
}

uint32_t CrcOf(const std::string& s) { return CrcFinish(CrcUpdate(kCrcStart, s.data(), s.size())); }

// Clears the fault hooks a test set, also when it fails.
struct FaultHooks {
  ~FaultHooks() {
    platform::SetFileFaultHook(nullptr);
    platform::SetFolderFaultHook(nullptr);
  }
};

// ------------------------------------------------------------ sorted list

std::unique_ptr<TFileItem> Item(std::string name, int64_t size, std::string folder = "/f/") {
  auto item = std::make_unique<TFileItem>();
  item->FileName = std::move(name);
  item->Size = size;
  item->Folder = std::move(folder);
  return item;
}

std::vector<std::string> Order(TUpThreadList& list) {
  std::vector<std::string> out;
  auto items = list.LockList();
  for (const auto& i : *items) out.push_back(i->Folder + i->FileName + ":" + std::to_string(i->Size));
  return out;
}

TEST(TUpThreadList, InsertsAtTheLowerBoundOfSizeThenName) {
  TUpThreadList list;
  EXPECT_EQ(list.SortMode, 1);
  list.AddSorted(Item("x", 20));
  list.AddSorted(Item("x", 5));
  list.AddSorted(Item("x", 10));
  list.AddSorted(Item("x", 0));
  list.AddSorted(Item("x", 30));
  list.AddSorted(Item("x", 4294967296));
  list.AddSorted(Item("x", 4294967295));
  EXPECT_EQ(Order(list), (std::vector<std::string>{"/f/x:0", "/f/x:5", "/f/x:10", "/f/x:20",
                                                   "/f/x:30", "/f/x:4294967295", "/f/x:4294967296"}));
}

TEST(TUpThreadList, NamesIgnoreCaseAndTheLastOfEqualKeysStandsFirst) {
  for (bool b_first : {true, false}) {
    TUpThreadList list;
    list.AddSorted(Item(b_first ? "b.txt" : "A.TXT", 7));
    list.AddSorted(Item(b_first ? "A.TXT" : "b.txt", 7));
    EXPECT_EQ(Order(list), (std::vector<std::string>{"/f/A.TXT:7", "/f/b.txt:7"}));
  }
  TUpThreadList list;
  list.AddSorted(Item("a.txt", 7, "/one/"));
  list.AddSorted(Item("A.txt", 7, "/two/"));
  EXPECT_EQ(Order(list), (std::vector<std::string>{"/two/A.txt:7", "/one/a.txt:7"}));
}

TEST(TUpThreadList, SortModeTwoOrdersByNameAlone) {
  TUpThreadList list;
  list.SortMode = 2;
  list.AddSorted(Item("z.dat", 1));
  list.AddSorted(Item("a.dat", 1000));
  EXPECT_EQ(Order(list), (std::vector<std::string>{"/f/a.dat:1000", "/f/z.dat:1"}));
}

TEST(TUpThreadList, AddAllSortedEqualsAddingOneByOne) {
  const char* names[] = {"a", "A", "b", "B.txt", "b.TXT", "é", "E", "ß", "ss", "\xff", "z"};
  auto make = [&](std::mt19937& gen, int i) {
    const char* name = names[gen() % std::size(names)];
    const int64_t size = gen() % 4;
    return Item(name, size, "/" + std::to_string(i) + "/");
  };
  for (int32_t mode : {1, 2}) {
    TUpThreadList one, all;
    one.SortMode = all.SortMode = mode;
    std::mt19937 g1(7), g2(7);
    TUpThreadList::Items first, second;
    for (int i = 0; i < 300; ++i) {
      one.AddSorted(make(g1, i));
      (i < 120 ? first : second).push_back(make(g2, i));
    }
    all.AddAllSorted(std::move(first));
    all.AddAllSorted(std::move(second));
    EXPECT_EQ(Order(all), Order(one)) << "mode " << mode;
  }
}

// A list large enough to build its keys in parts, with names that share long
// starts and differ only in case, against a sort by the collator itself.
TEST(TUpThreadList, LargeListsOrderAsTheCollatorWithTheLastAddedFirst) {
  const char* starts[] = {"IMG_2024_holiday_", "img_2024_holiday_", "DSC_", ""};
  std::mt19937 gen(11);
  std::vector<std::unique_ptr<TFileItem>> owned;
  std::vector<const TFileItem*> records;
  for (int i = 0; i < 70000; ++i) {
    owned.push_back(Item(std::string(starts[gen() % 4]) + std::to_string(gen() % 5000) + ".jpg",
                         gen() % 3, "/" + std::to_string(i) + "/"));
    records.push_back(owned.back().get());
  }
  platform::Collator collator;
  for (int32_t mode : {1, 2}) {
    std::vector<size_t> expected(records.size());
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
      if (mode == 1 && records[a]->Size != records[b]->Size)
        return records[a]->Size < records[b]->Size;
      if (const int c = collator.Compare(records[a]->FileName, records[b]->FileName)) return c < 0;
      return a > b;
    });
    EXPECT_EQ(SortedOrder(records, mode), expected) << "mode " << mode;
  }
}

// ------------------------------------------------------------ the scan

TEST(Search, ListsDepthFirstTakingHiddenFilesAndFilteringOnlyFiles) {
  TempTree tree;
  tree.Write("place/a.gif", "1");
  tree.Write("place/.hidden.gif", "22");
  tree.Write("place/.hidden-folder/b.gif", "333");
  tree.Write("place/photos.jpg/c.gif", "4444");
  tree.Write("place/x.gif/photos.jpg", "55555");
  tree.Write("place/x.gif/d.GIF", "666666");
  const std::string place = tree.Path("place");  // no trailing '/'
  SearchResult r = Search({place}, "*.gif");
  const std::vector<std::string> paths = Paths(r.records);
  const std::set<std::string> found(paths.begin(), paths.end());
  EXPECT_EQ(found, (std::set<std::string>{place + "/a.gif", place + "/.hidden.gif",
                                          place + "/.hidden-folder/b.gif",
                                          place + "/photos.jpg/c.gif", place + "/x.gif/d.GIF"}));
  EXPECT_EQ(r.records, Reference({place}, "*.gif"));
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.progress.folders, 4u);
  EXPECT_EQ(r.progress.files, 5u);
  ASSERT_FALSE(r.scanned.empty());
}

TEST(Search, EmptyMaskTakesEveryFile) {
  TempTree tree;
  tree.Write("a", "1");
  tree.Write("b.txt", "1");
  tree.Write("sub/c.d.e", "");
  for (const char* mask : {"", " ; ;"}) EXPECT_EQ(Search({tree.Root()}, mask).records.size(), 3u);
}

TEST(Search, PlacesThatCannotBeListedArePassedOver) {
  TempTree tree;
  tree.Write("file.txt", "x");
  tree.Write("ok/a", "same");
  tree.Write("ok/b", "same");
  SearchResult r = Search({tree.Path("missing"), tree.Path("file.txt"), tree.Path("ok")}, "");
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].group, 1);
  EXPECT_EQ(r.progress.folders, 3u);

  SearchResult missing = Search({tree.Path("missing")}, "");
  EXPECT_TRUE(missing.records.empty());
  EXPECT_EQ(missing.scanned, (std::vector<std::string>{tree.Path("missing/")}));
  EXPECT_TRUE(missing.compared.empty());
}

TEST(Search, FolderThatCannotBeEnteredDeepInTheTreeIsSkipped) {
  TempTree tree;
  tree.Write("a/b/c/locked/x", "dup");
  tree.Write("a/b/c/locked/deeper/y", "dup");
  tree.Write("a/b/c/open/z", "dup");
  tree.Write("a/w", "dup");
  FaultHooks hooks;
  platform::SetFolderFaultHook([](const std::string& p) { return p.ends_with("/locked/"); });
  SearchResult r = Search({tree.Root()}, "");
  EXPECT_EQ(Paths(r.records), (std::vector<std::string>{tree.Path("a/w"), tree.Path("a/b/c/open/z")}));
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  EXPECT_EQ(r.records[0].group, 1);
  EXPECT_EQ(r.records[1].group, 1);
}

TEST(Search, SymbolicLinksAreNeitherFollowedNorTaken) {
  TempTree tree;
  tree.Write("real/a.txt", "content");
  tree.Write("other/b.txt", "other content");
  ASSERT_EQ(symlink(tree.Path("real/a.txt").c_str(), tree.Path("link-to-file.txt").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("other").c_str(), tree.Path("real/link-to-folder").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("real").c_str(), tree.Path("real/loop").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling").c_str()), 0);
  SearchResult r = Search({tree.Root()}, "");
  const std::vector<std::string> paths = Paths(r.records);
  const std::set<std::string> found(paths.begin(), paths.end());
  EXPECT_EQ(found, (std::set<std::string>{tree.Path("real/a.txt"), tree.Path("other/b.txt")}));
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, 0);
}

TEST(Search, SocketsFifosAndDevicesArePassedOver) {
  TempTree tree;
  tree.Write("a", "same");
  tree.Write("b", "same");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mknod(tree.Path("null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = tree.Path("sock");
  ASSERT_LT(socket_path.size(), sizeof(addr.sun_path));
  std::strcpy(addr.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  SearchResult r = Search({tree.Root()}, "");
  close(s);
  EXPECT_EQ(Paths(r.records), (std::vector<std::string>{tree.Path("a"), tree.Path("b")}));
  EXPECT_EQ(r.records[0].group, 1);
}

TEST(Search, AFileReachedTwiceIsTakenOnceAtItsFirstPath) {
  TempTree tree;
  tree.Write("p/one/a", "alone");
  tree.Write("p/one/b", "other");
  tree.MakeFolder("p/two");
  ASSERT_EQ(link(tree.Path("p/one/a").c_str(), tree.Path("p/two/a-link").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::string> places;
    std::string first_path;  // of the linked file; "" when the listing order decides
  };
  const Case cases[] = {
      {"hard link", {tree.Path("p")}, ""},
      {"same place twice", {tree.Path("p/one"), tree.Path("p/one/")}, tree.Path("p/one/a")},
      {"place inside an earlier one", {tree.Path("p"), tree.Path("p/one")}, ""},
      {"place holding an earlier one", {tree.Path("p/two"), tree.Path("p")}, tree.Path("p/two/a-link")},
  };
  for (const Case& c : cases) {
    SearchResult r = Search(c.places, "");
    ASSERT_EQ(r.records.size(), 2u) << c.what;
    for (const auto& rec : r.records) EXPECT_EQ(rec.group, 0) << c.what;
    const std::vector<std::string> paths = Paths(r.records);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), tree.Path("p/one/b")), 1) << c.what;
    if (!c.first_path.empty()) {
      EXPECT_EQ(std::count(paths.begin(), paths.end(), c.first_path), 1) << c.what;
    }
    EXPECT_EQ(r.records, Reference(c.places, "")) << c.what;
  }
}

TEST(Search, OddNamesAndDeepTreesAreWhole) {
  TempTree tree;
  const std::vector<std::string> names = {"bad\xff\xfe", "line\nend", "-leading-dash", "--",
                                          "tab\tand space ", "\xc3\xa9t\xc3\xa9", "\xe2\x82"};
  for (const auto& n : names) tree.Write("odd/" + n, "same content");
  std::string deep = "deep";
  for (int i = 0; i < 200; ++i) deep += "/d";
  tree.Write(deep + "/bottom", "same content");
  SearchResult r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), names.size() + 1);
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, 1) << rec.path;
  EXPECT_EQ(r.records[0].crc, CrcOf("same content"));
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  EXPECT_EQ(r.progress.folders, 203u);
}

// ------------------------------------------------------------ grouping

TEST(Search, GroupsAsThePairwiseSearchNumbersThem) {
  TempTree tree;
  tree.Write("A", "abcd");
  tree.Write("B", "wxyz");
  tree.Write("C", "abcd");
  tree.Write("D", "wxyz");
  tree.Write("e1", "same-three");
  tree.Write("e2", "same-three");
  tree.Write("e3", "same-three");
  tree.Write("e4", "same-thref");
  tree.Write("lonely", "1234567");
  tree.Write("empty1", "");
  tree.Write("empty2", "");
  SearchResult r = Search({tree.Root()}, "");
  std::map<std::string, std::pair<int32_t, uint32_t>> by_name;
  for (const auto& rec : r.records) by_name[rec.path.substr(tree.Root().size())] = {rec.group, rec.crc};
  EXPECT_EQ(by_name["empty1"], std::pair(1, 0u));
  EXPECT_EQ(by_name["empty2"], std::pair(1, 0u));
  EXPECT_EQ(by_name["A"], std::pair(2, CrcOf("abcd")));
  EXPECT_EQ(by_name["C"], std::pair(2, CrcOf("abcd")));
  EXPECT_EQ(by_name["B"], std::pair(3, CrcOf("wxyz")));
  EXPECT_EQ(by_name["D"], std::pair(3, CrcOf("wxyz")));
  EXPECT_EQ(by_name["lonely"].first, 0);
  EXPECT_EQ(by_name["e1"], std::pair(4, CrcOf("same-three")));
  EXPECT_EQ(by_name["e3"], std::pair(4, CrcOf("same-three")));
  EXPECT_EQ(by_name["e4"].first, 0);
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  EXPECT_FALSE(r.compared.empty());
}

TEST(Search, ASingleFileOfItsSizeIsNeverOpened) {
  TempTree tree;
  tree.Write("one", "1");
  tree.Write("two", "22");
  tree.Write("three", "333");
  FaultHooks hooks;
  std::atomic<int> opened{0};
  platform::SetFileFaultHook([&](const std::string&) {
    ++opened;
    return int64_t{-1};
  });
  SearchResult r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records.size(), 3u);
  EXPECT_EQ(opened.load(), 0);
  EXPECT_TRUE(r.compared.empty());
}

TEST(Search, UnreadableAndShortenedFilesAreInNoGroup) {
  TempTree tree;
  for (const char* name : {"a", "b", "locked", "short", "c"}) tree.Write(name, std::string(300000, 'q'));
  tree.Write("e1", "");
  tree.Write("e-locked", "");
  FaultHooks hooks;
  platform::SetFileFaultHook([](const std::string& p) -> int64_t {
    if (p.ends_with("locked")) return -2;
    if (p.ends_with("short")) return 250000;
    return -1;
  });
  SearchResult r = Search({tree.Root()}, "");
  for (const auto& rec : r.records) {
    const bool grouped = rec.path.ends_with("/a") || rec.path.ends_with("/b") || rec.path.ends_with("/c");
    EXPECT_EQ(rec.group != 0, grouped) << rec.path;
  }
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
}

TEST(Search, FilesThatVanishedSinceTheScanAreInNoGroup) {
  TempTree tree;
  tree.Write("a", "same");
  tree.Write("b", "same");
  tree.Write("c", "same");
  FaultHooks hooks;
  // The first open of "b" happens after the scan: remove the file then.
  const std::string b = tree.Path("b");
  platform::SetFileFaultHook([b](const std::string& p) -> int64_t {
    if (p == b) unlink(b.c_str());
    return -1;
  });
  SearchResult r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].group, 1);
  EXPECT_EQ(r.records[1].group, 0);
  EXPECT_EQ(r.records[2].group, 1);
}

TEST(Search, LargeFilesAreComparedOverTheirWholeLength) {
  TempTree tree;
  // Several ranges per file: a difference in the last byte of the last one.
  const size_t size = (40u << 20) + 3;
  std::string content(size, '\0');
  std::mt19937 gen(3);
  for (size_t i = 0; i < size; i += 4096) content[i] = static_cast<char>(gen());
  tree.Write("big1", content);
  tree.Write("big2", content);
  std::string last = content;
  last.back() ^= 1;
  tree.Write("big3", last);
  std::string middle = content;
  middle[size / 2] ^= 1;
  tree.Write("big4", middle);
  tree.Write("big5", middle);
  SearchResult r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), 5u);
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  EXPECT_EQ(r.records[0].group, 1);
  EXPECT_EQ(r.records[0].crc, CrcOf(content));
  EXPECT_EQ(r.records[2].group, 0);
  EXPECT_EQ(r.records[3].group, 2);
  EXPECT_EQ(r.records[3].crc, CrcOf(middle));
  EXPECT_GE(r.progress.bytes_compared, 4 * uint64_t{size});
}

TEST(Search, EachFileIsReadOnlyUntilItIsKnownToDiffer) {
  TempTree tree;
  const size_t size = 1 << 20;
  std::string content(size, 'c');
  for (int i = 0; i < 30; ++i) {
    content[0] = static_cast<char>('A' + i);  // differs from the others at once
    tree.Write("differ" + std::to_string(i), content);
  }
  content[0] = 'z';
  tree.Write("same1", content);
  tree.Write("same2", content);
  content[size - 1] = 'y';
  tree.Write("late", content);  // differs from the pair only in its last byte
  SearchResult r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  // The 30 are read up to their first chunk; the three others whole, once.
  EXPECT_GE(r.progress.bytes_compared, 3 * uint64_t{size});
  EXPECT_LE(r.progress.bytes_compared, 3 * uint64_t{size} + 30 * 256 * 1024);
}

TEST(Search, ARunOfManyFilesIsGroupedAsThePairwiseSearchGroupsIt) {
  TempTree tree;
  std::mt19937 gen(11);
  for (int i = 0; i < 400; ++i) {
    std::string content(9000, static_cast<char>('a' + i % 7));
    const unsigned twin = gen() % 150;  // many files share a content
    content[gen() % 3 == 0 ? 8999 : 4500] = static_cast<char>(twin);
    content[0] = static_cast<char>(twin >> 4);
    tree.Write("d" + std::to_string(i % 9) + "/f" + std::to_string(i), content);
  }
  SearchResult r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
}

// Many ties: equal sizes with differences at the start, the middle and the
// last byte, several groups per size, empty files, names equal but for case,
// chunk-sized files, unreadable ones; the engine must leave what the
// pairwise search leaves.
TEST(Search, MatchesThePairwiseSearchOnGeneratedTrees) {
  const char* names[] = {"a.txt", "A.TXT", "b.dat", "B.dat", "Ärger", "ärger", "z", "x\xff",
                         "locked", "short"};
  const size_t sizes[] = {0, 1, 2, 100, 4096, 199999, 200000, 200001, 1000003};
  FaultHooks hooks;
  platform::SetFileFaultHook([](const std::string& p) -> int64_t {
    if (p.ends_with("/locked")) return -2;
    if (p.ends_with("/short")) return 1;
    return -1;
  });
  for (unsigned seed = 1; seed <= 4; ++seed) {
    TempTree tree;
    std::mt19937 gen(seed);
    std::vector<std::string> folders = {""};
    for (int i = 0; i < 12; ++i)
      folders.push_back(folders[gen() % folders.size()] + "d" + std::to_string(i) + "/");
    for (int i = 0; i < 160; ++i) {
      const size_t size = sizes[gen() % std::size(sizes)];
      std::string content(size, '\0');
      const unsigned family = gen() % 3;
      for (size_t k = 0; k < size; ++k) content[k] = static_cast<char>((k * 31 + family * 7) & 0xFF);
      if (size > 0) {
        switch (gen() % 4) {
          case 0: content[0] ^= 1; break;
          case 1: content[size / 2] ^= 2; break;
          case 2: content[size - 1] ^= 4; break;
          default: break;
        }
      }
      const std::string folder = folders[gen() % folders.size()];
      const std::string name = names[gen() % std::size(names)];
      if (std::filesystem::exists(tree.Path(folder + name))) continue;
      tree.Write(folder + name, content);
    }
    SearchResult r = Search({tree.Root()}, "");
    const auto expected = Reference({tree.Root()}, "");
    ASSERT_EQ(r.records.size(), expected.size()) << "seed " << seed;
    EXPECT_EQ(r.records, expected) << "seed " << seed;
    int32_t groups = 0;
    for (const auto& rec : expected) groups = std::max(groups, rec.group);
    EXPECT_GT(groups, 5) << "seed " << seed;  // the tree has ties worth checking
  }
}

// ------------------------------------------------------------ stopping

TEST(Search, StopBeforeTheStartTakesNothing) {
  TempTree tree;
  tree.Write("a", "x");
  tree.Write("b", "x");
  SearchResult r = Search({tree.Root()}, "", true);
  EXPECT_TRUE(r.aborted);
  EXPECT_TRUE(r.records.empty());
}

TEST(Search, StopDuringTheScanKeepsWhatWasFoundAndSkipsTheGrouping) {
  TempTree tree;
  for (int i = 0; i < 5; ++i) tree.Write("f" + std::to_string(i), "same");
  for (int i = 0; i < 5; ++i) tree.Write("d" + std::to_string(i) + "/f", "same");
  platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  search.Folders = {tree.Root()};
  FaultHooks hooks;
  // The stop arrives while the place is listed: the listing ends after the
  // entry it is on, and no subfolder is entered.
  platform::SetFolderFaultHook([&](const std::string& p) {
    if (p == tree.Root()) search.Terminate();
    return false;
  });
  search.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return search.Finished(); }, 60000));
  EXPECT_TRUE(search.Aborted);
  auto files = search.Files.LockList();
  EXPECT_LE(files->size(), 1u);
  for (const auto& item : *files) {
    EXPECT_EQ(item->Folder, tree.Root());
    EXPECT_EQ(item->GroupId, 0);
  }
}

TEST(Search, StopDuringTheComparisonKeepsTheGroupsFoundBefore) {
  TempTree tree;
  tree.Write("a1", "1");
  tree.Write("a2", "1");
  tree.Write("b1", std::string(500000, 'b'));
  tree.Write("b2", std::string(500000, 'b'));
  platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  search.Folders = {tree.Root()};
  FaultHooks hooks;
  platform::SetFileFaultHook([&](const std::string& p) -> int64_t {
    if (p.ends_with("/b1")) search.Terminate();
    return -1;
  });
  search.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return search.Finished(); }, 60000));
  EXPECT_TRUE(search.Aborted);
  auto files = search.Files.LockList();
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ((*files)[2]->GroupId, 0);
  EXPECT_EQ((*files)[3]->GroupId, 0);
}

TEST(Search, AHeldSearchWaitsAtItsNextCheckPoint) {
  TempTree tree;
  for (int i = 0; i < 10; ++i) tree.Write("d" + std::to_string(i) + "/f", "same");
  platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  search.Folders = {tree.Root()};
  search.Hold();
  search.Resume();
  EXPECT_FALSE(dispatcher.RunUntil([&] { return search.Finished(); }, 200));
  search.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return search.Finished(); }, 60000));
  EXPECT_FALSE(search.Aborted);
  EXPECT_EQ(search.Files.LockList()->size(), 10u);
}

// ------------------------------------------------------------ changes and races

TEST(Search, WhatCannotBeListedOrReadIsNamedWithItsReason) {
  TempTree tree;
  tree.Write("file.txt", "x");
  tree.Write("ok/a", "same");
  tree.Write("ok/b", "same");
  tree.Write("ok/locked/c", "same");
  tree.Write("ok/refused", "same");
  FaultHooks hooks;
  platform::SetFolderFaultHook([](const std::string& p) { return p.ends_with("/locked/"); });
  platform::SetFileFaultHook([](const std::string& p) -> int64_t {
    return p.ends_with("/refused") ? -2 : -1;
  });
  SearchResult r = Search({tree.Path("missing"), tree.Path("file.txt"), tree.Path("ok")}, "");
  std::map<std::string, int> failures;
  for (const SearchFailure& f : r.unreadable) failures[f.path] = f.error;
  EXPECT_EQ(failures, (std::map<std::string, int>{{tree.Path("missing/"), ENOENT},
                                                  {tree.Path("file.txt/"), ENOTDIR},
                                                  {tree.Path("ok/locked/"), EACCES},
                                                  {tree.Path("ok/refused"), EACCES}}));
  EXPECT_EQ(r.records.size(), 3u);
}

TEST(Search, AFileChangedAfterTheListingIsInNoGroup) {
  // Each change happens when the file is first opened for the comparison,
  // after the listing: the bytes it then holds may even equal its twin's.
  const std::string content(300000, 'k');
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const std::string& content);
  };
  const Case cases[] = {
      {"grown by 8 bytes",
       [](const std::string& path, const std::string&) {
         const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
         EXPECT_EQ(write(fd, "appended", 8), 8);
         close(fd);
       }},
      {"rewritten in place with its modification time set back",
       [](const std::string& path, const std::string& bytes) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         const int fd = open(path.c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(fd, bytes.data(), 1, 0), 1);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         EXPECT_EQ(futimens(fd, times), 0);
         close(fd);
       }},
      {"replaced by a new file of the same size and time",
       [](const std::string& path, const std::string& bytes) {
         struct stat before;
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         const std::string fresh = path + ".new";
         const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT, 0644);
         EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         EXPECT_EQ(futimens(fd, times), 0);
         close(fd);
         EXPECT_EQ(rename(fresh.c_str(), path.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.Write("a", content);
    const std::string b = tree.Write("b", content);
    tree.Write("c", content);
    FaultHooks hooks;
    std::atomic<bool> changed{false};
    platform::SetFileFaultHook([&](const std::string& p) -> int64_t {
      if (p == b && !changed.exchange(true)) c.change(b, content);
      return -1;
    });
    SearchResult r = Search({tree.Root()}, "");
    ASSERT_TRUE(changed) << c.what;
    ASSERT_EQ(r.records.size(), 3u) << c.what;
    EXPECT_EQ(r.records[0].group, 1) << c.what;
    EXPECT_EQ(r.records[1].group, 0) << c.what;
    EXPECT_EQ(r.records[2].group, 1) << c.what;
    EXPECT_TRUE(r.unreadable.empty()) << c.what;
  }
}

TEST(Search, FilesListedAsEmptyAreReadForWhatTheyHold) {
  // Files under /proc list as empty but hold data: not copies of each other.
  SearchResult proc = Search({"/proc/self/"}, "status;cmdline;environ;stat;statm");
  ASSERT_GE(proc.records.size(), 5u);
  for (const auto& rec : proc.records) EXPECT_EQ(rec.group, 0) << rec.path;
  // Empty files that are empty still form one group.
  TempTree tree;
  tree.Write("e1", "");
  tree.Write("e2", "");
  SearchResult empty = Search({tree.Root()}, "");
  ASSERT_EQ(empty.records.size(), 2u);
  EXPECT_EQ(empty.records[0].group, 1);
  EXPECT_EQ(empty.records[1].group, 1);
}

TEST(Search, AFileBoundAtASecondPathIsTakenOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  TempTree tree;
  const std::string file = tree.Write("one/only-copy", "precious");
  const std::string other = tree.Write("two/mount-point", "");
  if (mount(file.c_str(), other.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  SearchResult r = Search({tree.Root()}, "");
  umount(other.c_str());
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].path, file);
  EXPECT_EQ(r.records[0].group, 0);
}

// Swaps two entries of a folder, again and again, until told to stop.
class Swapper {
 public:
  Swapper(const std::string& a, const std::string& b)
      : thread_([this, a, b] {
          while (!stop_.load()) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }) {}
  ~Swapper() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Search, AFolderSwappedForALinkDoesNotLeadOutOfThePlaces) {
  TempTree tree;
  std::set<std::pair<uint64_t, uint64_t>> outside;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "f" + std::to_string(i);
    tree.Write("place/b/" + name, "copy " + name);
    tree.Write("place/twin/" + name, "copy " + name);
    const platform::FileIdentity id = testing::IdentityOfPath(tree.Write("victim/" + name, "copy " + name));
    outside.insert({id.device, id.inode});
  }
  ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("place/blink").c_str()), 0);
  Swapper swapper(tree.Path("place/b"), tree.Path("place/blink"));
  for (int round = 0; round < 200; ++round) {
    SearchResult r = Search({tree.Path("place")}, "");
    for (size_t i = 0; i < r.records.size(); ++i)
      ASSERT_EQ(outside.count({r.identities[i].device, r.identities[i].inode}), 0u)
          << "round " << round << ": " << r.records[i].path;
  }
}

TEST(Search, AFileSwappedForALinkIsNotReadThroughIt) {
  TempTree tree;
  const std::string content(100000, 'x');
  std::string other = content;
  other.back() = 'y';
  tree.Write("place/x", content);
  tree.Write("place/y", other);
  tree.Write("outside/copy-of-x", content);
  ASSERT_EQ(symlink(tree.Path("outside/copy-of-x").c_str(), tree.Path("place/ylink").c_str()), 0);
  Swapper swapper(tree.Path("place/y"), tree.Path("place/ylink"));
  for (int round = 0; round < 300; ++round) {
    SearchResult r = Search({tree.Path("place")}, "");
    for (const auto& rec : r.records) ASSERT_EQ(rec.group, 0) << "round " << round << ": " << rec.path;
  }
}

TEST(Search, FoldersDeeperThanPathMaxAreSearched) {
  TempTree tree;
  // Made from descriptors: the paths are too long for the system's path calls.
  const std::string name(200, 'd');
  platform::UniqueFd folder(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY));
  std::string deep = tree.Root();
  while (deep.size() < 2 * PATH_MAX) {
    ASSERT_EQ(mkdirat(folder.Get(), name.c_str(), 0755), 0);
    folder.Reset(openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.IsOpen());
    deep += name + "/";
  }
  for (const char* file : {"one", "two"}) {
    const int fd = openat(folder.Get(), file, O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "deep copy", 9), 9);
    close(fd);
  }
  SearchResult r = Search({tree.Root()}, "");
  EXPECT_EQ(Paths(r.records), (std::vector<std::string>{deep + "one", deep + "two"}));
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, 1);
  EXPECT_TRUE(r.unreadable.empty());
  folder.Reset();
  // rm copes with paths longer than PATH_MAX; the tree's own clean-up does not.
  EXPECT_EQ(std::system(("rm -rf '" + tree.Root() + name + "'").c_str()), 0);
}

TEST(Search, TimesPastTheYear2262StayExact) {
  TempTree tree;
  const std::string a = tree.Write("a", "same");
  tree.Write("b", "same");
  constexpr int64_t kYear2440 = 14831769600;
  const struct timespec times[2] = {{kYear2440, 5}, {kYear2440, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  platform::QueueDispatcher dispatcher;
  TFindUtility search(dispatcher);
  search.Folders = {tree.Root()};
  search.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return search.Finished(); }, 60000));
  const TFileItem& item = *(*search.Files.LockList())[0];
  ASSERT_EQ(item.FileName, "a");
  EXPECT_EQ(item.Modified, (platform::StatTime{kYear2440, 123456789}));
  EXPECT_EQ(item.LastWriteTime.Ticks(), uint64_t(kYear2440 + 11644473600) * 10'000'000u + 1234567);
  EXPECT_EQ(item.GroupId, 1);
}

}  // namespace
}  // namespace parvello::engine
