// Ordering the records a scan finds: the whole list at once (AddAllSorted) for
// up to 1,000,000 records, against one AddSorted per record on smaller lists,
// where every insertion moves the tail of the array.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/find_utility.h"

namespace {

using parvello::engine::TFileItem;
using parvello::engine::TUpThreadList;

// Records as a large tree gives them: sizes spread over many orders of
// magnitude with many ties, names that repeat across folders and differ in case.
TUpThreadList::Items MakeRecords(int64_t count) {
  static const char* const kStems[] = {"IMG_", "Report ", "notes", "Ünïcode_", "index", "photo-"};
  static const char* const kExtensions[] = {".jpg", ".JPG", ".txt", ".html", ".pdf", ""};
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> log_size(0.0, std::log(1e8));
  TUpThreadList::Items items;
  items.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    auto item = std::make_unique<TFileItem>();
    item->Folder = "/home/user/data/folder" + std::to_string(i / 40) + "/";
    item->FileName = kStems[random() % std::size(kStems)] + std::to_string(random() % 5000) +
                     kExtensions[random() % std::size(kExtensions)];
    item->Size = static_cast<int64_t>(std::exp(log_size(random)));
    items.push_back(std::move(item));
  }
  return items;
}

// Times `add` on a fresh list filled by `prepare`; making and freeing the
// records is left out of the measurement.
template <typename Prepare, typename Add>
void TimeOnFreshList(benchmark::State& state, Prepare prepare, Add add) {
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<TUpThreadList>();
    TUpThreadList::Items items = prepare(*list);
    state.ResumeTiming();
    add(*list, std::move(items));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
}

void OrderAll(benchmark::State& state, int32_t sort_mode) {
  const int64_t n = state.range(0);
  TimeOnFreshList(
      state,
      [&](TUpThreadList& list) {
        list.SortMode = sort_mode;
        return MakeRecords(n);
      },
      [](TUpThreadList& list, TUpThreadList::Items items) { list.AddAllSorted(std::move(items)); });
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}

void BM_AddAllSorted_SizeThenName(benchmark::State& state) { OrderAll(state, 1); }
BENCHMARK(BM_AddAllSorted_SizeThenName)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_AddAllSorted_NameOnly(benchmark::State& state) { OrderAll(state, 2); }
BENCHMARK(BM_AddAllSorted_NameOnly)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Half the records already in the list, the other half added at once.
void BM_AddAllSorted_IntoHalfFullList(benchmark::State& state) {
  const int64_t n = state.range(0);
  TimeOnFreshList(
      state,
      [&](TUpThreadList& list) {
        TUpThreadList::Items items = MakeRecords(n);
        TUpThreadList::Items first(std::make_move_iterator(items.begin()),
                                   std::make_move_iterator(items.begin() + n / 2));
        list.AddAllSorted(std::move(first));
        items.erase(items.begin(), items.begin() + n / 2);
        return items;
      },
      [](TUpThreadList& list, TUpThreadList::Items items) { list.AddAllSorted(std::move(items)); });
  state.SetItemsProcessed(state.iterations() * (n - n / 2));
}
BENCHMARK(BM_AddAllSorted_IntoHalfFullList)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AddSortedOneByOne(benchmark::State& state) {
  const int64_t n = state.range(0);
  TimeOnFreshList(
      state, [&](TUpThreadList&) { return MakeRecords(n); },
      [](TUpThreadList& list, TUpThreadList::Items items) {
        for (auto& item : items) list.AddSorted(std::move(item));
      });
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_AddSortedOneByOne)
    ->RangeMultiplier(4)
    ->Range(10000, 160000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
