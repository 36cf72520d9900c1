/*
 * Checks Windows1252ToUtf8 byte by byte against iconv and then on whole texts. For the five bytes
 * that iconv does not define, the expected result is the code point with the byte's own number.
 */
#include "localisation/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/utf8.h"

namespace parvello::localisation {
namespace {

// glibc's converter is the reference for the 251 bytes Windows-1252 defines.
std::string IconvFromCp1252(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  // iconv_open reports failure as a descriptor of -1. The returned text stops the test instead of
  // passing as a conversion.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "no converter";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_p = in;
  char* out_p = out;
  size_t in_left = 1, out_left = sizeof out;
  const size_t result = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  // iconv refuses a byte without a character, and the caller tells this case by the returned word.
  if (result == static_cast<size_t>(-1)) return "undefined";
  return std::string(out, out_p);
}

TEST(TextEncoding, Windows1252ToUtf8AgreesWithIconvForEveryDefinedByte) {
  int defined = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string ours = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    EXPECT_TRUE(platform::IsValidUtf8(ours)) << b;
    const std::string reference = IconvFromCp1252(byte);
    ASSERT_NE(reference, "no converter");
    if (reference == "undefined") {
      // For example 0x81 becomes C2 81. The result is valid UTF-8, so no byte of a file is lost.
      EXPECT_EQ(ours, std::string("\xC2") + static_cast<char>(byte)) << b;  // U+0080 + (b - 0x80)
    } else {
      ++defined;
      EXPECT_EQ(ours, reference) << b;
    }
  }
  // Guards the comparison itself: a converter that knew more or fewer bytes would be no fit
  // reference.
  EXPECT_EQ(defined, 251);
}

TEST(TextEncoding, Windows1252ToUtf8ConvertsAWholeText) {
  EXPECT_EQ(Windows1252ToUtf8("51=Propriet\xE0 \x80\r\n"), "51=Propriet\xC3\xA0 \xE2\x82\xAC\r\n");
  // The lengths are given because the texts start with a NUL, which must pass through. 0xFF is
  // U+00FF, in UTF-8 C3 BF.
  EXPECT_EQ(Windows1252ToUtf8(std::string("\0\xFF", 2)), std::string("\0\xC3\xBF", 3));
}

}  // namespace
}  // namespace parvello::localisation
