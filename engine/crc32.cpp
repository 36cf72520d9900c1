#include "engine/crc32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace parvello::engine {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

struct SlicingTables {
  uint32_t t[16][256];
  constexpr SlicingTables() : t() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (int s = 1; s < 16; ++s) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
  }
};

constexpr SlicingTables kTables;

uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // the machine is little-endian, as the slicing needs
}

// a * b modulo the polynomial, both in the reflected bit order.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial.
uint32_t PowerOfX(uint64_t bytes) {
  uint32_t result = 1u << 31;  // x^0
  uint32_t square = 1u << 23;  // x^8: one byte
  while (bytes != 0) {
    if (bytes & 1) result = MultiplyModP(square, result);
    square = MultiplyModP(square, square);
    bytes >>= 1;
  }
  return result;
}

// x^bits modulo the polynomial.
constexpr uint32_t XToThe(uint64_t bits) {
  uint32_t result = 1u << 31;  // x^0
  uint32_t square = 1u << 30;  // x^1
  for (; bits != 0; bits >>= 1) {
    if (bits & 1) result = MultiplyModP(square, result);
    square = MultiplyModP(square, square);
  }
  return result;
}

}  // namespace

uint32_t CrcUpdateBySlicing(uint32_t state, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  const auto& t = kTables.t;
  while (size >= 16) {
    const uint32_t a = Load32(p) ^ state;
    const uint32_t b = Load32(p + 4);
    const uint32_t c = Load32(p + 8);
    const uint32_t d = Load32(p + 12);
    state = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    p += 16;
    size -= 16;
  }
  while (size-- > 0) state = t[0][(state ^ *p++) & 0xFF] ^ (state >> 8);
  return state;
}

#if defined(__x86_64__)
namespace {

// Folding with carry-less multiplication: a 16-byte block X followed by n
// zero bytes has the CRC of X's two 8-byte halves each multiplied by a
// power of x modulo the polynomial (in the reflected bit order, where the
// first half is the higher one), a product that fits in 16 bytes again. So
// blocks are carried along several at a time, folded into one at the end,
// and the last 16 bytes left go through the slicing form. The constants for
// moving a block `bytes` ahead are x^(8 bytes + 31) and x^(8 bytes - 33):
// the reflected product is one bit short, and the CRC is 32 bits.
constexpr long long FoldLow(uint64_t bytes) { return XToThe(8 * bytes + 31); }
constexpr long long FoldHigh(uint64_t bytes) { return XToThe(8 * bytes - 33); }

#define PARVELLO_FOLDING __attribute__((target("pclmul,sse4.1")))
#define PARVELLO_WIDE_FOLDING \
  __attribute__((target("vpclmulqdq,avx512f,avx512bw,avx512vl,pclmul,sse4.1")))

PARVELLO_FOLDING inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

PARVELLO_FOLDING inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

template <uint64_t kBytes>
PARVELLO_FOLDING inline __m128i FoldBy() {
  constexpr long long kLow = FoldLow(kBytes);
  constexpr long long kHigh = FoldHigh(kBytes);
  return _mm_set_epi64x(kHigh, kLow);
}

// The last of the folded blocks, then what is left of the data.
PARVELLO_FOLDING uint32_t FinishFolding(__m128i x, const unsigned char* p, size_t size) {
  for (; size >= 16; p += 16, size -= 16) x = _mm_xor_si128(Fold(x, FoldBy<16>()), Load(p));
  unsigned char last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
  return CrcUpdateBySlicing(CrcUpdateBySlicing(0, last, sizeof last), p, size);
}

// Four 16-byte blocks at a time, 64 bytes or more.
PARVELLO_FOLDING uint32_t UpdateByFolding(uint32_t state, const unsigned char* p, size_t size) {
  const __m128i by_64_bytes = FoldBy<64>();
  const __m128i by_16_bytes = FoldBy<16>();
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x0 = _mm_xor_si128(Fold(x0, by_64_bytes), Load(p));
    x1 = _mm_xor_si128(Fold(x1, by_64_bytes), Load(p + 16));
    x2 = _mm_xor_si128(Fold(x2, by_64_bytes), Load(p + 32));
    x3 = _mm_xor_si128(Fold(x3, by_64_bytes), Load(p + 48));
  }
  __m128i x = _mm_xor_si128(Fold(x0, by_16_bytes), x1);
  x = _mm_xor_si128(Fold(x, by_16_bytes), x2);
  x = _mm_xor_si128(Fold(x, by_16_bytes), x3);
  return FinishFolding(x, p, size);
}

PARVELLO_WIDE_FOLDING inline __m512i Fold(__m512i x, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00),
                          _mm512_clmulepi64_epi128(x, k, 0x11));
}

PARVELLO_WIDE_FOLDING inline __m512i Load64(const unsigned char* at) {
  return _mm512_loadu_si512(at);
}

// The constants of FoldBy in each of a register's four blocks.
template <uint64_t kBytes>
PARVELLO_WIDE_FOLDING inline __m512i FoldEachBy() {
  constexpr long long kLow = FoldLow(kBytes);
  constexpr long long kHigh = FoldHigh(kBytes);
  return _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
}

// Sixteen 16-byte blocks at a time, four to a 64-byte register, 256 bytes
// or more.
PARVELLO_WIDE_FOLDING uint32_t UpdateByWideFolding(uint32_t state, const unsigned char* p,
                                                   size_t size) {
  const __m512i by_256_bytes = FoldEachBy<256>();
  const __m512i by_64_bytes = FoldEachBy<64>();
  __m512i x0 = _mm512_xor_si512(Load64(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(state))));
  __m512i x1 = Load64(p + 64);
  __m512i x2 = Load64(p + 128);
  __m512i x3 = Load64(p + 192);
  p += 256;
  size -= 256;
  for (; size >= 256; p += 256, size -= 256) {
    x0 = _mm512_xor_si512(Fold(x0, by_256_bytes), Load64(p));
    x1 = _mm512_xor_si512(Fold(x1, by_256_bytes), Load64(p + 64));
    x2 = _mm512_xor_si512(Fold(x2, by_256_bytes), Load64(p + 128));
    x3 = _mm512_xor_si512(Fold(x3, by_256_bytes), Load64(p + 192));
  }
  __m512i x = _mm512_xor_si512(Fold(x0, by_64_bytes), x1);
  x = _mm512_xor_si512(Fold(x, by_64_bytes), x2);
  x = _mm512_xor_si512(Fold(x, by_64_bytes), x3);
  for (; size >= 64; p += 64, size -= 64) x = _mm512_xor_si512(Fold(x, by_64_bytes), Load64(p));
  // The register's four blocks, 48, 32 and 16 bytes before its last.
  unsigned char blocks[64];
  _mm512_storeu_si512(blocks, x);
  __m128i y =
      _mm_xor_si128(Fold(Load(blocks), FoldBy<48>()), Fold(Load(blocks + 16), FoldBy<32>()));
  y = _mm_xor_si128(y, Fold(Load(blocks + 32), FoldBy<16>()));
  y = _mm_xor_si128(y, Load(blocks + 48));
  return FinishFolding(y, p, size);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}

bool CanFoldWide() {
  static const bool can = CanFold() && __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
  return can;
}

}  // namespace
#endif

uint32_t CrcUpdateByFolding(uint32_t state, const void* data, size_t size) {
#if defined(__x86_64__)
  if (CanFold() && size >= 64)
    return UpdateByFolding(state, static_cast<const unsigned char*>(data), size);
#endif
  return CrcUpdateBySlicing(state, data, size);
}

uint32_t CrcUpdateByWideFolding(uint32_t state, const void* data, size_t size) {
#if defined(__x86_64__)
  if (CanFoldWide() && size >= 256)
    return UpdateByWideFolding(state, static_cast<const unsigned char*>(data), size);
#endif
  return CrcUpdateByFolding(state, data, size);
}

uint32_t CrcUpdate(uint32_t state, const void* data, size_t size) {
  return CrcUpdateByWideFolding(state, data, size);
}

uint32_t CrcCombine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  // A zero CRC shifts to zero (the CRC of nothing, before a file's first
  // block): half a million pairs of small files take this way.
  if (crc_a == 0) return crc_b;
  return MultiplyModP(PowerOfX(length_b), crc_a) ^ crc_b;
}

}  // namespace parvello::engine
