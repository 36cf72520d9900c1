#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/engine/crc_table.h"

namespace parvello::engine {
namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

uint32_t Chunked(const std::string& data, size_t chunk, bool fast) {
  uint32_t state = kCrcStart;
  for (size_t at = 0; at < data.size(); at += chunk) {
    const size_t n = std::min(chunk, data.size() - at);
    state = fast ? CrcUpdate(state, data.data() + at, n)
                 : testing::CrcUpdateByTable(state, data.data() + at, n);
  }
  return CrcFinish(state);
}

TEST(Crc32, TableIsTheReflectedStandardOne) {
  EXPECT_EQ(testing::CrcTable()[0], 0u);
  EXPECT_EQ(testing::CrcTable()[1], 0x77073096u);
  EXPECT_EQ(testing::CrcTable()[128], 0xEDB88320u);
  EXPECT_EQ(testing::CrcTable()[255], 0x2D02EF8Du);
}

TEST(Crc32, KnownAnswers) {
  struct Case {
    std::string data;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chunked(c.data, 1 << 20, false), c.crc) << c.data;
    EXPECT_EQ(Chunked(c.data, 1 << 20, true), c.crc) << c.data;
  }
}

TEST(Crc32, SameValueWhateverTheChunksAndForm) {
  for (size_t n : {size_t{0}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}, size_t{450001}}) {
    const std::string data = RandomBytes(n, static_cast<unsigned>(n));
    const uint32_t whole = Chunked(data, data.size() + 1, false);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{200000}}) {
      EXPECT_EQ(Chunked(data, chunk, false), whole) << n << "/" << chunk;
      EXPECT_EQ(Chunked(data, chunk, true), whole) << n << "/" << chunk;
    }
  }
}

TEST(Crc32, CombineGivesTheCrcOfTheWhole) {
  const std::string data = RandomBytes(300007, 5);
  const uint32_t whole = Chunked(data, data.size(), true);
  for (size_t split : {size_t{0}, size_t{1}, size_t{4096}, size_t{200000}, data.size()}) {
    const uint32_t a = CrcFinish(CrcUpdate(kCrcStart, data.data(), split));
    const uint32_t b = CrcFinish(CrcUpdate(kCrcStart, data.data() + split, data.size() - split));
    EXPECT_EQ(CrcCombine(a, b, data.size() - split), whole) << split;
  }
}

}  // namespace
}  // namespace parvello::engine
