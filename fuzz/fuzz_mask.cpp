// The mask parser and matcher on arbitrary bytes: a mask text, a LF, then a
// file name. Beyond memory errors it checks the promises of the matcher.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/file_mask.h"
#include "engine/search_scope.h"
#include "fuzz/fuzz_check.h"
#include "platform/case_mapping.h"
#include "platform/utf8.h"

namespace {

namespace engine = parvello::engine;
namespace platform = parvello::platform;

// A name that the parser keeps whole as one pattern.
bool IsWholePattern(std::string_view name) {
  return !name.empty() && name.find(';') == std::string_view::npos &&
         static_cast<unsigned char>(name.front()) > 32 &&
         static_cast<unsigned char>(name.back()) > 32;
}

// Every character equals its upper or its lower form (not so for title-case
// letters such as U+01C5, which match neither form of themselves).
bool HasPlainCase(std::string_view name) {
  std::u32string chars;
  platform::DecodeUtf8(name, chars);
  return std::all_of(chars.begin(), chars.end(), [](char32_t c) {
    return c == platform::ToUpperChar(c) || c == platform::ToLowerChar(c);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view mask = input.substr(0, split);
  const std::string_view name = split == std::string_view::npos ? "" : input.substr(split + 1);

  std::u32string chars;
  platform::DecodeUtf8(name, chars);
  CHECK(platform::EncodeUtf8(chars) == name);

  engine::MaskList list;
  engine::ParseFileMask(mask, list);
  bool any = false;
  for (const engine::MaskPart& item : list) {
    CHECK(item.MaskLength > 0);
    CHECK(static_cast<size_t>(item.MaskLength) == item.UpperChars.size());
    CHECK(item.UpperChars.size() == item.LowerChars.size());
    any |= engine::MatchMask(name, item);
  }
  CHECK(engine::MatchesAnyMask(name, list, false) == (list.empty() ? false : any));
  CHECK(engine::MatchesAnyMask(name, list, true) == (list.empty() ? true : any));

  // The same patterns as exclusions: looked up or tried in turn, the answer
  // is the matcher's.
  engine::SearchRequest request;
  engine::AddExclusion(mask, request);
  const bool folder = mask.find('/') != std::string_view::npos;
  CHECK(engine::SearchScope(request).NameExcluded(name) == (!folder && any));

  engine::MaskList star;
  engine::ParseFileMask("*", star);
  CHECK(star.size() == 1 && engine::MatchMask(name, star[0]));

  // A name taken as its own pattern matches itself: '*' and '?' in it then
  // stand for themselves among what they match.
  if (IsWholePattern(name) && HasPlainCase(name)) {
    engine::MaskList own;
    engine::ParseFileMask(name, own);
    CHECK(own.size() == 1 && engine::MatchMask(name, own[0]));
  }
  return 0;
}
