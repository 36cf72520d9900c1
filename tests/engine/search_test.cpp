#include "engine/search.h"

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
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/crc32.h"
#include "engine/display_order.h"
#include "engine/name_order.h"
#include "engine/search_job.h"
#include "engine/size_order.h"
#include "engine/task_pool.h"
#include "platform/collation.h"
#include "platform/file_reader.h"
#include "platform/folder_listing.h"
#include "platform/local_time.h"
#include "platform/safe_open.h"
#include "tests/engine/reference_search.h"
#include "tests/support/temp_tree.h"

namespace parvello::engine {
namespace {

using testing::ReferenceRecord;
using testing::TempTree;

// What a search told and found, in the form the reference search gives.
struct Outcome {
  // In the order of result.files, so records[i], identities[i] and result.files[i] tell of the
  // same file.
  std::vector<ReferenceRecord> records;
  bool stopped = false;
  std::vector<std::string> scanned;  // folders entered, in no fixed order
  std::vector<std::pair<std::string, std::string>> compared;
  // Copied from the progress counters once the search has returned.
  uint64_t folders = 0, files = 0, bytes_compared = 0;
  std::vector<platform::FileIdentity> identities;  // per record
  std::vector<SearchFailure> unreadable;
  // Kept whole for what the records leave out, such as the display groups and the modification
  // times.
  SearchResult result;
};

// Records what the search tells, from any of its threads.
class RecordingProgress final : public SearchProgress {
 public:
  void EnteringFolder(const std::string& path) override {
    std::lock_guard lock(mutex);
    scanned.push_back(path);
  }
  // The indices are turned into paths during the call, so the entry keeps its meaning whatever
  // order result.files has later.
  void Comparing(const SearchResult& result, uint32_t a, uint32_t b) override {
    std::lock_guard lock(mutex);
    compared.emplace_back(result.FullPath(result.files[a]), result.FullPath(result.files[b]));
  }
  // Guards both vectors while the search runs. Search() reads them without it, which relies on no
  // call coming in after FindDuplicates has returned.
  std::mutex mutex;
  std::vector<std::string> scanned;
  std::vector<std::pair<std::string, std::string>> compared;
};

// The default stop flag is a temporary that lives until the calling expression ends, which covers
// the whole search. The progress object is a local too, so all that a test needs is copied out of
// it before returning.
Outcome Search(const std::vector<std::string>& places, const std::string& mask,
               const StopToken& stop = StopFlag()) {
  RecordingProgress progress;
  Outcome out;
  out.result = FindDuplicates(MakeSearchRequest(places, mask), progress, stop);
  out.stopped = out.result.stopped;
  out.scanned = progress.scanned;
  out.compared = progress.compared;
  out.folders = progress.folders;
  out.files = progress.files;
  out.bytes_compared = progress.bytes_compared;
  out.unreadable = out.result.unreadable;
  for (const FileRecord& file : out.result.files) {
    // A file in no group gets CRC 0 whatever its record holds, so a value left from a comparison
    // that found no twin cannot upset the equality with the reference.
    out.records.push_back(
        {out.result.FullPath(file), file.size, file.group, file.group ? file.crc : 0});
    out.identities.push_back(file.Identity());
  }
  return out;
}

// Walks the tree anew, so the tree must still be as the engine saw it. Tests in which a file
// changes during the search therefore state the expected groups themselves.
std::vector<ReferenceRecord> Reference(const std::vector<std::string>& places,
                                       const std::string& mask) {
  return testing::ReferenceSearch().Run(places, mask);
}

std::vector<std::string> Paths(const std::vector<ReferenceRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.path);
  return out;
}

// Gives the finished value, as the records hold it, while WithTheCrcOf works on the unfinished
// state that CrcUpdate returns.
uint32_t CrcOf(const std::string& s) { return CrcFinish(CrcUpdate(kCrcStart, s.data(), s.size())); }

// Clears the fault hooks a test set, also when it fails.
struct FaultHooks {
  // A failed ASSERT returns from the test at once. Without this the next test would run with a
  // hook whose captured locals are gone.
  ~FaultHooks() {
    platform::SetFileFaultHook(nullptr);
    platform::SetFolderFaultHook(nullptr);
  }
};

// ------------------------------------------------------------ orders

// A result whose files are `files` (name and size), in that (scan) order,
// each in a folder of its own numbered after its position.
SearchResult Files(const std::vector<std::pair<std::string, int64_t>>& files) {
  // For example {{"x", 20}, {"x", 5}} becomes /0/x and /1/x: the folder number keeps the scan
  // position readable after the files have been reordered.
  SearchResult result;
  for (const auto& [name, size] : files) {
    result.folders.push_back({"/" + std::to_string(result.folders.size()) + "/", {}});
    FileRecord& file = result.files.emplace_back();
    file.folder = static_cast<uint32_t>(result.folders.size() - 1);
    file.name = name;
    file.size = size;
    // Counts 1, 2, 3 and so on, so no two records pass for the same file.
    file.inode = result.files.size();
  }
  return result;
}

// Writes each file as path and size, such as "/1/x:5", so that a failed comparison shows both
// where the file stood at first and what it was sorted by.
std::vector<std::string> Order(const SearchResult& result) {
  std::vector<std::string> out;
  for (const FileRecord& f : result.files)
    out.push_back(result.FullPath(f) + ":" + std::to_string(f.size));
  return out;
}

TEST(SizeOrder, BySizeThenNameCaseIgnoredTheLaterOfEqualNamesFirst) {
  TaskPool pool(2);
  // The two largest sizes lie on either side of the 32-bit limit. Cut to 32 bits, 4294967296 would
  // be 0 and sort to the front instead of last.
  SearchResult sizes = Files(
      {{"x", 20}, {"x", 5}, {"x", 10}, {"x", 0}, {"x", 30}, {"x", 4294967296}, {"x", 4294967295}});
  OrderBySizeThenName(sizes, pool);
  EXPECT_EQ(Order(sizes),
            (std::vector<std::string>{"/3/x:0", "/1/x:5", "/2/x:10", "/0/x:20", "/4/x:30",
                                      "/6/x:4294967295", "/5/x:4294967296"}));
  // Both input orders are tried, so that a sort which merely left the files as they came would
  // fail one of them.
  for (bool b_first : {true, false}) {
    SearchResult names =
        Files({{b_first ? "b.txt" : "A.TXT", 7}, {b_first ? "A.TXT" : "b.txt", 7}});
    OrderBySizeThenName(names, pool);
    EXPECT_EQ(names.files[0].name, "A.TXT");
    EXPECT_EQ(names.files[1].name, "b.txt");
  }
  // With case ignored the two names are equal, so position decides: the file scanned second, in
  // folder /1/, has to come first.
  SearchResult equal = Files({{"a.txt", 7}, {"A.txt", 7}});
  OrderBySizeThenName(equal, pool);
  EXPECT_EQ(Order(equal), (std::vector<std::string>{"/1/A.txt:7", "/0/a.txt:7"}));
}

// The groups as the list shows them: each at the place of its member that
// comes first by name, its members by name, whether the grouped files have
// one size (in name order already) or several.
TEST(DisplayOrder, GroupsStandByTheirFirstMemberByName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> files;  // in size-then-name order
    // The group of the file at the same position, 0 for a file in none.
    std::vector<int32_t> groups;
    // One inner list for each group, in the order in which the groups are shown.
    std::vector<std::vector<std::string>> shown;
  };
  // In the second case group 1 holds m and z, group 2 holds a and b, and group 3 holds y and n.
  // Their first names are a for 2, m for 1 and n for 3, so they are shown as 2, 1, 3. Group 3 is
  // also turned round: y is the smaller file, but n comes first by name.
  const Case cases[] = {
      {"one size",
       {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}, {"e", 5}},
       {2, 1, 2, 0, 1},
       {{"a", "c"}, {"b", "e"}}},
      {"several sizes",
       {{"m", 3}, {"z", 3}, {"a", 5}, {"y", 5}, {"b", 9}, {"n", 9}},
       {1, 1, 2, 3, 2, 3},
       {{"a", "b"}, {"m", "z"}, {"n", "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SearchResult result = Files(c.files);
    for (size_t i = 0; i < c.groups.size(); ++i) result.files[i].group = c.groups[i];
    const DisplayGroups display = DisplayOrder(result);
    std::vector<std::vector<std::string>> shown;
    // Here g is a place in the display and not the group number in the records: in the first case
    // place 0 is taken by group 2.
    for (uint32_t g = 0; g < display.GroupCount(); ++g) {
      shown.emplace_back();
      for (uint32_t i : display.Of(g)) shown.back().push_back(result.files[i].name);
    }
    EXPECT_EQ(shown, c.shown);
  }
}

// A list large enough to be keyed and sorted in parts on a pool and merged
// (also each run of one size, from within the pool's tasks), with names that
// share long starts and differ only in case, against a sort by the collator
// itself: of ASCII names only (short keys where the locale allows), and
// with a few others among them (the collator's keys for all).
TEST(NameOrder, LargeListsOrderAsTheCollatorWithTheLaterFirst) {
  for (bool ascii : {true, false}) {
    SCOPED_TRACE(ascii ? "ASCII names" : "a few others");
    const char* starts[] = {"IMG_2024_holiday_",  "img_2024_holiday_", "DSC_", "",
                            "\xc3\xa9t\xc3\xa9_", "\xc3\x89T\xc3\x89_"};
    std::mt19937 gen(11);
    std::vector<std::pair<std::string, int64_t>> names;
    for (int i = 0; i < 200000; ++i)
      names.emplace_back(std::string(starts[ascii || i % 1000 != 999 ? gen() % 4 : 4 + gen() % 2]) +
                             std::to_string(gen() % 5000) + ".jpg",
                         gen() % 3);
    const SearchResult result = Files(names);
    platform::Collator collator;
    for (bool by_size : {false, true}) {
      std::vector<uint32_t> expected(names.size());
      for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
      std::sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        if (by_size && names[a].second != names[b].second) return names[a].second < names[b].second;
        if (const int c = collator.Compare(names[a].first, names[b].first)) return c < 0;
        return a > b;
      });
      std::vector<uint32_t> order;
      if (by_size) {
        SearchResult sorted = result;
        TaskPool pool(4);
        OrderBySizeThenName(sorted, pool);
        for (const FileRecord& f : sorted.files) order.push_back(f.folder);
      } else {
        std::vector<uint32_t> all(names.size());
        for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        TaskPool pool(4);
        order = NameOrder(result.files, all, &pool);
      }
      EXPECT_EQ(order, expected) << (by_size ? "by size" : "by name");
    }
  }
}

// Lists of up to four names are compared directly, longer ones by keys:
// both give the collator's order, the later of equal names first, for
// names equal but for case and for names that are no valid UTF-8.
TEST(NameOrder, ShortAndLongListsOrderAlike) {
  const std::vector<std::pair<std::string, int64_t>> names = {
      {"b.txt", 1}, {"x\xff", 1}, {"B.TXT", 1}, {"a", 1}, {"b.txt", 1}, {"\xfe", 1}, {"A", 1}};
  const SearchResult result = Files(names);
  platform::Collator collator;
  // Takes the first n names, so that the lengths 1 to 7 cross the change of method between 4 and
  // 5. With n = 5 the spellings of b.txt at 0, 2 and 4 must come out as 4, 2, 0.
  for (size_t n = 1; n <= names.size(); ++n) {
    std::vector<uint32_t> all(n);
    for (uint32_t i = 0; i < n; ++i) all[i] = i;
    std::vector<uint32_t> expected = all;
    std::sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
      if (const int c = collator.Compare(names[a].first, names[b].first)) return c < 0;
      return a > b;
    });
    EXPECT_EQ(NameOrder(result.files, all), expected) << n << " names";
  }
}

// ------------------------------------------------------------ the scan

// Folders of more files than the listing stores at once, listed side by
// side, so that their files reach the store in interleaved parts: equal
// names of equal size still stand in scan order (the later first), and
// the groups are those of the pairwise search.
TEST(Search, LargeFoldersListedTogetherKeepTheScanOrder) {
  TempTree tree;
  const std::string folders[] = {"a/", "b/", "c/", "d/", "e/", "a/sub/"};
  for (const std::string& folder : folders) {
    for (int i = 0; i < 2100; ++i) {
      std::string content(static_cast<size_t>(i) + 1, 'c');
      // File i has i + 1 bytes, so inside one folder no two sizes are equal. An even i has the
      // same content in all six folders and forms a group of six. An odd i starts with the
      // folder's letter, which only a/ and a/sub/ share, so those two form a pair and the other
      // four stay alone.
      if (i % 2) content[0] = folder[0];
      tree.Write(folder + "n" + std::to_string(i), content);
    }
  }
  Outcome r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), 6 * 2100u);
  // The comparison covers the order of the records too, which is where a mix-up of interleaved
  // parts would show.
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
}

TEST(Search, ListsDepthFirstTakingHiddenFilesAndFilteringOnlyFiles) {
  TempTree tree;
  tree.Write("place/a.gif", "1");
  tree.Write("place/.hidden.gif", "22");
  tree.Write("place/.hidden-folder/b.gif", "333");
  tree.Write("place/photos.jpg/c.gif", "4444");
  tree.Write("place/x.gif/photos.jpg", "55555");
  tree.Write("place/x.gif/d.GIF", "666666");
  const std::string place = tree.Path("place");  // no trailing '/'
  // The mask is put to files only, with case ignored: the folder photos.jpg is entered although it
  // does not match, the file photos.jpg inside x.gif is dropped, and d.GIF is taken.
  Outcome r = Search({place}, "*.gif");
  const std::vector<std::string> paths = Paths(r.records);
  const std::set<std::string> found(paths.begin(), paths.end());
  EXPECT_EQ(found, (std::set<std::string>{place + "/a.gif", place + "/.hidden.gif",
                                          place + "/.hidden-folder/b.gif",
                                          place + "/photos.jpg/c.gif", place + "/x.gif/d.GIF"}));
  EXPECT_EQ(r.records, Reference({place}, "*.gif"));
  EXPECT_FALSE(r.stopped);
  // The place itself, .hidden-folder, photos.jpg and x.gif.
  EXPECT_EQ(r.folders, 4u);
  // Counts the files that passed the mask. The sixth file, x.gif/photos.jpg, is left out.
  EXPECT_EQ(r.files, 5u);
  ASSERT_FALSE(r.scanned.empty());
}

TEST(Search, EmptyMaskTakesEveryFile) {
  TempTree tree;
  tree.Write("a", "1");
  tree.Write("b.txt", "1");
  tree.Write("sub/c.d.e", "");
  // A mask of nothing but separators and blanks holds no pattern and has to act like the empty
  // one, not like one that matches nothing.
  for (const char* mask : {"", " ; ;"}) EXPECT_EQ(Search({tree.Root()}, mask).records.size(), 3u);
}

TEST(Search, PlacesThatCannotBeListedArePassedOver) {
  TempTree tree;
  tree.Write("file.txt", "x");
  tree.Write("ok/a", "same");
  tree.Write("ok/b", "same");
  Outcome r = Search({tree.Path("missing"), tree.Path("file.txt"), tree.Path("ok")}, "");
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].group, 1);
  // A place counts as soon as the search turns to it, so the two that fail to list are counted
  // along with ok.
  EXPECT_EQ(r.folders, 3u);

  Outcome missing = Search({tree.Path("missing")}, "");
  EXPECT_TRUE(missing.records.empty());
  // The folder is reported before its listing is known to fail, with the closing '/' that the
  // given place lacked.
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
  // Returning true makes the listing of that folder fail. The path handed to the hook ends in '/'.
  // The folder deeper is not matched itself, but it can be found only through locked and so drops
  // out with it.
  platform::SetFolderFaultHook([](const std::string& p) { return p.ends_with("/locked/"); });
  Outcome r = Search({tree.Root()}, "");
  // All contents are three bytes long, so the name alone sets the order: w before z, although z
  // lies deeper in the tree.
  EXPECT_EQ(Paths(r.records),
            (std::vector<std::string>{tree.Path("a/w"), tree.Path("a/b/c/open/z")}));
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
  // This link points to the folder that holds it, so a search that followed links would go round
  // in it.
  ASSERT_EQ(symlink(tree.Path("real").c_str(), tree.Path("real/loop").c_str()), 0);
  ASSERT_EQ(symlink(tree.Path("nowhere").c_str(), tree.Path("dangling").c_str()), 0);
  Outcome r = Search({tree.Root()}, "");
  const std::vector<std::string> paths = Paths(r.records);
  const std::set<std::string> found(paths.begin(), paths.end());
  EXPECT_EQ(found, (std::set<std::string>{tree.Path("real/a.txt"), tree.Path("other/b.txt")}));
  // The two real files have 7 and 13 bytes, so a group could come only from one file being taken
  // twice through a link.
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, 0);
}

TEST(Search, SocketsFifosAndDevicesArePassedOver) {
  TempTree tree;
  tree.Write("a", "same");
  tree.Write("b", "same");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0644), 0);
  // Making a device node takes the CAP_MKNOD privilege on Linux, so the test has to run with it.
  ASSERT_EQ(mknod(tree.Path("null").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = tree.Path("sock");
  // sun_path is a short fixed array and strcpy does not check its length, so the path with its
  // closing zero must fit. A very long temporary folder would stop the test here.
  ASSERT_LT(socket_path.size(), sizeof(addr.sun_path));
  std::strcpy(addr.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  Outcome r = Search({tree.Root()}, "");
  close(s);
  EXPECT_EQ(Paths(r.records), (std::vector<std::string>{tree.Path("a"), tree.Path("b")}));
  EXPECT_EQ(r.records[0].group, 1);
}

TEST(Search, AFileReachedTwiceIsTakenOnceAtItsFirstPath) {
  TempTree tree;
  // Both contents have five bytes, so the files are compared with each other. If the linked file
  // were taken at both its paths, it would be grouped with itself.
  tree.Write("p/one/a", "alone");
  tree.Write("p/one/b", "other");
  tree.MakeFolder("p/two");
  ASSERT_EQ(link(tree.Path("p/one/a").c_str(), tree.Path("p/two/a-link").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::string> places;
    std::string first_path;  // of the linked file; "" when the listing order decides
  };
  // In the last case p/two is listed first and gives a-link. When p is listed afterwards, p/one/a
  // is the same file and is passed over. Where one listing meets both names, the order the system
  // returns decides, so no path is fixed.
  const Case cases[] = {
      {"hard link", {tree.Path("p")}, ""},
      {"same place twice", {tree.Path("p/one"), tree.Path("p/one/")}, tree.Path("p/one/a")},
      {"place inside an earlier one", {tree.Path("p"), tree.Path("p/one")}, ""},
      {"place holding an earlier one",
       {tree.Path("p/two"), tree.Path("p")},
       tree.Path("p/two/a-link")},
  };
  for (const Case& c : cases) {
    Outcome r = Search(c.places, "");
    ASSERT_EQ(r.records.size(), 2u) << c.what;
    for (const auto& rec : r.records) EXPECT_EQ(rec.group, 0) << c.what;
    const std::vector<std::string> paths = Paths(r.records);
    // The other file has a single path and must not be lost or doubled when its folder is reached
    // a second time.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), tree.Path("p/one/b")), 1) << c.what;
    if (!c.first_path.empty()) {
      EXPECT_EQ(std::count(paths.begin(), paths.end(), c.first_path), 1) << c.what;
    }
    EXPECT_EQ(r.records, Reference(c.places, "")) << c.what;
  }
}

TEST(Search, OddNamesAndDeepTreesAreWhole) {
  TempTree tree;
  // Among these are bytes that are not valid UTF-8 and a character cut off in the middle. A path
  // that was converted or cleaned on the way would no longer open the file or equal the reference.
  const std::vector<std::string> names = {"bad\xff\xfe", "line\nend",       "-leading-dash",
                                          "--",          "tab\tand space ", "\xc3\xa9t\xc3\xa9",
                                          "\xe2\x82"};
  for (const auto& n : names) tree.Write("odd/" + n, "same content");
  std::string deep = "deep";
  for (int i = 0; i < 200; ++i) deep += "/d";
  tree.Write(deep + "/bottom", "same content");
  Outcome r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), names.size() + 1);
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, 1) << rec.path;
  EXPECT_EQ(r.records[0].crc, CrcOf("same content"));
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  // The root, odd, deep and the 200 folders named d below it.
  EXPECT_EQ(r.folders, 203u);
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
  // Groups are numbered by rising size, then by the first member in name order. Size 0 gives group
  // 1, and the four files of 4 bytes give 2 for A and C and 3 for B and D. The single file of 7
  // bytes takes no number, so the files of 10 bytes get 4.
  Outcome r = Search({tree.Root()}, "");
  std::map<std::string, std::pair<int32_t, uint32_t>> by_name;
  // Root() ends in '/', so cutting its length off the path leaves the bare name.
  for (const auto& rec : r.records)
    by_name[rec.path.substr(tree.Root().size())] = {rec.group, rec.crc};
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
  // Called when a file is about to be opened, possibly on several threads, hence the atomic
  // counter. The sizes 1, 2 and 3 each occur once, so nothing can be a duplicate and the counter
  // must stay at 0.
  platform::SetFileFaultHook([&](const std::string&) {
    ++opened;
    return int64_t{-1};
  });
  Outcome r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records.size(), 3u);
  EXPECT_EQ(opened.load(), 0);
  EXPECT_TRUE(r.compared.empty());
}

TEST(Search, UnreadableAndShortenedFilesAreInNoGroup) {
  TempTree tree;
  for (const char* name : {"a", "b", "locked", "short", "c"})
    tree.Write(name, std::string(300000, 'q'));
  // The name e-locked ends in "locked" too, so its open is refused and e1 is left without a
  // partner. Empty files must thus be opened before they count as equal, not be grouped on their
  // listed size.
  tree.Write("e1", "");
  tree.Write("e-locked", "");
  FaultHooks hooks;
  // Returning -1 leaves the file as it is, -2 refuses it, and a count ends it after that many
  // bytes, here short of its listed 300000.
  platform::SetFileFaultHook([](const std::string& p) -> int64_t {
    if (p.ends_with("locked")) return -2;
    if (p.ends_with("short")) return 250000;
    return -1;
  });
  Outcome r = Search({tree.Root()}, "");
  for (const auto& rec : r.records) {
    const bool grouped =
        rec.path.ends_with("/a") || rec.path.ends_with("/b") || rec.path.ends_with("/c");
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
    // A further open of b finds nothing left to remove. unlink then fails and its result is
    // ignored.
    if (p == b) unlink(b.c_str());
    return -1;
  });
  Outcome r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].group, 1);
  // The vanished file keeps the record the scan made of it and is only left out of the group,
  // which a and c still form.
  EXPECT_EQ(r.records[1].group, 0);
  EXPECT_EQ(r.records[2].group, 1);
}

TEST(Search, LargeFilesAreComparedOverTheirWholeLength) {
  TempTree tree;
  // Several ranges per file: a difference in the last byte of the last one.
  const size_t size = (40u << 20) + 3;
  // Zeros with one random byte in each 4096, so that a range read from the wrong offset would not
  // pass for the right one.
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
  Outcome r = Search({tree.Root()}, "");
  ASSERT_EQ(r.records.size(), 5u);
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  // With equal sizes the records stand by name, so 0 to 4 are big1 to big5. big3 differs from the
  // first pair only in its last byte and stays alone, while big4 and big5 share the changed middle
  // byte.
  EXPECT_EQ(r.records[0].group, 1);
  EXPECT_EQ(r.records[0].crc, CrcOf(content));
  EXPECT_EQ(r.records[2].group, 0);
  EXPECT_EQ(r.records[3].group, 2);
  EXPECT_EQ(r.records[3].crc, CrcOf(middle));
  // The four grouped files can be called equal only after being read to their end, so at least
  // their bytes must be counted.
  EXPECT_GE(r.bytes_compared, 4 * uint64_t{size});
}

TEST(Search, EachFileIsReadOnlyUntilItIsKnownToDiffer) {
  TempTree tree;
  const size_t size = 1 << 20;
  std::string content(size, 'c');
  for (int i = 0; i < 30; ++i) {
    // The first bytes run from 'A' to 'A' + 29, which stops short of 'z', so none of the 30
    // matches another or the three files written below.
    content[0] = static_cast<char>('A' + i);  // differs from the others at once
    tree.Write("differ" + std::to_string(i), content);
  }
  content[0] = 'z';
  tree.Write("same1", content);
  tree.Write("same2", content);
  content[size - 1] = 'y';
  tree.Write("late", content);  // differs from the pair only in its last byte
  Outcome r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  // The 30 are read up to their first chunk; the three others whole, once.
  EXPECT_GE(r.bytes_compared, 3 * uint64_t{size});
  // That is 3 MiB plus 30 times 256 KiB, or 10.5 MiB, where reading all 33 files whole would take
  // 33 MiB.
  EXPECT_LE(r.bytes_compared, 3 * uint64_t{size} + 30 * 256 * 1024);
}

TEST(Search, ARunOfManyFilesIsGroupedAsThePairwiseSearchGroupsIt) {
  TempTree tree;
  std::mt19937 gen(11);
  for (int i = 0; i < 400; ++i) {
    std::string content(9000, static_cast<char>('a' + i % 7));
    // The value is written once deep in the file and once, shifted right by 4, at its start.
    // Values 32 to 47 all give a first byte of 2, so files with the same filler may start alike
    // and differ only at offset 4500 or 8999.
    const unsigned twin = gen() % 150;  // many files share a content
    content[gen() % 3 == 0 ? 8999 : 4500] = static_cast<char>(twin);
    content[0] = static_cast<char>(twin >> 4);
    tree.Write("d" + std::to_string(i % 9) + "/f" + std::to_string(i), content);
  }
  Outcome r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
}

// More files of one size than are kept open, equal over their first
// kilobytes and differing at scattered offsets past them, some sharing a
// content: read as streams, grouped as the pairwise search groups them.
TEST(Search, ALargeClassDifferingAtScatteredOffsetsIsGroupedAsThePairwiseSearch) {
  TempTree tree;
  std::mt19937 gen(5);
  const size_t size = (1u << 20) + 777;  // two stream blocks, the second short
  const std::string base = [&] {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
  }();
  for (int i = 0; i < 80; ++i) {
    std::string content = base;
    const unsigned variant = gen() % 30;  // about three files per content
    // The offset is 8192 or more, so the first 8 KiB are alike in all 80 files: variant 0 changes
    // byte 8192 and variant 1 byte 8192 + 104729 = 112921. The value XORed in runs from 1 to 30
    // and is thus never 0, which would leave the base unchanged.
    content[8192 + (variant * 104729) % (size - 8192)] ^= static_cast<char>(1 + variant % 255);
    tree.Write("v" + std::to_string(i % 4) + "/f" + std::to_string(i), content);
  }
  Outcome r = Search({tree.Root()}, "");
  EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
  // Makes sure that the tree really held copies, since an equality between two results without
  // groups would show little.
  EXPECT_GT(r.result.display.GroupCount(), 10u);
}

// `other` with its last four bytes set so that its CRC-32 is that of `like`.
// (Four bytes folded into the CRC state are as four zero bytes folded into
// the state XORed with them, so the state before them can be worked back.)
std::string WithTheCrcOf(const std::string& like, std::string other) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  uint32_t state = engine::CrcUpdate(engine::kCrcStart, like.data(), like.size());
  // Undoes four zero bytes. A step forward leaves the top byte of table[j] as the top byte of the
  // new state, and no two entries share a top byte, so j is found without doubt and is the low
  // byte of the state before. For instance 0x77073096 is table[1] and goes back to state 1.
  for (int step = 0; step < 4; ++step) {
    const uint32_t j = static_cast<uint32_t>(
        std::find_if(table, table + 256, [&](uint32_t t) { return t >> 24 == state >> 24; }) -
        table);
    state = ((state ^ table[j]) << 8) | j;
  }
  // The result keeps the length of other, which must hold at least four bytes or this subtraction
  // wraps round.
  const size_t head = other.size() - 4;
  // state was the value needed before four zero bytes. XORed with the state that the head of other
  // really leaves, it gives the four bytes to write, lowest first, since the CRC takes each byte
  // into its low end.
  state ^= engine::CrcUpdate(engine::kCrcStart, other.data(), head);
  for (int b = 0; b < 4; ++b) other[head + b] = static_cast<char>(state >> (8 * b));
  return other;
}

// More small files of one size than are kept open, read whole as streams:
// two contents of one CRC-32 stay apart, and copies far apart in the list
// (read long after their twin's content made room for others) are grouped.
TEST(Search, LargeClassesOfSmallFilesAreGroupedByTheirBytes) {
  struct Case {
    const char* what;
    size_t size;
    int files;
    std::function<std::string(int i)> content;
  };
  const std::string a(300, 'a');
  const std::string b = WithTheCrcOf(a, std::string(300, 'b'));
  // Compares unfinished states. Over equal lengths equal states also finish as equal CRCs, so only
  // the bytes can tell a from b.
  ASSERT_EQ(engine::CrcUpdate(engine::kCrcStart, a.data(), 300),
            engine::CrcUpdate(engine::kCrcStart, b.data(), 300));
  // Equal over their first kilobytes, so that all are read whole.
  const size_t large = (1u << 20) - 1;
  // Variant n changes one byte n * 4099 places before the last: the last byte for 0, the one 4099
  // before it for 1. Up to n = 39 the distance stays below 500000, so no two variants share a
  // place, and no value equals the filler 'v'.
  auto variant = [&](int n) {
    std::string bytes(large, 'v');
    bytes[large - 1 - static_cast<size_t>(n) * 4099 % 500000] = static_cast<char>(n);
    return bytes;
  };
  // In the first case odd files hold a and even ones b, 30 of each. In the second, file 40 repeats
  // file 0 and file 59 repeats file 19, so twins stand 40 files apart and files 20 to 39 have
  // none.
  const Case cases[] = {
      {"two contents of one CRC", 300, 60, [&](int i) { return i % 2 ? a : b; }},
      {"copies far apart", large, 60, [&](int i) { return variant(i < 40 ? i : i - 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    for (int i = 0; i < c.files; ++i) {
      const std::string content = c.content(i);
      ASSERT_EQ(content.size(), c.size);
      // Adding 100000 gives all numbers six digits, so that the order by name is the order of i.
      // Otherwise f10 would sort before f2 and the twins would not be the planned distance apart.
      tree.Write("d" + std::to_string(i % 10) + "/f" + std::to_string(100000 + i), content);
    }
    Outcome r = Search({tree.Root()}, "");
    EXPECT_EQ(r.records, Reference({tree.Root()}, ""));
    // Grouping by CRC alone would merge the first case into one group.
    EXPECT_GE(r.result.display.GroupCount(), 2u);
  }
}

TEST(Search, AFileOfALargeClassChangedWhileItIsStreamedIsInNoGroup) {
  TempTree tree;
  const std::string content(2u << 20, 's');
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(tree.Write("f" + std::to_string(i), content));
  const std::string changed = paths[7];
  FaultHooks hooks;
  std::atomic<int> opens{0};
  // Past its first rounds it is rewritten with the same bytes at each open:
  // only its times tell.
  platform::SetFileFaultHook([&](const std::string& p) -> int64_t {
    // fetch_add returns the count before it, so opens 0 and 1 pass untouched and the third is the
    // first to rewrite. It runs only for the chosen path, so opens of the other 39 files do not
    // count.
    if (p == changed && opens.fetch_add(1) >= 2) {
      const int fd = open(changed.c_str(), O_WRONLY);
      EXPECT_EQ(pwrite(fd, "s", 1, 0), 1);
      close(fd);
    }
    return -1;
  });
  Outcome r = Search({tree.Root()}, "");
  // Shows that the rewrite did happen. If the file were opened only twice, the checks below would
  // say nothing about a change during streaming.
  ASSERT_GT(opens.load(), 2);
  // All 40 files hold the same bytes, so the changed one must be the only file without a group.
  for (size_t i = 0; i < r.records.size(); ++i)
    EXPECT_EQ(r.records[i].group != 0, r.records[i].path != changed) << r.records[i].path;
}

// Many ties: equal sizes with differences at the start, the middle and the
// last byte, several groups per size, empty files, names equal but for case,
// chunk-sized files, unreadable ones; the engine must leave what the
// pairwise search leaves.
TEST(Search, MatchesThePairwiseSearchOnGeneratedTrees) {
  const char* names[] = {"a.txt", "A.TXT", "b.dat", "B.dat",  "Ärger",
                         "ärger", "z",     "x\xff", "locked", "short"};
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
    // Hangs each new folder under one picked at random from those made so far, the root included,
    // which gives 13 folders of varying depth.
    for (int i = 0; i < 12; ++i)
      folders.push_back(folders[gen() % folders.size()] + "d" + std::to_string(i) + "/");
    for (int i = 0; i < 160; ++i) {
      const size_t size = sizes[gen() % std::size(sizes)];
      std::string content(size, '\0');
      // Three families and four endings of the switch below make at most 12 contents for a size,
      // while the 160 draws bring some 17 files to each of the nine sizes. Copies are thus certain
      // to be common, next to near copies that differ in one bit.
      const unsigned family = gen() % 3;
      for (size_t k = 0; k < size; ++k)
        content[k] = static_cast<char>((k * 31 + family * 7) & 0xFF);
      if (size > 0) {
        switch (gen() % 4) {
          case 0:
            content[0] ^= 1;
            break;
          case 1:
            content[size / 2] ^= 2;
            break;
          case 2:
            content[size - 1] ^= 4;
            break;
          default:
            break;
        }
      }
      const std::string folder = folders[gen() % folders.size()];
      const std::string name = names[gen() % std::size(names)];
      // A name drawn twice in one folder is skipped, so the tree may hold fewer than 160 files and
      // its count is checked against the reference.
      if (std::filesystem::exists(tree.Path(folder + name))) continue;
      tree.Write(folder + name, content);
    }
    Outcome r = Search({tree.Root()}, "");
    const auto expected = Reference({tree.Root()}, "");
    ASSERT_EQ(r.records.size(), expected.size()) << "seed " << seed;
    EXPECT_EQ(r.records, expected) << "seed " << seed;
    // Groups are numbered from 1 without gaps, so the highest number is also their count.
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
  StopFlag stop;
  stop.RequestStop();
  Outcome r = Search({tree.Root()}, "", stop);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(r.records.empty());
}

TEST(Search, StopDuringTheScanKeepsWhatWasFoundAndSkipsTheGrouping) {
  TempTree tree;
  for (int i = 0; i < 5; ++i) tree.Write("f" + std::to_string(i), "same");
  for (int i = 0; i < 5; ++i) tree.Write("d" + std::to_string(i) + "/f", "same");
  StopFlag stop;
  FaultHooks hooks;
  // The stop arrives while the place is listed: the listing ends after the
  // entry it is on, and no subfolder is entered.
  platform::SetFolderFaultHook([&](const std::string& p) {
    // Returning false lets the listing go on, so the stop request is the only thing the hook
    // changes. Root() ends in '/', as the hook's path does.
    if (p == tree.Root()) stop.RequestStop();
    return false;
  });
  Outcome r = Search({tree.Root()}, "", stop);
  EXPECT_TRUE(r.stopped);
  EXPECT_LE(r.records.size(), 1u);
  for (const auto& rec : r.records) {
    // Cutting the path after its last '/' must leave the root: a record out of one of the d
    // folders would mean that a subfolder was entered after the stop.
    EXPECT_EQ(rec.path.substr(0, rec.path.rfind('/') + 1), tree.Root());
    EXPECT_EQ(rec.group, 0);
  }
  EXPECT_EQ(r.result.display.GroupCount(), 0u);
}

TEST(Search, StopDuringTheComparisonKeepsTheGroupsFoundBefore) {
  TempTree tree;
  tree.Write("a1", "1");
  tree.Write("a2", "1");
  tree.Write("b1", std::string(500000, 'b'));
  tree.Write("b2", std::string(500000, 'b'));
  StopFlag stop;
  FaultHooks hooks;
  platform::SetFileFaultHook([&](const std::string& p) -> int64_t {
    // b1 is opened when the files of 500000 bytes are looked into, so the stop comes while that
    // class is unfinished. Its two files sort behind those of one byte and are records 2 and 3,
    // and neither may carry a group that was not fully checked.
    if (p.ends_with("/b1")) stop.RequestStop();
    return -1;
  });
  Outcome r = Search({tree.Root()}, "", stop);
  EXPECT_TRUE(r.stopped);
  ASSERT_EQ(r.records.size(), 4u);
  EXPECT_EQ(r.records[2].group, 0);
  EXPECT_EQ(r.records[3].group, 0);
}

// The window's search: a thread that runs the search and hands its result over.
TEST(SearchJob, RunsTheSearchAndHandsOverItsResult) {
  TempTree tree;
  for (int i = 0; i < 10; ++i) tree.Write("d" + std::to_string(i) + "/f", "same");
  platform::QueueDispatcher dispatcher;
  SearchJob job(dispatcher, MakeSearchRequest({tree.Root()}, ""));
  std::vector<std::string> folders;
  // This and OnTerminate write to plain locals without a lock, which relies on the dispatcher
  // running them on this thread, inside RunUntil.
  job.OnScanFolder = [&](const std::string& folder) { folders.push_back(folder); };
  bool terminated = false;
  job.OnTerminate = [&] { terminated = true; };
  // The job does not start by itself, and Hold asks for one Resume more. The first Resume
  // therefore leaves it waiting, and the second sets it going.
  job.Hold();
  job.Resume();
  EXPECT_FALSE(dispatcher.RunUntil([&] { return job.Finished(); }, 200)) << "held";
  job.Resume();
  ASSERT_TRUE(dispatcher.RunUntil([&] { return job.Finished(); }, 60000));
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(job.Result().stopped);
  EXPECT_EQ(job.Result().files.size(), 10u);
  EXPECT_EQ(job.Result().display.GroupCount(), 1u);
  // Coalesced: the latest folder when the event ran, not every one.
  ASSERT_FALSE(folders.empty());
  for (const std::string& folder : folders) EXPECT_TRUE(folder.starts_with(tree.Root())) << folder;
  // The root and its ten subfolders. The counter takes in all of them, although the folder events
  // may have skipped some.
  EXPECT_EQ(job.Progress().folders.load(), 11u);
}

TEST(SearchJob, DestroyedMidRunStopsTheSearchFirst) {
  TempTree tree;
  for (int i = 0; i < 200; ++i)
    tree.Write("d" + std::to_string(i) + "/f", std::string(100000, 'x'));
  platform::QueueDispatcher dispatcher;
  // Stands outside the block because the hook writes to it from a search thread until the job has
  // been destroyed.
  std::atomic<bool> entered{false};
  {
    FaultHooks hooks;  // cleared after the job is gone
    SearchJob job(dispatcher, MakeSearchRequest({tree.Root()}, ""));
    // The destructor runs while a reader is inside the search.
    platform::SetFolderFaultHook([&](const std::string&) {
      entered.store(true);
      return false;
    });
    job.Resume();
    while (!entered.load()) std::this_thread::yield();
    EXPECT_FALSE(job.Finished());
  }
  EXPECT_TRUE(entered.load());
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
  platform::SetFileFaultHook(
      [](const std::string& p) -> int64_t { return p.ends_with("/refused") ? -2 : -1; });
  Outcome r = Search({tree.Path("missing"), tree.Path("file.txt"), tree.Path("ok")}, "");
  // Keyed by path, so the order in which the threads met the failures does not matter. Folders
  // carry a closing '/' and files do not.
  std::map<std::string, int> failures;
  for (const SearchFailure& f : r.unreadable) failures[f.path] = f.error;
  EXPECT_EQ(failures, (std::map<std::string, int>{{tree.Path("missing/"), ENOENT},
                                                  {tree.Path("file.txt/"), ENOTDIR},
                                                  {tree.Path("ok/locked/"), EACCES},
                                                  {tree.Path("ok/refused"), EACCES}}));
  // a, b and refused, which was listed before its open failed. c has no record, as its folder
  // could not be listed.
  EXPECT_EQ(r.records.size(), 3u);
}

TEST(Search, AFileChangedAfterTheListingIsInNoGroup) {
  // Each change happens when the file is first opened for the comparison,
  // after the listing: the bytes it then holds may even equal its twin's.
  // Files read in several chunks, and in one, which is also their last.
  for (const size_t size : {size_t{300000}, size_t{100}}) {
    const std::string content(size, 'k');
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
        {"shortened to half",
         [](const std::string& path, const std::string& bytes) {
           EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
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
        {"replaced by a FIFO",
         [](const std::string& path, const std::string&) {
           ASSERT_EQ(unlink(path.c_str()), 0);
           ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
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
      Outcome r = Search({tree.Root()}, "");
      ASSERT_TRUE(changed) << c.what;
      ASSERT_EQ(r.records.size(), 3u) << c.what;
      EXPECT_EQ(r.records[0].group, 1) << c.what << ", " << size;
      EXPECT_EQ(r.records[1].group, 0) << c.what << ", " << size;
      EXPECT_EQ(r.records[2].group, 1) << c.what << ", " << size;
      EXPECT_TRUE(r.unreadable.empty()) << c.what << ", " << size;
    }
  }
}

// In a class of more files than are kept open, first looked into for a
// hash of their start: one put aside for a FIFO at that first look is left
// out, not named as unreadable, and the others are grouped.
TEST(Search, AFileOfALargeClassReplacedByAFifoIsLeftOut) {
  TempTree tree;
  const std::string content(300000, 'f');
  std::vector<std::string> paths;
  // Adding 100 gives the names one length, so that they sort in the order of i.
  for (int i = 0; i < 40; ++i) paths.push_back(tree.Write("f" + std::to_string(100 + i), content));
  const std::string swapped = paths[5];
  FaultHooks hooks;
  std::atomic<bool> changed{false};
  platform::SetFileFaultHook([&](const std::string& p) -> int64_t {
    if (p == swapped && !changed.exchange(true)) {
      EXPECT_EQ(unlink(p.c_str()), 0);
      EXPECT_EQ(mkfifo(p.c_str(), 0644), 0);
    }
    return -1;
  });
  Outcome r = Search({tree.Root()}, "");
  ASSERT_TRUE(changed);
  // The file keeps the record from the listing, though its name now leads to a FIFO.
  ASSERT_EQ(r.records.size(), 40u);
  for (const auto& rec : r.records) EXPECT_EQ(rec.group, rec.path == swapped ? 0 : 1) << rec.path;
  EXPECT_TRUE(r.unreadable.empty());
}

TEST(Search, FilesListedAsEmptyAreReadForWhatTheyHold) {
  // Files under /proc list as empty but hold data: not copies of each other.
  Outcome proc = Search({"/proc/self/"}, "status;cmdline;environ;stat;statm");
  // The search also goes down into the task folder, where these names occur again for each thread,
  // so there may be more than five.
  ASSERT_GE(proc.records.size(), 5u);
  for (const auto& rec : proc.records) EXPECT_EQ(rec.group, 0) << rec.path;
  // Empty files that are empty still form one group.
  TempTree tree;
  tree.Write("e1", "");
  tree.Write("e2", "");
  Outcome empty = Search({tree.Root()}, "");
  ASSERT_EQ(empty.records.size(), 2u);
  EXPECT_EQ(empty.records[0].group, 1);
  EXPECT_EQ(empty.records[1].group, 1);
}

TEST(Search, AFileBoundAtASecondPathIsTakenOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
  TempTree tree;
  // A bind mount shows this file, with its device and inode, at the second path. The listing of
  // two/ may still give the inode of the covered mount-point, so the identity has to come from the
  // file that the path reaches.
  const std::string file = tree.Write("one/only-copy", "precious");
  const std::string other = tree.Write("two/mount-point", "");
  if (mount(file.c_str(), other.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  Outcome r = Search({tree.Root()}, "");
  // Unmounted before the checks, because a failed ASSERT would leave the test with the mount in
  // place and the tree could not be removed.
  umount(other.c_str());
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].path, file);
  EXPECT_EQ(r.records[0].group, 0);
}

// Swaps two entries of a folder, again and again, until told to stop.
class Swapper {
 public:
  // The paths are captured by copy, since the thread goes on using them after the constructor's
  // arguments are gone. RENAME_EXCHANGE swaps the two in one step, so both names exist at each
  // moment and a search may meet either entry under either name.
  Swapper(const std::string& a, const std::string& b)
      : thread_([this, a, b] {
          while (!stop_.load())
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }) {}
  // Waits for the last swap to end. A Swapper has to be declared after its tree, so that it is
  // destroyed first and no rename runs while the tree is being removed.
  ~Swapper() {
    stop_.store(true);
    thread_.join();
  }

 private:
  // Declared before thread_, because members are set up in this order and the thread reads the
  // flag as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Search, AFolderSwappedForALinkDoesNotLeadOutOfThePlaces) {
  TempTree tree;
  // Device and inode of the files outside the place. Paths would not do: place/b/f3 reads the same
  // whether b was the folder or the link at that moment.
  std::set<std::pair<uint64_t, uint64_t>> outside;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "f" + std::to_string(i);
    tree.Write("place/b/" + name, "copy " + name);
    tree.Write("place/twin/" + name, "copy " + name);
    const platform::FileIdentity id =
        testing::IdentityOfPath(tree.Write("victim/" + name, "copy " + name));
    outside.insert({id.device, id.inode});
  }
  ASSERT_EQ(symlink(tree.Path("victim").c_str(), tree.Path("place/blink").c_str()), 0);
  Swapper swapper(tree.Path("place/b"), tree.Path("place/blink"));
  // Each round is one chance to hit the moment between looking at an entry and entering it, so the
  // search is repeated many times.
  for (int round = 0; round < 200; ++round) {
    Outcome r = Search({tree.Path("place")}, "");
    for (size_t i = 0; i < r.records.size(); ++i)
      ASSERT_EQ(outside.count({r.identities[i].device, r.identities[i].inode}), 0u)
          << "round " << round << ": " << r.records[i].path;
  }
}

TEST(Search, AFileSwappedForALinkIsNotReadThroughIt) {
  TempTree tree;
  const std::string content(100000, 'x');
  // x and y have one size and differ in the last byte, while the link leads to a copy of x.
  // Reading y through the link would find the bytes of x and group the two, so a group in any
  // round gives the fault away.
  std::string other = content;
  other.back() = 'y';
  tree.Write("place/x", content);
  tree.Write("place/y", other);
  tree.Write("outside/copy-of-x", content);
  ASSERT_EQ(symlink(tree.Path("outside/copy-of-x").c_str(), tree.Path("place/ylink").c_str()), 0);
  Swapper swapper(tree.Path("place/y"), tree.Path("place/ylink"));
  for (int round = 0; round < 300; ++round) {
    Outcome r = Search({tree.Path("place")}, "");
    for (const auto& rec : r.records)
      ASSERT_EQ(rec.group, 0) << "round " << round << ": " << rec.path;
  }
}

TEST(Search, FoldersDeeperThanPathMaxAreSearched) {
  TempTree tree;
  // Made from descriptors: the paths are too long for the system's path calls.
  const std::string name(200, 'd');
  platform::UniqueFd folder(open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY));
  std::string deep = tree.Root();
  // Each level adds 201 characters. With a PATH_MAX of 4096, as on Linux, that makes about 40
  // levels.
  while (deep.size() < 2 * PATH_MAX) {
    ASSERT_EQ(mkdirat(folder.Get(), name.c_str(), 0755), 0);
    // The argument is worked out before Reset runs, so the parent's descriptor is still held when
    // openat needs it.
    folder.Reset(openat(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.IsOpen());
    deep += name + "/";
  }
  for (const char* file : {"one", "two"}) {
    const int fd = openat(folder.Get(), file, O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "deep copy", 9), 9);
    close(fd);
  }
  Outcome r = Search({tree.Root()}, "");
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
  // A signed 64-bit count of nanoseconds ends at about 9223372036 seconds after 1970. This value
  // lies beyond that, so a time squeezed into such a count would come out wrong.
  constexpr int64_t kYear2440 = 14831769600;
  // The first entry is the access time and the second the modification time, which is the one
  // checked below.
  const struct timespec times[2] = {{kYear2440, 5}, {kYear2440, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  if (testing::IdentityOfPath(a).modified != (platform::StatTime{kYear2440, 123456789}))
    GTEST_SKIP() << "this file system does not keep times past 2038 exactly";
  Outcome r = Search({tree.Root()}, "");
  const FileRecord& file = r.result.files[0];
  ASSERT_EQ(file.name, "a");
  EXPECT_EQ(file.modified, (platform::StatTime{kYear2440, 123456789}));
  // The ticks are 100 nanoseconds long and start 11644473600 seconds before 1970, in 1601. The
  // 123456789 nanoseconds become 1234567 ticks, the last two digits being dropped.
  EXPECT_EQ(platform::FileTimeTicks(file.modified),
            uint64_t(kYear2440 + 11644473600) * 10'000'000u + 1234567);
  EXPECT_EQ(file.group, 1);
}

}  // namespace
}  // namespace parvello::engine
