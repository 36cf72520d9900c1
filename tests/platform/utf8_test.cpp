/*
 * Checks UTF-8 validation, decoding and encoding against tables of byte strings. The validator
 * rejects malformed input outright, whereas the decoder accepts it and gives each unusable byte a
 * character of its own. Encoding such a character writes the byte back, so text in a legacy code
 * page survives a trip through decoder and encoder unchanged.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace parvello::platform {
namespace {

TEST(Utf8, ValidationIsStrict) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA0", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xEF\xBB\xBF"
       "51=x",
       true},
      {"\xE0", false},  // Windows-1252 "à"
      {"\x80", false},  // lone trail byte
      {"\xC3", false},  // cut short
      {"\xE2\x82", false},
      {"\xC3\x41", false},  // trail byte missing
      {"\xC0\x80", false},  // overlong NUL
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"ok \xE2\x82\xAC then \xE0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

// A sequence counts as one character only when it is complete and in range: E2 82 AC gives 1, the
// cut E2 82 gives 2, and F4 90 80 80, past U+10FFFF, gives 4.
TEST(Utf8, DecodingCountsAnInvalidByteAsOneCharacter) {
  struct Case {
    std::string text;
    size_t chars;
  } cases[] = {{"abc", 3},
               {"äöü", 3},
               {"\xff\xfe", 2},
               {"\xe2\x82", 2},
               {"\xe2\x82\xac", 1},
               {"\xf4\x90\x80\x80", 4},
               {"\xf0\x9f\x98\x80", 1}};
  for (const Case& c : cases) {
    std::u32string chars;
    DecodeUtf8(c.text, chars);
    EXPECT_EQ(chars.size(), c.chars) << c.text;
    EXPECT_EQ(EncodeUtf8(chars), c.text);
  }
  // DecodeUtf8 must append for two[1] to be the second call's character. The raw byte FF and the
  // real U+00FF have to stay distinct, or encoding could not tell whether to write one byte or
  // two.
  std::u32string two;
  DecodeUtf8("\xff", two);
  DecodeUtf8("\xc3\xbf", two);  // U+00FF
  EXPECT_NE(two[0], two[1]);
}

TEST(Utf8, EncodesEachLengthUpToItsLastCodePoint) {
  const struct {
    char32_t c;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {kInvalidByteBase + 0xE9, "\xE9"},
  };
  for (const auto& c : cases) {
    // The leading "a" shows that earlier content is kept.
    std::string bytes = "a";
    AppendUtf8(c.c, bytes);
    EXPECT_EQ(bytes, "a" + c.bytes) << std::hex << static_cast<uint32_t>(c.c);
    std::u32string decoded;
    DecodeUtf8(c.bytes, decoded);
    EXPECT_EQ(decoded, std::u32string(1, c.c)) << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace parvello::platform
