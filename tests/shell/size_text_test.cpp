/*
 * Runs ParseSizeText over a table of texts and compares each result with the byte count expected,
 * or with nullopt where the text must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/text_forms.h"

namespace parvello::shell {
namespace {

TEST(SizeText, ParsesWholeNumbersWithBinaryUnitsInEitherCase) {
  struct Case {
    const char* text;
    std::optional<int64_t> size;
  };
  // The upper limit is INT64_MAX, 2^63 - 1. 8589934591 is 2^33 - 1, so with G it gives 2^63 - 2^30
  // and fits; 8589934592G gives 2^63, one byte too many.
  const std::vector<Case> cases = {
      {"0", 0},
      {"512", 512},
      {"512B", 512},
      {"512 b", 512},
      {"10K", 10240},
      {"10k", 10240},
      {" 3 M ", 3 << 20},
      {"2g", int64_t{2} << 30},
      {"8589934591G", int64_t{8589934591} << 30},
      {"9223372036854775807", INT64_MAX},
      // Refused: nothing, no digits, fractions, signs, other units, past the
      // largest file size.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"K", std::nullopt},
      {"1.5M", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"10T", std::nullopt},
      {"10KB", std::nullopt},
      {"1 0", std::nullopt},
      {"8589934592G", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeText(c.text), c.size) << '"' << c.text << '"';
}

}  // namespace
}  // namespace parvello::shell
