// CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, final
// complement: the CRC of zip and Ethernet), at close to memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace parvello::engine {

// Running state: start with kCrcStart, fold data in with CrcUpdate, end
// with CrcFinish.
inline constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
inline uint32_t CrcFinish(uint32_t state) { return ~state; }

// The fastest form this processor has: wide folding where it can, else
// folding, else slicing. Thread-safe; needs nothing set up.
uint32_t CrcUpdate(uint32_t state, const void* data, size_t size);
// Folding by carry-less multiplication, 64 bytes a step, where x86-64's
// PCLMULQDQ is there (asked at the first call); else slicing.
uint32_t CrcUpdateByFolding(uint32_t state, const void* data, size_t size);
// The same 256 bytes a step on 64-byte registers, where VPCLMULQDQ and
// AVX-512 are there; else folding.
uint32_t CrcUpdateByWideFolding(uint32_t state, const void* data, size_t size);
// Slicing-by-16: about ten times a loop of one table look-up per byte.
uint32_t CrcUpdateBySlicing(uint32_t state, const void* data, size_t size);

// The CRC of A followed by B from crc(A), crc(B) and B's length, in
// O(log length) steps: lets parts of a file be checked on several threads.
uint32_t CrcCombine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

}  // namespace parvello::engine
