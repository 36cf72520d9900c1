// The mask matcher on the names a scan meets: a one-pattern mask, the picture
// preset, a mask that lets every name through, a non-ASCII name and the worst
// case of many stars against a long name that almost matches.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/file_mask.h"

namespace {

using parvello::engine::MaskList;
using parvello::engine::MatchesAnyMask;
using parvello::engine::ParseFileMask;

constexpr const char* kPictureMask = "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx";

// Names as a home folder holds them: mostly no picture, some in upper case.
std::vector<std::string> MixedNames() {
  static const char* const kExtensions[] = {".txt", ".cpp",    ".h", ".JPG", ".jpeg", ".png",
                                            ".PDF", ".tar.gz", "",   ".o",   ".pcx",  ".docx"};
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 4096; ++i) {
    std::string name = "file_" + std::to_string(random() % 100000);
    if (random() % 4 == 0) name += " (copy)";
    name += kExtensions[random() % std::size(kExtensions)];
    names.push_back(std::move(name));
  }
  return names;
}

void MatchNames(benchmark::State& state, const char* mask, const std::vector<std::string>& names) {
  MaskList list;
  ParseFileMask(mask, list);
  size_t matched = 0;
  for (auto _ : state) {
    for (const std::string& name : names) matched += MatchesAnyMask(name, list, true);
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_OnePattern(benchmark::State& state) { MatchNames(state, "*.jpg", MixedNames()); }
BENCHMARK(BM_OnePattern);

void BM_PicturePreset(benchmark::State& state) { MatchNames(state, kPictureMask, MixedNames()); }
BENCHMARK(BM_PicturePreset);

void BM_AnyName(benchmark::State& state) { MatchNames(state, "*.*", MixedNames()); }
BENCHMARK(BM_AnyName);

void BM_NonAsciiName(benchmark::State& state) {
  MatchNames(state, "*.jpg;fotografía*.png", {"Fotografía de las vacaciones en Málaga 2024.PNG"});
}
BENCHMARK(BM_NonAsciiName);

// Each star retries its segment at every position: the cost grows with the
// pattern length times the name length.
void BM_ManyStarsLongName(benchmark::State& state) {
  const std::string name(static_cast<size_t>(state.range(0)), 'a');
  MatchNames(state, "*a*a*a*a*a*a*a*b", {name});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * name.size()));
}
BENCHMARK(BM_ManyStarsLongName)->Arg(64)->Arg(255)->Arg(4096);

void BM_ParsePicturePreset(benchmark::State& state) {
  for (auto _ : state) {
    MaskList list;
    ParseFileMask(kPictureMask, list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ParsePicturePreset);

}  // namespace

BENCHMARK_MAIN();
