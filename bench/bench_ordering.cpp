// Ordering the files a scan finds: by size then name (the search's order),
// and the grouped files by name (the display order), up to 1,000,000 files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/display_order.h"
#include "engine/size_order.h"
#include "engine/task_pool.h"

namespace {

using parvello::engine::FileRecord;
using parvello::engine::SearchResult;

// Files as a large tree gives them: sizes spread over many orders of
// magnitude with many ties, names that repeat across folders and differ in
// case; every file in a group of two when `grouped`.
SearchResult MakeFiles(int64_t count, bool grouped) {
  static const char* const kStems[] = {"IMG_", "Report ", "notes", "Ünïcode_", "index", "photo-"};
  static const char* const kExtensions[] = {".jpg", ".JPG", ".txt", ".html", ".pdf", ""};
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> log_size(0.0, std::log(1e8));
  SearchResult result;
  for (int64_t f = 0; f <= count / 40; ++f)
    result.folders.push_back({"/home/user/data/folder" + std::to_string(f) + "/", {}});
  result.files.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    FileRecord& file = result.files.emplace_back();
    file.folder = static_cast<uint32_t>(i / 40);
    file.name = kStems[random() % std::size(kStems)] + std::to_string(random() % 5000) +
                kExtensions[random() % std::size(kExtensions)];
    file.size = static_cast<int64_t>(std::exp(log_size(random)));
    file.inode = static_cast<uint64_t>(i);
    if (grouped) file.group = static_cast<int32_t>(i / 2 + 1);
  }
  return result;
}

void BM_OrderBySizeThenName(benchmark::State& state) {
  const SearchResult found = MakeFiles(state.range(0), false);
  parvello::engine::TaskPool pool(parvello::engine::ReaderThreadCount());
  for (auto _ : state) {
    state.PauseTiming();
    SearchResult result = found;
    state.ResumeTiming();
    parvello::engine::OrderBySizeThenName(result, pool);
    benchmark::DoNotOptimize(result.files.data());
  }
}
BENCHMARK(BM_OrderBySizeThenName)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_DisplayOrder(benchmark::State& state) {
  const SearchResult result = MakeFiles(state.range(0), true);
  parvello::engine::TaskPool pool(parvello::engine::ReaderThreadCount());
  for (auto _ : state) {
    auto display = parvello::engine::DisplayOrder(result, &pool);
    benchmark::DoNotOptimize(display.All().data());
  }
}
BENCHMARK(BM_DisplayOrder)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
