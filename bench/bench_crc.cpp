// CRC-32 throughput: the one-look-up-per-byte table loop against the fast form,
// on the comparison's 200,000-byte chunk, a small block and a large buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/crc32.h"
#include "tests/engine/crc_table.h"

namespace {

using namespace parvello::engine;
using parvello::testing::CrcUpdateByTable;

std::vector<unsigned char> RandomBuffer(size_t size) {
  std::mt19937 random(11);
  std::vector<unsigned char> buffer(size);
  for (unsigned char& byte : buffer) byte = static_cast<unsigned char>(random());
  return buffer;
}

template <uint32_t (*Update)(uint32_t, const void*, size_t)>
void BM_Crc(benchmark::State& state) {
  const std::vector<unsigned char> buffer = RandomBuffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uint32_t crc = CrcFinish(Update(kCrcStart, buffer.data(), buffer.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Crc<CrcUpdateByTable>)->Name("BM_CrcTableLoop")->Arg(4096)->Arg(200000)->Arg(16 << 20);
BENCHMARK(BM_Crc<CrcUpdateByFolding>)->Name("BM_CrcFolding")->Arg(4096)->Arg(200000)->Arg(16 << 20);
BENCHMARK(BM_Crc<CrcUpdateByWideFolding>)
    ->Name("BM_CrcWideFolding")
    ->Arg(4096)
    ->Arg(200000)
    ->Arg(16 << 20);
BENCHMARK(BM_Crc<CrcUpdate>)->Name("BM_CrcFast")->Arg(4096)->Arg(200000)->Arg(16 << 20);

// Joining the CRCs of two halves, as a file checked on several threads needs.
void BM_CrcCombine(benchmark::State& state) {
  uint32_t a = 0x12345678;
  for (auto _ : state) {
    a = CrcCombine(a, 0x9ABCDEF0, static_cast<uint64_t>(state.range(0)));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_CrcCombine)->Arg(200000)->Arg(int64_t{1} << 30);

}  // namespace

BENCHMARK_MAIN();
