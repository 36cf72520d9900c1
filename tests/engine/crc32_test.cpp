/*
 * Holds every form of the CRC-32 update to the same results, first against known answers and then
 * against the byte-by-byte table loop on pseudo-random data. The forms share one signature and one
 * running state, so Chunked can drive each of them over pieces of any size and finish the value
 * once at the end. CrcCombine is checked separately by joining the values of two halves.
 */
#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/engine/crc_table.h"

namespace parvello::engine {
namespace {

// The generator is seeded by the caller, so a failing case gives the same bytes on every run.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The forms of the update: the reference table loop, slicing, folding and
// wide folding (each the form below it where the processor lacks it), and
// the fastest this processor has.
using Update = uint32_t (*)(uint32_t, const void*, size_t);
const Update kForms[] = {testing::CrcUpdateByTable, CrcUpdateBySlicing, CrcUpdateByFolding,
                         CrcUpdateByWideFolding, CrcUpdate};

// Each call continues from the state the last one returned. Empty data makes no call at all and
// gives the finished start value, 0.
uint32_t Chunked(const std::string& data, size_t chunk, Update update) {
  uint32_t state = kCrcStart;
  for (size_t at = 0; at < data.size(); at += chunk)
    state = update(state, data.data() + at, std::min(chunk, data.size() - at));
  return CrcFinish(state);
}

TEST(Crc32, TableIsTheReflectedStandardOne) {
  EXPECT_EQ(testing::CrcTable()[0], 0u);
  EXPECT_EQ(testing::CrcTable()[1], 0x77073096u);
  // Index 128 is a single bit that seven shifts bring down to 1; the eighth step then leaves just
  // the polynomial.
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
  for (const Case& c : cases)
    for (Update update : kForms) EXPECT_EQ(Chunked(c.data, 1 << 20, update), c.crc) << c.data;
}

TEST(Crc32, SameValueWhateverTheChunksAndForm) {
  // Around the folding's steps of 16, 64 and 256 bytes, and long runs of them.
  for (size_t n : {0,   15,  16,  17,  63,  64,  65,  79,  80,   127,  128,   129,
                   255, 256, 257, 319, 320, 337, 511, 512, 1000, 4096, 450001}) {
    const std::string data = RandomBytes(n, static_cast<unsigned>(n));
    const uint32_t whole = Chunked(data, data.size() + 1, testing::CrcUpdateByTable);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{64}, size_t{100}, size_t{200000}})
      for (Update update : kForms)
        EXPECT_EQ(Chunked(data, chunk, update), whole) << n << "/" << chunk;
  }
}

TEST(Crc32, CombineGivesTheCrcOfTheWhole) {
  const std::string data = RandomBytes(300007, 5);
  const uint32_t whole = Chunked(data, data.size(), testing::CrcUpdateByTable);
  for (size_t split : {size_t{0}, size_t{1}, size_t{4096}, size_t{200000}, data.size()}) {
    // Both parts start from kCrcStart, as if computed independently, and only the second part's
    // length is needed to join them. Splits at 0 and at the end make one part empty.
    const uint32_t a = CrcFinish(CrcUpdate(kCrcStart, data.data(), split));
    const uint32_t b = CrcFinish(CrcUpdate(kCrcStart, data.data() + split, data.size() - split));
    EXPECT_EQ(CrcCombine(a, b, data.size() - split), whole) << split;
  }
}

}  // namespace
}  // namespace parvello::engine
