// Whole searches over generated runs of same-size files in a temporary folder
// (written once, so the page cache holds them): the listing alone, and runs
// whose files differ at the start, differ only in the last byte, are all
// identical, form many pairs, or form several groups within one size.
// Bytes per second count the bytes of the tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/search.h"

namespace {

namespace fs = std::filesystem;

std::string RandomBytes(std::mt19937_64& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A generated tree: its folder, with what was written into it.
struct Tree {
  std::string root;
  int64_t bytes = 0;
  int64_t files = 0;

  void Write(const std::string& relative, const std::string& content) {
    const fs::path path = root + relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    bytes += static_cast<int64_t>(content.size());
    ++files;
  }
};

// One tree per case, made on first use and removed at exit.
class Trees {
 public:
  static const Tree& Make(const std::string& name, const std::function<void(Tree&)>& fill) {
    static Trees trees;
    for (const Tree& tree : trees.made_)
      if (tree.root == trees.base_ + "/" + name + "/") return tree;
    Tree tree{trees.base_ + "/" + name + "/"};
    fill(tree);
    trees.made_.push_back(std::move(tree));
    return trees.made_.back();
  }

 private:
  Trees() {
    std::string pattern = (fs::temp_directory_path() / "parvello-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    base_ = pattern;
  }
  ~Trees() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  std::string base_;
  std::deque<Tree> made_;  // stays put as trees are added: callers keep references
};

// One search from start to end, as the command line runs it.
int64_t Search(const std::string& place) {
  parvello::engine::SearchProgress progress;
  const parvello::engine::SearchResult result = parvello::engine::FindDuplicates(
      parvello::engine::MakeSearchRequest({place}, ""), progress, parvello::engine::StopFlag());
  return static_cast<int64_t>(result.display.All().size());
}

void RunSearches(benchmark::State& state, const Tree& tree) {
  int64_t grouped = 0;
  for (auto _ : state) grouped = Search(tree.root);
  state.SetBytesProcessed(state.iterations() * tree.bytes);
  state.counters["files"] = static_cast<double>(tree.files);
  state.counters["grouped"] = static_cast<double>(grouped);
}

// Appended piece by piece: chained operator+ on strings trips a false
// -Wrestrict in GCC 12.
std::string Name(const char* prefix, int i) {
  std::string name = "d";
  name += std::to_string(i % 50);
  name += '/';
  name += prefix;
  name += std::to_string(i);
  return name;
}

// 20,000 files of distinct sizes: nothing to compare, only listing and ordering.
void BM_ListingOnly(benchmark::State& state) {
  RunSearches(state, Trees::Make("listing", [](Tree& tree) {
                for (int i = 0; i < 20000; ++i)
                  tree.Write(Name("f", i), std::string(static_cast<size_t>(i + 1), 'x'));
              }));
}

// 2,000 different files of 64 KiB: each differs from the others in its first bytes.
void BM_DifferAtStart(benchmark::State& state) {
  RunSearches(state, Trees::Make("start", [](Tree& tree) {
                std::mt19937_64 random(1);
                for (int i = 0; i < 2000; ++i)
                  tree.Write(Name("f", i), RandomBytes(random, 64 << 10));
              }));
}

// 300 files of 1 MiB, identical but for the last byte: each must be read to its
// end, and reading them pairwise would cost k(k-1)/2 full comparisons.
void BM_DifferInLastByte(benchmark::State& state) {
  RunSearches(state, Trees::Make("last", [](Tree& tree) {
                std::mt19937_64 random(2);
                std::string content = RandomBytes(random, 1 << 20);
                for (int i = 0; i < 300; ++i) {
                  content.back() = static_cast<char>(i);
                  content[content.size() - 2] = static_cast<char>(i >> 8);
                  tree.Write(Name("f", i), content);
                }
              }));
}

// 300 identical files of 1 MiB: one group.
void BM_AllIdentical(benchmark::State& state) {
  RunSearches(state, Trees::Make("same", [](Tree& tree) {
                std::mt19937_64 random(3);
                const std::string content = RandomBytes(random, 1 << 20);
                for (int i = 0; i < 300; ++i) tree.Write(Name("f", i), content);
              }));
}

// 2,000 runs of two identical files, each run of its own size near 16 KiB.
void BM_ManyPairs(benchmark::State& state) {
  RunSearches(state, Trees::Make("pairs", [](Tree& tree) {
                std::mt19937_64 random(4);
                for (int i = 0; i < 2000; ++i) {
                  const std::string content = RandomBytes(random, static_cast<size_t>(16384 + i));
                  tree.Write(Name("a", i), content);
                  tree.Write(Name("b", i), content);
                }
              }));
}

// 1,000 files of 64 KiB forming 100 groups of 10, interleaved by name, each
// group's content differing from the others only past its middle.
void BM_GroupsInOneSize(benchmark::State& state) {
  RunSearches(state, Trees::Make("groups", [](Tree& tree) {
                std::mt19937_64 random(5);
                const std::string shared = RandomBytes(random, 64 << 10);
                for (int i = 0; i < 1000; ++i) {
                  std::string content = shared;
                  content[content.size() / 2 + 1] = static_cast<char>(i % 100);
                  content[content.size() / 2 + 2] = static_cast<char>(1 + i % 100);
                  tree.Write(Name("f", i), content);
                }
              }));
}

BENCHMARK(BM_ListingOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DifferAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DifferInLastByte)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllIdentical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupsInOneSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
