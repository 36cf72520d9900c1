// The plain CRC-32 of one table look-up per byte: the reference the fast
// form is checked and measured against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace parvello::testing {

inline const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

inline uint32_t CrcUpdateByTable(uint32_t state, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) state = CrcTable()[(state ^ p[i]) & 0xFF] ^ (state >> 8);
  return state;
}

}  // namespace parvello::testing
